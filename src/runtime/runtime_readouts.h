// What the plug-in layer reads of a runtime to hand the host: the current
// text and the pointer and cursor. Views into the runtime, valid until its
// next operation.
#pragma once

#include <cstdint>
#include <string_view>

#include "formats/cursor.h"

namespace quorel {

// The text the host's current-text slot follows: the dialogue page on screen
// when there is one, else the newest recent line.
struct CurrentText {
  std::uint64_t texts_emitted = 0;  // every text event moves it
  bool page_shown = false;
  std::string_view page_body;     // the page's canonical body
  std::uint64_t page_serial = 0;  // moves with every new page
  std::string_view newest_line;   // "" when there is none
};

// Where the runtime's pointer is and how its cursor looks.
struct PointerAndCursor {
  std::int32_t x = 0;  // canvas pixels
  std::int32_t y = 0;
  std::uint64_t warp_count = 0;  // moves when the script puts the pointer somewhere
  bool cursor_shown = true;
  const CursorImage* cursor_image = nullptr;  // null: no picture installed
  std::uint64_t cursor_serial = 0;            // moves when the picture changes
};

}  // namespace quorel
