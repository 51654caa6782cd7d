/*
 * Pins down the pure mapping functions that turn script operands into runtime values, with no
 * runtime involved. It covers script layer ids to store indices (where the curtain flag changes
 * the meaning of -1), audio buses to mixer buses, the operand order of two-layer commands, picture
 * placements to edge answers, and ARGB script colours to colour words. Most checks are small
 * tables walked in a loop.
 */
#include <gtest/gtest.h>

#include "render/cdib.h"
#include "runtime/script_mappings.h"

namespace quorel {
namespace {

// -1 means work A without the curtain but index 0 with it, while -2 means work B either way. 0 to
// 255 pass through unchanged, and 256, -3 and INT32_MIN give no index.
TEST(ScriptMappings, ScriptLayerIdsToStoreIndices) {
  struct Case {
    std::int32_t id;
    bool curtain;
    std::optional<std::int64_t> index;
  };
  const Case cases[] = {
      {-1, false, CdibStore::kWorkA}, {-1, true, 0},   {-2, false, CdibStore::kWorkB},
      {-2, true, CdibStore::kWorkB},  {0, false, 0},   {7, true, 7},
      {255, false, 255},              {256, false, {}}, {-3, false, {}},
      {INT32_MIN, false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store_layer_index(c.id, c.curtain), c.index) << c.id << " curtain " << c.curtain;
  }
}

// Effect and HEffect both land on the effect mixer bus, so their volumes cannot be set apart at
// the mixer.
TEST(ScriptMappings, EffectBusesShareOneMixerBus) {
  EXPECT_EQ(mixer_bus_of(AudioBus::Music), kMixerBusMusic);
  EXPECT_EQ(mixer_bus_of(AudioBus::Effect), kMixerBusEffect);
  EXPECT_EQ(mixer_bus_of(AudioBus::HEffect), kMixerBusEffect);
  EXPECT_EQ(mixer_bus_of(AudioBus::Voice), kMixerBusVoice);
}

// In both commands the second layer operand comes first in the result, followed by its rectangle,
// and then the other layer with its point. CopyRect {10..40, 1, 50, 60, 2} gives {1, rect, 2, 50,
// 60}. BlendRectConst {1..4, 5, 6, 7, 8} gives {5, 1..4, 8, 6, 7}. The trailing flag and 128 do
// not take part.
TEST(ScriptMappings, TwoLayerFormsReadDestinationThenSource) {
  // Popped in this order: 10, 20, 30, 40, 1, 50, 60, 2.
  const LayerCommand::CopyRect copy{10, 20, 30, 40, 1, 50, 60, 2, true};
  EXPECT_EQ(two_layer_operands(copy), (TwoLayerOperands{1, 10, 20, 30, 40, 2, 50, 60}));
  const LayerCommand::BlendRectConst blend{1, 2, 3, 4, 5, 6, 7, 8, 128};
  EXPECT_EQ(two_layer_operands(blend), (TwoLayerOperands{5, 1, 2, 3, 4, 8, 6, 7}));
}

TEST(ScriptMappings, PictureLoadAnswersEdges) {
  EXPECT_EQ(picture_load_answer(ImagePlacement{10, 20, 110, 70}), (LayerRect{10, 20, 110, 70}));
}

// The top byte of 0xAARRGGBB becomes alpha. A zero top byte stays fully transparent, even for a
// non-black colour such as 0x00123456.
TEST(ScriptMappings, ScriptColoursCarryAlphaInTheTopByte) {
  struct Case {
    std::uint32_t argb;
    std::uint32_t word;
  };
  const Case cases[] = {
      {0x00000000u, rgba(0, 0, 0, 0)},          // the text-window wipe: transparent
      {0xFF000000u, rgba(0, 0, 0, 255)},        // opaque black
      {0x80FF0000u, rgba(255, 0, 0, 128)},      // half-transparent red
      {0x00123456u, rgba(0x12, 0x34, 0x56, 0)},  // a 0xRRGGBB key colour
  };
  for (const Case& c : cases) {
    // Script integers are signed, so 0xFF000000 arrives as a negative int32 and must still map to
    // opaque black.
    EXPECT_EQ(script_colour_word(static_cast<std::int32_t>(c.argb)), c.word) << std::hex << c.argb;
  }
}

}  // namespace
}  // namespace quorel
