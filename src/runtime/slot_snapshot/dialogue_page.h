// The page of dialogue on screen. A slot snapshot keeps this record itself,
// without its drawing lists, so saving and loading copy no fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/surface.h"
#include "render/text/layout_export.h"

namespace quorel {

struct DialoguePage {
  std::string raw_text;  // every piece shown, "\n" where a visual line started
  std::string canonical_body;
  std::optional<std::string> speaker;
  std::string export_text;  // what was drawn, for the text-layout export
  std::vector<TextLayoutBox> export_boxes;
  std::uint64_t target_layer = 0;
  std::uint64_t line_breaks = 0;  // saturating
  std::optional<Rect> text_bounds;
  float font_size = 0.0f;
  std::uint32_t color_rgba = 0;  // R in the low byte
  std::int32_t box_left = 0;
  std::int32_t box_top = 0;
  std::int32_t box_right = 0;
  std::int32_t box_bottom = 0;
  std::int32_t last_cursor_y = 0;
  std::int32_t last_msg_id = 0;

  // The page as a snapshot keeps it: the drawing lists are left out.
  DialoguePage without_drawing() const {
    DialoguePage page = *this;
    page.export_text.clear();
    page.export_boxes.clear();
    return page;
  }
  bool operator==(const DialoguePage&) const = default;
};

}  // namespace quorel
