// The pointer and the cursor: where the pointer is, the cursor sets the game
// brings, the one installed and its animation. Implemented by
// host_pointer.cpp. The frame does not show the cursor; it reads the pointer
// only for the buttons lit under it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/cursor.h"

namespace quorel {

struct PointerState {
  std::vector<CursorSet> cursor_sets;
  std::optional<std::vector<CursorImage>> installed_cursor;
  std::uint32_t cursor_frame_timer = 0;
  std::uint64_t cursor_image_serial = 0;
  std::uint64_t pointer_warp_count = 0;
  std::uint64_t cursor_frame_index = 0;
  std::int32_t pointer_x = 0;
  std::int32_t pointer_y = 0;
  std::int32_t script_cursor = 0;
  std::int32_t cursor_override = -1;  // -1: none
  bool cursor_shown = true;
};

}  // namespace quorel
