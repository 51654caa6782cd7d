/*
 * Runs the cursor animation and counts pointer warps, moving the serials the plug-in layer
 * watches. install_cursor resets the frame index and timer, advance_cursor adds elapsed time and
 * steps frames, and cursor_image reads the frame the index picks.
 */
#include "runtime/pointer_state.h"

#include <algorithm>
#include <utility>

#include "runtime/runtime_stats.h"

namespace quorel {
namespace {

// A cursor frame lasts at least this long, whatever its file says.
constexpr std::uint32_t kShortestCursorFrame = 16;

}  // namespace

bool PointerState::install_cursor(std::optional<std::vector<CursorImage>> images) {
  // An equal set changes nothing: the animation keeps its place and the serial stays.
  if (images == installed_cursor_) return false;
  installed_cursor_ = std::move(images);
  cursor_frame_index_ = 0;
  cursor_frame_timer_ = 0;
  saturating_increment(cursor_image_serial_);
  return true;
}

void PointerState::advance_cursor(std::uint32_t elapsed_ms) {
  // No cursor, or a single picture, has nothing to animate.
  if (!installed_cursor_ || installed_cursor_->size() < 2) return;
  const std::vector<CursorImage>& frames = *installed_cursor_;
  cursor_frame_timer_ = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::uint64_t{cursor_frame_timer_} + elapsed_ms, UINT32_MAX));
  const CursorImage& frame =
      cursor_frame_index_ < frames.size() ? frames[cursor_frame_index_] : frames.front();
  // A frame's delay below 16 ms counts as 16, so a 5 ms delay lasts 16 ms.
  const std::uint32_t d = std::max(frame.delay_ms, kShortestCursorFrame);
  if (cursor_frame_timer_ >= d) {
    // One frame per call at most; the leftover is capped at one delay, so timer 100 with delay 16
    // keeps 16.
    cursor_frame_timer_ = std::min(cursor_frame_timer_ - d, d);
    cursor_frame_index_ = (cursor_frame_index_ + 1) % frames.size();
    saturating_increment(cursor_image_serial_);
  }
}

const CursorImage* PointerState::cursor_image() const {
  if (!installed_cursor_ || installed_cursor_->empty()) return nullptr;
  const auto& images = *installed_cursor_;
  return cursor_frame_index_ < images.size() ? &images[static_cast<std::size_t>(cursor_frame_index_)]
                                             : &images.front();
}

void PointerState::warp_to(std::int32_t x, std::int32_t y) {
  pointer_x = x;
  pointer_y = y;
  saturating_increment(pointer_warp_count_);
}

}  // namespace quorel
