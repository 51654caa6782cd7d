// The composed frames of the reference scenes, kept by checksum. A change
// here means the picture changed: look at it first (quorel_frame_shots
// writes the scenes as PNG files with these checksums) and update the
// reference only when the new picture is the right one.
#include <gtest/gtest.h>

#include "common/overwrite_buffer.h"
#include "fixtures/runtime/frame_scenes.h"
#include "support/runtime_test_access.h"

namespace quorel {
namespace {

using fixtures::FrameScene;

struct ReferenceCase {
  FrameScene scene;
  std::uint64_t checksum;
};
constexpr ReferenceCase kReferenceCases[] = {
    {FrameScene::Dialogue, 0x8bff59d7b739b2afull},
    {FrameScene::Choices, 0x470c466b7992d095ull},
    {FrameScene::SaveScreen, 0x5da4d19fc5352b5cull},
    {FrameScene::FadeMidway, 0x85203d4be29c5df9ull},
};

TEST(FrameReference, ScenesComposeToTheirKeptPictures) {
  for (const ReferenceCase& c : kReferenceCases) {
    const auto game = fixtures::build_scene(c.scene);
    const Surface& frame = game->rt->frame();
    ASSERT_EQ(frame.width, 800u);
    ASSERT_EQ(frame.height, 600u);
    EXPECT_EQ(fnv1a64_words(ByteView(frame.pixels.data(), frame.pixels.size())), c.checksum)
        << fixtures::scene_name(c.scene) << ": got 0x" << std::hex
        << fnv1a64_words(ByteView(frame.pixels.data(), frame.pixels.size()));
  }
}

// Pictures, canvases and work buffers that start unset are written in full
// before they are shown: with fresh picture memory filled with a pattern the
// scenes still compose to their kept pictures.
TEST(FrameReference, ScenesComposeTheSameWhateverFreshPictureMemoryHolds) {
  const overwrite_fill::ScopedPattern fill(0xA5);
  for (const ReferenceCase& c : kReferenceCases) {
    const auto game = fixtures::build_scene(c.scene);
    const Surface& frame = game->rt->frame();
    EXPECT_EQ(fnv1a64_words(ByteView(frame.pixels.data(), frame.pixels.size())), c.checksum)
        << fixtures::scene_name(c.scene);
  }
}

TEST(FrameReference, TheFadeIsCaughtBetweenItsTwoPictures) {
  const auto fade = fixtures::build_scene(FrameScene::FadeMidway);
  const RuntimeHost& h = *fade->rt->host;
  ASSERT_TRUE(h.scene.fade_sprite.get() && h.scene.fade_sprite.get()->active);
  // Top right: day (200, 60, 100) fading over night (25, 20, 190).
  const std::uint32_t p = fade->rt->frame().pixel(790, 5);
  const auto r = p & 0xFF;
  const auto b = (p >> 16) & 0xFF;
  EXPECT_GT(r, 60u);
  EXPECT_LT(r, 170u);
  EXPECT_GT(b, 110u);
  EXPECT_LT(b, 180u);
}

}  // namespace
}  // namespace quorel

namespace quorel {
namespace {

// The dialogue scene with the portrait shown and a curtain on its way down
// and a shake running: the ticks that only step the curtain or the shake
// reuse the picture under them.
TEST(FrameReference, CurtainAndShakeStepsMatchAWholeComposition) {
  const auto game = fixtures::build_scene(fixtures::FrameScene::Dialogue);
  Runtime& rt = *game->rt;
  RuntimeHost& h = *rt.host;
  h.portrait_command(PortraitCommand{PortraitCommand::Load{"chara.png"}});
  h.portrait_command(PortraitCommand{PortraitCommand::ShowNow{}});
  rt.tick(1.0 / 60.0);
  RuntimeTestAccess::curtain(h.scene.curtain).edit().screen_curtain_color = rgba(10, 20, 30, 255);
  RuntimeTestAccess::curtain(h.scene.curtain).edit().screen_curtain_target = 200;
  RuntimeTestAccess::curtain(h.scene.curtain).edit().screen_curtain_speed = 24;
  h.scene.shake.edit() = ShakeState{};
  h.scene.shake.edit()->active = true;
  h.scene.shake.edit()->amplitude_x = 4;
  h.scene.shake.edit()->amplitude_y = 3;
  h.scene.shake.edit()->period_ms = 40;
  h.scene.shake.edit()->duration_ms = 100000;
  std::uint64_t generation = rt.frame_generation();
  for (int i = 0; i < 6; ++i) {
    rt.tick(1.0 / 60.0);
    EXPECT_EQ(rt.pending_frame_change(), FrameChange::None);
    EXPECT_GT(rt.frame_generation(), generation) << i;
    generation = rt.frame_generation();
    EXPECT_EQ(rt.frame().pixels, h.compose_frame(rt.vm.state.wait_state).pixels) << i;
  }
}

// A text layer changed after a composition shows its new pixels, also where
// nothing was drawn before.
TEST(FrameReference, ALayerChangedAfterACompositionShowsItsNewPixels) {
  const auto game = fixtures::build_scene(fixtures::FrameScene::Dialogue);
  Runtime& rt = *game->rt;
  RuntimeHost& h = *rt.host;
  ASSERT_TRUE(h.dialogue.target.get().active_text_layer &&
              *h.dialogue.target.get().active_text_layer != 0);
  const std::int64_t text = *h.dialogue.target.get().active_text_layer;
  const Surface* layer = h.scene.layers.layer(text);
  ASSERT_NE(layer, nullptr);
  const std::uint32_t x = layer->width - 3;
  const std::uint32_t y = 1;
  ASSERT_TRUE(h.scene.layers.fill_rect(text, Rect{static_cast<std::int32_t>(x), 1, 1, 1},
                                       rgba(255, 0, 255, 255), true));
  rt.tick(1.0 / 60.0);
  EXPECT_EQ(rt.frame().pixel(x, y), rgba(255, 0, 255, 255));
  h.scene.layers.layer_mut(text)->set_pixel(x, y, rgba(0, 255, 0, 255));
  rt.tick(1.0 / 60.0);
  EXPECT_EQ(rt.frame().pixel(x, y), rgba(0, 255, 0, 255));
}

}  // namespace
}  // namespace quorel
