// Where the composed frame's own elements go, as pure functions of the frame
// size: the re-laid-out dialogue window, the choice buttons and the save and
// load screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/hit_region.h"
#include "render/surface.h"
#include "runtime/host_records.h"

namespace quorel {

// The message window a dialogue page is laid out again in: the script's own
// text box when it is a usable window (grown to text drawn just outside it),
// else a box around the drawn text, else a band across the lower third.
Rect overlay_window_box(const DialoguePage& page, float text_scale, std::uint32_t width,
                        std::uint32_t height);

// The buttons of `count` choices: one row along the bottom for the title menu
// (group -100), else one centred column.
std::vector<Rect> choice_button_rects(std::int32_t group, std::size_t count, std::uint32_t width,
                                      std::uint32_t height);

// The save and load screens: a panel with two mode buttons, ten slots in two
// columns and a row of page and close buttons; compact below 520 x 420.
struct SaveScreenLayout {
  bool compact = false;
  Rect panel;
  Rect save_mode;
  Rect load_mode;
  Rect slots[10];  // the page's slots in order: five down the left, five down the right
  Rect previous;
  Rect next;
  Rect close;
  std::int32_t x1 = 0;  // left edge of the contents
  std::int32_t bottom_y = 0;
};
SaveScreenLayout save_screen_layout(std::uint32_t width, std::uint32_t height);

// A clickable region of something the composition drew: no mask, visible,
// threshold 1.
HitRegion ui_region(std::string name, const Rect& r, std::int32_t id, std::int32_t priority);
// Adds the region, or puts it in place of the one with the same id.
void put_region(std::vector<HitRegion>& regions, HitRegion region);

}  // namespace quorel
