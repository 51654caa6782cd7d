// The composed frames of the reference scenes, kept by checksum. A change
// here means the picture changed: look at it first (quorel_frame_shots
// writes the scenes as PNG files with these checksums) and update the
// reference only when the new picture is the right one.
#include <gtest/gtest.h>

#include "fixtures/runtime/frame_scenes.h"

namespace quorel {
namespace {

using fixtures::FrameScene;

TEST(FrameReference, ScenesComposeToTheirKeptPictures) {
  struct Case {
    FrameScene scene;
    std::uint64_t checksum;
  };
  const Case cases[] = {
      {FrameScene::Dialogue, 0x8bff59d7b739b2afull},
      {FrameScene::Choices, 0x470c466b7992d095ull},
      {FrameScene::SaveScreen, 0x5da4d19fc5352b5cull},
      {FrameScene::FadeMidway, 0x85203d4be29c5df9ull},
  };
  for (const Case& c : cases) {
    const auto game = fixtures::build_scene(c.scene);
    const Surface& frame = game->rt->frame;
    ASSERT_EQ(frame.width, 800u);
    ASSERT_EQ(frame.height, 600u);
    EXPECT_EQ(fnv1a64_words(ByteView(frame.pixels.data(), frame.pixels.size())), c.checksum)
        << fixtures::scene_name(c.scene) << ": got 0x" << std::hex
        << fnv1a64_words(ByteView(frame.pixels.data(), frame.pixels.size()));
  }
}

TEST(FrameReference, TheFadeIsCaughtBetweenItsTwoPictures) {
  const auto fade = fixtures::build_scene(FrameScene::FadeMidway);
  const RuntimeHost& h = *fade->rt->host;
  ASSERT_TRUE(h.fade_sprite && h.fade_sprite->active);
  // Top right: day (200, 60, 100) fading over night (25, 20, 190).
  const std::uint32_t p = fade->rt->frame.pixel(790, 5);
  const auto r = p & 0xFF;
  const auto b = (p >> 16) & 0xFF;
  EXPECT_GT(r, 60u);
  EXPECT_LT(r, 170u);
  EXPECT_GT(b, 110u);
  EXPECT_LT(b, 180u);
}

}  // namespace
}  // namespace quorel
