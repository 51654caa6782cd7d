// The choice buttons of a menu wait in the composed frame.
#include <algorithm>
#include <string>

#include "render/pixel_math.h"
#include "render/text/message_window.h"
#include "runtime/frame_layout.h"
#include "runtime/rect_math.h"
#include "runtime/runtime_host.h"
#include "runtime/ui_text.h"

namespace quorel {

namespace {

constexpr std::int32_t kChoicePriority = 100;
constexpr std::int32_t kTitleAreaPriority = 50;
constexpr std::uint32_t kButtonFill = rgba(20, 28, 48, 215);
constexpr std::uint32_t kButtonHoverFill = rgba(48, 86, 148, 225);
constexpr std::uint32_t kButtonOutline = rgba(220, 232, 255, 240);

}  // namespace

void RuntimeHost::draw_choice_buttons(Surface& frame, const WaitState::WaitSelect& select,
                                      std::vector<TextLayoutBlock>& blocks) {
  screens.choice_regions.clear();
  const std::vector<MenuChoiceInfo>& choices = select.choices;
  // For the title menu, the title picture's own areas also become clickable regions, with ids from
  // kAreaRegionIdBase upward and priority 50 against the buttons' 100.
  if (select.group_id == kTitleMenuGroup) {
    // The title picture's own clickable areas, one per choice.
    if (const auto it = scene.area_tables.get().find("title.area");
        it != scene.area_tables.get().end()) {
      const std::vector<AreaEntry>& entries = it->second;
      for (std::size_t i = 0; i < choices.size() && i < entries.size(); ++i) {
        const AreaEntry& e = entries[i];
        // Entries with no width or height are skipped, and entries beyond the number of choices
        // are ignored.
        if (e.x2 <= e.x1 || e.y2 <= e.y1) continue;
        const Rect r = rect_from_edges(e.x1, e.y1, e.x2, e.y2);
        put_region(
            screens.choice_regions,
            ui_region(choices[i].label, r,
                      static_cast<std::int32_t>(kAreaRegionIdBase + static_cast<std::uint32_t>(i)),
                      kTitleAreaPriority));
      }
    }
  }

  // buttons is indexed by choice, so choice_button_rects must return one rect per choice.
  const std::vector<Rect> buttons =
      choice_button_rects(select.group_id, choices.size(), frame.width, frame.height);
  // At text scale 1 the label size is 20; the clamp to 12..36 means a scale of 2 gives 36.
  const float size = std::clamp(20.0f * dialogue.look().text_scale, 12.0f, 36.0f);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const Rect& b = buttons[i];
    const MenuChoiceInfo& choice = choices[i];
    put_region(screens.choice_regions,
               ui_region(choice.label, b, choice.choice_id, kChoicePriority));
    // A zero-width button never shows as hovered.
    const bool hovered = b.width != 0 && lit_under_pointer(b);
    fill_rect(frame, b, hovered ? kButtonHoverFill : kButtonFill, BlendMode::Normal);
    draw_rect_outline(frame, b, 2, kButtonOutline, BlendMode::Normal);
    // Without a text renderer the button is still drawn and its region still registered, but it
    // gets no label and no layout block.
    if (!dialogue.text_renderer.get()) continue;

    const std::string block_id = "choice-" + std::to_string(i);
    // The wrap width leaves 20 pixels of padding but never drops below 40, so a 50-pixel button
    // wraps at 40.
    const float wrap = static_cast<float>(std::max<std::int64_t>(std::int64_t{b.width} - 20, 40));
    const TextStyle style = decorated_style(size, 34.0f, {255, 255, 255, 255}, wrap);
    // A translated label is fitted into the button and exported by draw_label_fitted under the
    // same block id. Otherwise the original label is drawn at a 12, 8 inset and its glyph boxes
    // are exported as left-to-right.
    if (translation.get().show) {
      if (const auto translated = translation.get().lookup_exact(choice.label)) {
        draw_label_fitted(*dialogue.text_renderer.unrevised(), frame, b, *translated, style,
                          rtl_text(*translated), translation.get().text_context, block_id, &blocks);
        continue;
      }
    }
    UiLabel label;
    label.x = pixel::add_sat(b.x, 12);
    label.y = pixel::add_sat(b.y, 8);
    label.size = size;
    label.line_height = 34.0f;
    label.wrap_width = wrap;
    label.clip = b;
    const LayoutResult layout =
        draw_ui_label(*dialogue.text_renderer.unrevised(), frame, choice.label, label);
    std::string text;
    std::vector<TextLayoutBox> boxes;
    export_glyph_boxes(*dialogue.text_renderer.unrevised(), layout, label.x, label.y, text, boxes);
    push_layout_block(blocks, block_id, TextBlockRole::Choice, WritingMode::Ltr, text,
                      std::move(boxes));
  }
}

}  // namespace quorel
