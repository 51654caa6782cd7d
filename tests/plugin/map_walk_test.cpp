// The sample game's 3D map through the descriptor: choosing to walk on shows
// the map (the view with its minimap in the frame); keys and taps walk the
// player; entering the gate region lets the script go on to its last line,
// which it only shows when the region's id and the player's row came back.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fixtures/sample_game/sample_game.h"
#include "plugin_env.h"

namespace quorel::plugin_test {
namespace {

using Text = fixtures::SampleGameText;
using Pixels = std::vector<std::uint8_t>;

Pixels frame_pixels(QpPluginInstance* h) {
  QpFrameInfo frame{};
  if (api().get_frame(h, &frame) != 1) return {};
  const auto* p = static_cast<const std::uint8_t*>(frame.pixels);
  return Pixels(p, p + static_cast<std::size_t>(frame.height) * static_cast<std::size_t>(frame.stride));
}

std::array<std::uint8_t, 4> pixel(const Pixels& frame, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * fixtures::kSampleGameWidth + x) * 4;
  return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
}

void key(QpPluginInstance* h, std::int32_t usage) {
  for (const std::int32_t pressed : {1, 0}) {
    const QpInputEvent e{QP_INPUT_KEY, usage, pressed, 0, 0, 0};
    api().input_event(h, &e);
  }
}

void tap(QpPluginInstance* h, float x, float y) {
  for (const std::int32_t phase : {QP_TOUCH_BEGIN, QP_TOUCH_END}) {
    const QpInputEvent e{QP_INPUT_TOUCH, 0, phase, x, y, 0};
    api().input_event(h, &e);
  }
}

class SampleMap : public ::testing::Test {
 protected:
  // Through the dialogue, "Walk on", its line, and into the map.
  void SetUp() override {
    h_ = create(folders_.config());
    ASSERT_TRUE(*h_);
    ASSERT_EQ(api().boot(h()), 0);
    tick_for(h(), 0.25);
    for (int i = 0; i < 3; ++i) advance();
    ASSERT_EQ(api().command(h(), QP_CMD_SELECT_CHOICE, 1), 0);
    tick_for(h(), 0.25);
    ASSERT_EQ(current_text(h()), Text::kWalkLine);
    before_map_ = frame_pixels(h());
    advance();
    map_view_ = frame_pixels(h());
  }
  QpPluginInstance* h() const { return h_->get(); }
  void advance() {
    ASSERT_EQ(api().command(h(), QP_CMD_ADVANCE, 0), 0);
    tick_for(h(), 0.25);
  }

  PluginGame folders_;
  std::unique_ptr<Instance> h_;
  Pixels before_map_;
  Pixels map_view_;
};

TEST_F(SampleMap, TheMapIsDrawnWithItsMinimap) {
  ASSERT_FALSE(map_view_.empty());
  EXPECT_NE(map_view_, before_map_);
  // The day's sky over the corridor, the walls either side.
  EXPECT_EQ(pixel(map_view_, 320, 2), (std::array<std::uint8_t, 4>{138, 182, 226, 255}));
  // The minimap's player square (red) in the panel at the top right: 8 x 8
  // cells of 8 pixels, the player in column 1, row 1 from the bottom.
  const std::uint32_t panel_x = fixtures::kSampleGameWidth - (8 * 8 + 16) - 14;
  const std::uint32_t player_x = panel_x + 8 + 1 * 8;
  const std::uint32_t player_y = 14 + 8 + (7 - 1) * 8;
  EXPECT_EQ(pixel(map_view_, player_x + 1, player_y + 6), (std::array<std::uint8_t, 4>{255, 70, 70, 255}));
  // Nothing moves while the player stands still.
  tick_for(h(), 0.5);
  EXPECT_EQ(frame_pixels(h()), map_view_);
}

TEST_F(SampleMap, ArrowKeysWalkIntoTheGate) {
  key(h(), QP_KEY_UP);
  tick_for(h(), 0.1);
  EXPECT_NE(frame_pixels(h()), map_view_);  // on the way
  tick_for(h(), 0.4);
  const Pixels one_step = frame_pixels(h());
  key(h(), QP_KEY_DOWN);  // back to the start
  tick_for(h(), 0.5);
  EXPECT_EQ(frame_pixels(h()), map_view_);
  key(h(), QP_KEY_LEFT);
  tick_for(h(), 0.5);
  EXPECT_NE(frame_pixels(h()), map_view_);
  key(h(), QP_KEY_RIGHT);
  tick_for(h(), 0.5);
  EXPECT_EQ(frame_pixels(h()), map_view_);
  key(h(), QP_KEY_UP);
  tick_for(h(), 0.5);
  EXPECT_EQ(frame_pixels(h()), one_step);
  for (int i = 1; i < fixtures::kSampleGateSteps; ++i) {
    key(h(), QP_KEY_UP);
    tick_for(h(), 0.5);
  }
  EXPECT_EQ(current_text(h()), Text::kGateLine);
}

TEST_F(SampleMap, LetterKeysDoNotWalk) {
  // W, A, S and D reach the game as their own key codes, which the map does
  // not bind; only the arrows, Enter and Space walk.
  for (const char letter : {'w', 'a', 's', 'd'}) {
    key(h(), QP_KEY_A + (letter - 'a'));
    tick_for(h(), 0.5);
    EXPECT_EQ(frame_pixels(h()), map_view_) << letter;
  }
  EXPECT_NE(current_text(h()), Text::kGateLine);
}

TEST_F(SampleMap, TapsTurnAndWalk) {
  tap(h(), 40, 240);  // the left quarter turns left
  tick_for(h(), 0.5);
  const Pixels west = frame_pixels(h());
  EXPECT_NE(west, map_view_);
  tap(h(), 600, 240);  // the right quarter turns back
  tick_for(h(), 0.5);
  EXPECT_EQ(frame_pixels(h()), map_view_);
  tap(h(), 320, 470);  // the bottom of the middle steps back: a wall there
  tick_for(h(), 0.5);
  EXPECT_EQ(frame_pixels(h()), map_view_);
  for (int i = 0; i < fixtures::kSampleGateSteps; ++i) {
    tap(h(), 320, 200);  // the middle steps forward
    tick_for(h(), 0.5);
  }
  EXPECT_EQ(current_text(h()), Text::kGateLine);
}

TEST_F(SampleMap, AdvanceWalksToTheLastLine) {
  for (int i = 0; i < fixtures::kSampleGateSteps; ++i) advance();
  tick_for(h(), 0.5);
  EXPECT_EQ(current_text(h()), Text::kGateLine);
  // The dusk is back behind the line.
  const Pixels last = frame_pixels(h());
  EXPECT_EQ(pixel(last, 0, 0), pixel(before_map_, 0, 0));
}

}  // namespace
}  // namespace quorel::plugin_test
