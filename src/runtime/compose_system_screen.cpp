// The built-in save and load screens of the composed frame: a dimmed picture
// under a panel with the two mode buttons, a page of ten slots and the page
// and close buttons, each a clickable region.
#include <algorithm>

#include "common/format.h"
#include "render/pixel_math.h"
#include "runtime/frame_layout.h"
#include "runtime/rect_math.h"
#include "runtime/runtime_host.h"
#include "runtime/ui_text.h"

namespace quorel {

namespace {

// Every region this screen puts into system_regions gets this same priority.
constexpr std::int32_t kScreenPriority = 200;
constexpr std::uint32_t kPages = kSavePages;
constexpr std::uint32_t kDim = rgba(6, 10, 18, 200);
constexpr std::uint32_t kPanelFill = rgba(16, 22, 36, 244);
constexpr std::uint32_t kPanelOutline = rgba(180, 205, 245, 245);
constexpr Rgba kWhite = {255, 255, 255, 255};

// Routes each label offset below through pixel::add_sat, with the offset taken as 64-bit.
std::int32_t add(std::int32_t a, std::int64_t b) { return pixel::add_sat(a, b); }

// Wrap width for a label inside a button: its width less 8, floored at 0 and worked out in 64
// bits. A width of 120 gives 112.0f, and a width of 5 gives 0.0f.
float wrap_inside(const Rect& r) {
  return static_cast<float>(std::max<std::int64_t>(std::int64_t{r.width} - 8, 0));
}

}  // namespace

void RuntimeHost::draw_system_screen(Surface& frame) {
  // Cleared first so that the region list holds only what this draw puts back. Later fills paint
  // over earlier ones, so the dimming, panel, buttons and labels must keep this order.
  screens.system_regions.clear();
  const SaveScreenLayout s = save_screen_layout(frame.width, frame.height);
  const bool c = s.compact;
  const bool saving = screens.view().system_screen == SystemScreen::Save;
  const auto hovered = [this](const Rect& r) { return lit_under_pointer(r); };
  // Text is drawn only when unrevised() yields a renderer. Without one, the boxes and regions are
  // still drawn and put, but no labels appear.
  const auto label = [&](std::string_view text, const UiLabel& l) {
    if (dialogue.text_renderer.unrevised())
      draw_ui_label(*dialogue.text_renderer.unrevised(), frame, text, l);
  };

  fill_rect(frame, Rect{0, 0, frame.width, frame.height}, kDim, BlendMode::Normal);
  fill_rect(frame, s.panel, kPanelFill, BlendMode::Normal);
  draw_rect_outline(frame, s.panel, 2, kPanelOutline, BlendMode::Normal);

  // Mode buttons.
  struct Mode {
    const Rect& rect;
    const char* region_name;
    const char* text;
    std::int32_t id;
    bool current;
  };
  // saving marks Save as current and otherwise Load, so exactly one of the two buttons is drawn as
  // current.
  const Mode modes[] = {{s.save_mode, "Save Mode", "SAVE", kSaveModeRegion, saving},
                        {s.load_mode, "Load Mode", "LOAD", kLoadModeRegion, !saving}};
  for (const Mode& m : modes) {
    // The current mode's button is put as a region too, so it stays clickable.
    put_region(screens.system_regions, ui_region(m.region_name, m.rect, m.id, kScreenPriority));
    Rgba text_colour = {195, 208, 230, 255};
    if (m.current) {
      fill_rect(frame, m.rect, rgba(56, 98, 168, 245), BlendMode::Normal);
      draw_rect_outline(frame, m.rect, 2, rgba(255, 224, 130, 255), BlendMode::Normal);
      text_colour = {255, 236, 160, 255};
    } else {
      fill_rect(frame, m.rect, hovered(m.rect) ? rgba(42, 62, 102, 235) : rgba(24, 32, 50, 225),
                BlendMode::Normal);
      draw_rect_outline(frame, m.rect, 2, rgba(115, 138, 175, 210), BlendMode::Normal);
    }
    label(m.text, UiLabel{add(m.rect.x, c ? 14 : 26), add(m.rect.y, c ? 4 : 6), c ? 14.0f : 18.0f,
                          34.0f, wrap_inside(m.rect), text_colour, m.rect});
  }

  if (!c) {
    // The hint's wrap is the span from the Load button to the panel's right edge, at least 198,
    // less 138. A span of 200 gives 62. A span of 100 is raised to 198 and gives 60, so the wrap
    // is never below 60.
    const std::int64_t wrap =
        std::max<std::int64_t>(rect_right(s.panel) - std::int64_t{s.load_mode.x}, 198) - 138;
    label(saving ? "Tap a slot to save  (100 slots)" : "Tap a saved slot to load",
          UiLabel{add(s.load_mode.x, 120),
                  add(s.load_mode.y, 7),
                  17.0f,
                  34.0f,
                  static_cast<float>(wrap),
                  {210, 224, 248, 255},
                  s.panel});
  }

  // The page of slots.
  const std::uint32_t page = std::min(screens.view().save_page, kPages - 1);
  for (std::uint32_t i = 0; i < 10; ++i) {
    const Rect& r = s.slots[i];
    // Slot numbers run on from page to page. Page 0 shows slots 1 to 10, and page 3 with i = 9
    // gives slot 40. The page is clamped above, so the number stays within the last page.
    const auto slot = static_cast<std::int32_t>(10 * page + 1 + i);
    const SlotView& view = screens.slot_view(save_folder(), slot, stats.saves_written);
    // The region's id is the slot number itself, and its name is the slot's label.
    put_region(screens.system_regions, ui_region(view.label, r, slot, kScreenPriority));
    std::uint32_t fill = view.occupied ? rgba(30, 50, 82, 225) : rgba(22, 28, 42, 210);
    // Hovering overrides the occupied or empty fill.
    if (hovered(r)) fill = rgba(56, 98, 168, 235);
    fill_rect(frame, r, fill, BlendMode::Normal);
    draw_rect_outline(frame, r, 2,
                      view.occupied ? rgba(170, 210, 255, 240) : rgba(100, 118, 145, 200),
                      BlendMode::Normal);
    const std::int64_t text_height = c ? 16 : 20;
    // Centres the label vertically with a floor of 3. A height of 40 with text 20 gives 10, a
    // compact height of 24 with text 16 gives 4, and a height of 20 with text 20 gives 0, raised
    // to 3.
    const std::int64_t dy = std::max<std::int64_t>(3, (std::int64_t{r.height} - text_height) / 2);
    // Empty slots are greyed only when loading; when saving, every label is white.
    label(view.label, UiLabel{add(r.x, 10), add(r.y, dy), c ? 13.0f : 16.0f, 34.0f,
                              static_cast<float>(std::int64_t{r.width} - 22),
                              view.occupied || saving ? kWhite : Rgba{155, 165, 185, 255}, r});
  }

  // Page buttons, the page number and Close.
  struct PageButton {
    const Rect& rect;
    const char* region_name;
    const char* text;
    std::int32_t id;
    bool enabled;
  };
  // Enabling uses the raw save_page, not the clamped page. Previous is off only on page 0, and
  // Next only once save_page reaches kPages - 1.
  const PageButton buttons[] = {{s.previous, "Previous Page", c ? "<" : "< Prev",
                                 kPreviousPageRegion, screens.view().save_page != 0},
                                {s.next, "Next Page", c ? ">" : "Next >", kNextPageRegion,
                                 screens.view().save_page <= kPages - 2}};
  for (const PageButton& b : buttons) {
    // Disabled buttons are still put as regions; only their colours differ.
    put_region(screens.system_regions, ui_region(b.region_name, b.rect, b.id, kScreenPriority));
    std::uint32_t fill = rgba(20, 26, 38, 180);
    std::uint32_t outline = rgba(82, 96, 120, 175);
    Rgba text_colour = {120, 130, 148, 255};
    if (b.enabled) {
      fill = hovered(b.rect) ? rgba(56, 98, 168, 235) : rgba(32, 48, 76, 225);
      outline = rgba(165, 198, 240, 235);
      text_colour = kWhite;
    }
    fill_rect(frame, b.rect, fill, BlendMode::Normal);
    draw_rect_outline(frame, b.rect, 2, outline, BlendMode::Normal);
    label(b.text, UiLabel{add(b.rect.x, c ? 20 : 16), add(b.rect.y, c ? 5 : 8), c ? 14.0f : 16.0f,
                          34.0f, wrap_inside(b.rect), text_colour, b.rect});
  }
  // Shows the clamped page plus one, so the first page reads as page 1.
  const std::string page_text =
      c ? format("{}/{}", page + 1, kPages) : format("Page {}/{}", page + 1, kPages);
  label(page_text, UiLabel{add(s.x1, c ? 68 : 104),
                           add(s.bottom_y, c ? 5 : 8),
                           c ? 14.0f : 16.0f,
                           34.0f,
                           c ? 44.0f : 86.0f,
                           {225, 235, 250, 255},
                           s.panel});

  put_region(screens.system_regions, ui_region("Close", s.close, kCloseRegion, kScreenPriority));
  fill_rect(frame, s.close, hovered(s.close) ? rgba(148, 56, 68, 235) : rgba(88, 38, 48, 225),
            BlendMode::Normal);
  draw_rect_outline(frame, s.close, 2, rgba(240, 195, 205, 240), BlendMode::Normal);
  label("Close", UiLabel{add(s.close.x, c ? 16 : 30), add(s.close.y, c ? 5 : 7), c ? 14.0f : 17.0f,
                         34.0f, wrap_inside(s.close), kWhite, s.close});

  // The status line appears only in the full layout, and only in the space between the Next and
  // Close buttons.
  if (!c && screens.view().system_status) {
    const std::int64_t next_right = rect_right(s.next);
    const std::int64_t gap = std::int64_t{s.close.x} - next_right;
    // A gap of 24 or less leaves no room, so the status is skipped. Otherwise the text starts 14
    // past Next's right edge and wraps at max(gap, 64) - 24. A gap of 30 gives 40, and a gap of
    // 200 gives 176.
    if (gap > 24) {
      label(*screens.view().system_status,
            UiLabel{pixel::saturate_i32(next_right + 14),
                    add(s.bottom_y, 9),
                    15.0f,
                    34.0f,
                    static_cast<float>(std::max<std::int64_t>(gap, 64) - 24),
                    {175, 240, 190, 255},
                    s.panel});
    }
  }
}

}  // namespace quorel
