// Animation slots: 10 banks of 32 slots, each copying or blending one frame
// rectangle from a source layer to a destination layer and moving on to the
// next frame by elapsed milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/cdib.h"

namespace quorel {

struct AnimeFrame {
  std::int32_t src_x = 0;
  std::int32_t src_y = 0;
  std::uint32_t src_w = 0;
  std::uint32_t src_h = 0;
  std::int32_t dst_x = 0;
  std::int32_t dst_y = 0;
  std::uint32_t duration_ms = 0;  // 0 counts as 1
  bool operator==(const AnimeFrame&) const = default;
};

struct AnimeSlotState {
  std::vector<AnimeFrame> frames;
  std::int64_t src_layer = 0;
  std::int64_t dst_layer = 0;
  std::uint64_t frame_index = 0;  // kept below the frame count by whoever fills `frames`
  std::uint32_t elapsed_ms = 0;   // time on the current frame, saturating
  bool marked = false;
  bool prepared = false;
  bool active = false;
  bool paused = false;
  bool looping = false;
  bool alpha_blend = false;  // draw by source alpha instead of copying colour
  bool operator==(const AnimeSlotState&) const = default;
};

struct AnimeSlots {
  static constexpr std::size_t kBanks = 10;
  static constexpr std::size_t kSlotsPerBank = 32;

  // Every slot without frames, all indices, times and flags zero.
  AnimeSlots();

  std::vector<std::vector<AnimeSlotState>> banks;
};

// Draws the current frame of every active, unpaused slot with frames, then
// advances it by `elapsed_ms`. Answers the number of frames drawn; a draw
// that fails (a missing layer) is not counted and the slot still advances.
std::uint32_t advance_anime_slots(AnimeSlots& slots, std::uint32_t elapsed_ms, CdibStore& store);

}  // namespace quorel
