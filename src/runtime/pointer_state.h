// The pointer and the cursor: where the pointer is, the cursor sets the game
// brings, the one installed and its animation. Implemented by
// host_pointer.cpp and pointer_state.cpp. The frame does not show the cursor;
// it reads the pointer only for the buttons lit under it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/cursor.h"

namespace quorel {

// The plug-in layer passes a new cursor picture and a pointer warp on when
// their serials move, so each change of picture moves the cursor serial once
// and each warp the warp count; a newly installed cursor starts its
// animation from its first picture.
class PointerState {
 public:
  // Installs `images` unless they are what is installed; tells whether it did.
  bool install_cursor(std::optional<std::vector<CursorImage>> images);
  // Runs the installed cursor's animation on by `elapsed_ms`.
  void advance_cursor(std::uint32_t elapsed_ms);
  // The picture shown now: none without a cursor, the first when the frame
  // index lies past the list.
  const CursorImage* cursor_image() const;
  // The script puts the pointer at (x, y), already within the canvas.
  void warp_to(std::int32_t x, std::int32_t y);

  const std::optional<std::vector<CursorImage>>& installed_cursor() const {
    return installed_cursor_;
  }
  std::uint64_t cursor_frame_index() const { return cursor_frame_index_; }
  std::uint32_t cursor_frame_timer() const { return cursor_frame_timer_; }
  std::uint64_t cursor_image_serial() const { return cursor_image_serial_; }
  std::uint64_t pointer_warp_count() const { return pointer_warp_count_; }

  std::vector<CursorSet> cursor_sets;
  std::int32_t pointer_x = 0;
  std::int32_t pointer_y = 0;
  std::int32_t script_cursor = 0;
  std::int32_t cursor_override = -1;  // -1: none
  bool cursor_shown = true;

 private:
  friend struct RuntimeTestAccess;

  std::optional<std::vector<CursorImage>> installed_cursor_;
  std::uint32_t cursor_frame_timer_ = 0;
  std::uint64_t cursor_image_serial_ = 0;
  std::uint64_t pointer_warp_count_ = 0;
  std::uint64_t cursor_frame_index_ = 0;
};

}  // namespace quorel
