/*
 * Small pure conversions from the script's numbering and colour words to the runtime's own, each
 * used wherever that value crosses over.
 */
#include "runtime/script_mappings.h"

#include "render/cdib.h"

namespace quorel {

namespace {
constexpr std::int32_t kHighestScriptLayer = 255;
}  // namespace

std::optional<std::int64_t> store_layer_index(std::int32_t script_layer, bool curtain_visible) {
  // With the curtain up, -1 draws onto layer 0, which the curtain covers, instead of onto work
  // buffer A.
  if (script_layer == -1) return curtain_visible ? 0 : CdibStore::kWorkA;
  if (script_layer == -2) return CdibStore::kWorkB;
  if (script_layer >= 0 && script_layer <= kHighestScriptLayer) return script_layer;
  return std::nullopt;
}

std::uint8_t mixer_bus_of(AudioBus bus) {
  switch (bus) {
    case AudioBus::Music:
      return kMixerBusMusic;
    case AudioBus::Effect:
    case AudioBus::HEffect:
      return kMixerBusEffect;
    case AudioBus::Voice:
      return kMixerBusVoice;
  }
  // Reached only for a value outside the four named buses; it plays as an effect.
  return kMixerBusEffect;
}

LayerRect picture_load_answer(const ImagePlacement& placement) {
  return LayerRect{placement.left, placement.top, placement.right, placement.bottom};
}

std::uint32_t script_colour_word(std::int32_t argb) {
  const auto v = static_cast<std::uint32_t>(argb);
  // Example: 0x80FF0000 gives R 0xFF, G 0, B 0 and A 0x80, passed to rgba in that order.
  return rgba(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
              static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 24));
}

}  // namespace quorel
