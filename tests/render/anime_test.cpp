/*
 * Tests the stepping of animation slots. advance_anime_slots adds elapsed time to each slot in a
 * grid of banks, moves running slots through their frames by frame duration, and draws a frame
 * from the slot's source layer onto its destination layer in a CdibStore. It returns a count the
 * tests expect to be the number of frames drawn. frames_of, running and store_with_source build
 * one-pixel frames, a ready slot and a store holding a source picture. reference_advance restates
 * the stepping as a loop over passes, and a randomized test requires the real function to leave
 * exactly the same slot state.
 */
#include "render/anime.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "fixtures/render/pictures.h"

namespace quorel {
namespace {

using fixtures::coordinate_surface;
using fixtures::solid_surface;

// Frame i reads source pixel (i, 0) and is drawn at column 0 of the destination for the i-th
// duration, so the drawn colour tells which frame was drawn.
std::vector<AnimeFrame> frames_of(std::initializer_list<std::uint32_t> durations) {
  std::vector<AnimeFrame> out;
  std::int32_t x = 0;
  for (std::uint32_t d : durations) {
    out.push_back(AnimeFrame{x, 0, 1, 1, 0, 0, d});
    ++x;
  }
  return out;
}

// Returns a slot ready to run: prepared and active, drawing layer 1 onto layer 2, starting at
// frame 0 with no elapsed time unless the caller changes them.
AnimeSlotState running(std::vector<AnimeFrame> frames, bool looping) {
  AnimeSlotState s;
  s.frames = std::move(frames);
  s.src_layer = 1;
  s.dst_layer = 2;
  s.prepared = true;
  s.active = true;
  s.looping = looping;
  return s;
}

// Layer 1 is a 4×1 coordinate picture with alpha 255, so a drawn pixel's low byte is its source
// column. Layer 2 starts empty.
CdibStore store_with_source() {
  CdibStore store(4, 1, 4);
  EXPECT_TRUE(store.set_layer(1, coordinate_surface(4, 1, 255)));
  return store;
}

// The stepping as a plain loop over passes, for comparison on small values.
void reference_advance(AnimeSlotState& s, std::uint32_t elapsed) {
  // Elapsed time saturates at 0xFFFFFFFF instead of wrapping.
  const std::uint64_t sum = std::uint64_t{s.elapsed_ms} + elapsed;
  s.elapsed_ms = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 0xFFFFFFFFu));
  // The duration of the frame current on entry is used for every pass, even after the index moves.
  // A zero duration counts as 1 ms, so the loop always ends.
  const std::uint32_t d = std::max<std::uint32_t>(s.frames[s.frame_index].duration_ms, 1);
  // For example, with durations {50, 50, 50}, elapsed 48 and a step of 16, the sum is 64 ≥ 50, so
  // the index goes from 0 to 1 and 14 ms remain.
  while (s.elapsed_ms >= d) {
    const std::uint64_t next = s.frame_index + 1;
    // Past the last frame, a non-looping slot keeps its index, still subtracts the duration once,
    // and stops being active.
    if (next >= s.frames.size() && !s.looping) {
      s.elapsed_ms -= d;
      s.active = false;
      break;
    }
    s.frame_index = next >= s.frames.size() ? 0 : next;
    s.elapsed_ms -= d;
  }
}

// Ten banks of 32 slots, each equal to a default-constructed state.
TEST(AnimeSlots, NewHasTenBanksOfThirtyTwoIdleSlots) {
  const AnimeSlots slots;
  ASSERT_EQ(slots.banks.size(), 10u);
  for (const auto& bank : slots.banks) {
    ASSERT_EQ(bank.size(), 32u);
    for (const auto& s : bank) EXPECT_EQ(s, AnimeSlotState{});
  }
}

// Three steps of 16 reach 48, below 50, and stay on frame 0. The fourth reaches 64, moves to frame
// 1 and keeps 14. Each call counts the one slot as drawn.
TEST(AnimeSlots, FramesAdvanceByElapsedTime) {
  CdibStore store = store_with_source();
  AnimeSlots slots;
  slots.banks[0][0] = running(frames_of({50, 50, 50}), false);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(advance_anime_slots(slots, 16, store), 1u);
  EXPECT_EQ(slots.banks[0][0].frame_index, 0u);
  EXPECT_EQ(slots.banks[0][0].elapsed_ms, 48u);
  EXPECT_EQ(advance_anime_slots(slots, 16, store), 1u);
  EXPECT_EQ(slots.banks[0][0].frame_index, 1u);
  EXPECT_EQ(slots.banks[0][0].elapsed_ms, 14u);
  // Frame 0 (source column 0) was drawn; its colour went to column 0 of layer 2.
  EXPECT_EQ(store.layer(2)->pixel(0, 0) & 0xFF, 0u);
}

TEST(AnimeSlots, EndingAndLoopingFromOneLongStep) {
  struct Case {
    const char* name;
    std::vector<AnimeFrame> frames;
    bool looping;
    std::uint32_t start_index, start_elapsed, step;
    std::uint64_t want_index;
    std::uint32_t want_elapsed;
    bool want_active;
  };
  // Two traces. Non-looping 1000 ms over 100 ms frames moves 0→1→2, then the pass at the end
  // subtracts 100 and stops, leaving 700. Huge ending saturates at 0xFFFFFFFF with 3 ms frames;
  // one move and one stopping pass take 6.
  const Case cases[] = {
      {"non-looping stops on the last frame", frames_of({100, 100, 100}), false, 0, 0, 1000, 2, 700,
       false},
      {"looping wraps", frames_of({100, 100, 100}), true, 0, 0, 1000, 1, 0, true},
      {"drawn frame's duration for every pass", frames_of({10, 1000, 1000}), true, 0, 5, 25, 0, 0,
       true},
      {"zero duration counts as one", frames_of({0, 0}), true, 1, 0, 5, 0, 0, true},
      {"exactly to the last frame", frames_of({10, 10, 10}), false, 0, 0, 20, 2, 0, true},
      {"huge elapsed, looping", frames_of({1, 1, 1}), true, 2, 0xFFFFFFF0u, 0xFFFFFFFFu,
       (2 + 0xFFFFFFFFull) % 3, 0, true},
      {"huge elapsed, ending", frames_of({3, 3}), false, 0, 0, 0xFFFFFFFFu, 1, 0xFFFFFFFFu - 6,
       false},
  };
  for (const auto& c : cases) {
    CdibStore store = store_with_source();
    AnimeSlots slots;
    // Bank 3, slot 7 shows that slots anywhere in the grid are stepped, not only the first.
    AnimeSlotState& s = slots.banks[3][7];
    s = running(c.frames, c.looping);
    s.frame_index = c.start_index;
    s.elapsed_ms = c.start_elapsed;
    EXPECT_EQ(advance_anime_slots(slots, c.step, store), 1u) << c.name;
    EXPECT_EQ(s.frame_index, c.want_index) << c.name;
    EXPECT_EQ(s.elapsed_ms, c.want_elapsed) << c.name;
    EXPECT_EQ(s.active, c.want_active) << c.name;
  }
}

// Builds 2000 slots of 1 to 5 frames with durations 0 to 39 (zero included), a random start frame
// and elapsed time, looping or not, and steps up to 299 ms. The result must equal the pass loop's
// in every field compared by operator==.
TEST(AnimeSlots, ArithmeticAdvanceMatchesThePassLoop) {
  std::uint32_t rng = 12345;
  auto next = [&rng](std::uint32_t bound) {
    rng = rng * 1103515245u + 12345u;
    return (rng >> 8) % bound;
  };
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<AnimeFrame> frames;
    const std::uint32_t count = 1 + next(5);
    for (std::uint32_t i = 0; i < count; ++i)
      frames.push_back(AnimeFrame{0, 0, 1, 1, 0, 0, next(40)});
    AnimeSlotState a = running(frames, next(2) == 1);
    a.frame_index = next(count);
    a.elapsed_ms = next(30);
    AnimeSlotState b = a;
    CdibStore store = store_with_source();
    AnimeSlots slots;
    slots.banks[9][31] = a;
    const std::uint32_t step = next(300);
    (void)advance_anime_slots(slots, step, store);
    reference_advance(b, step);
    ASSERT_EQ(slots.banks[9][31], b) << "trial " << trial;
  }
}

// Paused, inactive and frameless slots are neither stepped nor drawn. A slot whose source layer is
// empty fails its draw, is not counted, yet still advances. No draw succeeds, so the destination
// layer is never created.
TEST(AnimeSlots, SkippedSlotsAndFailedDraws) {
  CdibStore store = store_with_source();
  AnimeSlots slots;
  slots.banks[0][0] = running(frames_of({10}), true);
  slots.banks[0][0].paused = true;
  slots.banks[0][1] = running(frames_of({10}), true);
  slots.banks[0][1].active = false;
  slots.banks[0][2] = running({}, true);
  slots.banks[1][0] = running(frames_of({10, 10}), true);
  slots.banks[1][0].src_layer = 3;  // empty: the draw fails, the slot still advances
  EXPECT_EQ(advance_anime_slots(slots, 10, store), 0u);
  EXPECT_EQ(slots.banks[0][0].elapsed_ms, 0u);
  EXPECT_EQ(slots.banks[0][1].elapsed_ms, 0u);
  EXPECT_EQ(slots.banks[1][0].frame_index, 1u);
  EXPECT_EQ(store.layer(2), nullptr);
}

// An index beyond the frames is held on the last frame. The non-looping slot there draws frame 2
// and then ends.
TEST(AnimeSlots, AFrameIndexPastTheEndIsHeldOnTheLastFrame) {
  CdibStore store = store_with_source();
  AnimeSlots slots;
  slots.banks[0][0] = running(frames_of({10, 10, 10}), false);
  slots.banks[0][0].frame_index = 99;
  EXPECT_EQ(advance_anime_slots(slots, 10, store), 1u);
  EXPECT_EQ(slots.banks[0][0].frame_index, 2u);
  EXPECT_FALSE(slots.banks[0][0].active);
  EXPECT_EQ(store.layer(2)->pixel(0, 0) & 0xFF, 2u);  // the last frame's source column
}

// Source (200,0,255,128) is drawn at column 1 over (100,255,255,50), and column 0 stays as it was.
// Copying takes the colour and keeps alpha 50. Blending by alpha 128 follows the floor table: red
// is 100 + 49 = 149, green 0 + 127 and blue 128 + 127 = 255.
TEST(AnimeSlots, DrawsByCopyingColourOrBlendingByAlpha) {
  for (bool blend : {false, true}) {
    CdibStore store(2, 1, 4);
    ASSERT_TRUE(store.set_layer(1, solid_surface(2, 1, rgba(200, 0, 255, 128))));
    ASSERT_TRUE(store.set_layer(2, solid_surface(2, 1, rgba(100, 255, 255, 50))));
    AnimeSlots slots;
    AnimeSlotState& s = slots.banks[0][0];
    s = running({AnimeFrame{0, 0, 1, 1, 1, 0, 10}}, true);
    s.alpha_blend = blend;
    EXPECT_EQ(advance_anime_slots(slots, 1, store), 1u);
    EXPECT_EQ(store.layer(2)->pixel(0, 0), rgba(100, 255, 255, 50));
    EXPECT_EQ(store.layer(2)->pixel(1, 0), blend ? rgba(149, 127, 255, 50) : rgba(200, 0, 255, 50));
  }
}

}  // namespace
}  // namespace quorel
