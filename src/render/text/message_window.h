// The text entry points of the frame composition: the dialogue box with its
// speaker line, labels fitted into a rectangle, and the cluster boxes that
// describe each drawn line to the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/surface.h"
#include "render/text/layout_export.h"
#include "render/text/text_context.h"
#include "render/text/text_layout.h"

namespace quorel {

class ShapeMemo;

// Appends the line's clusters (a character with its marks) to `text` and one
// box each to `boxes`, spread over `drawn_width` when it is above 0; a
// right-to-left line is laid out leftwards from x + drawn width.
void export_cluster_boxes(TextRenderer& renderer, std::string_view line, std::int32_t x,
                          std::int32_t y, float size, bool rtl_paragraph,
                          const TextContext& context, std::int32_t drawn_width, std::string& text,
                          std::vector<TextLayoutBox>& boxes, ShapeMemo* memo = nullptr);

// Draws `text` inside `rect` (12 and 4 pixel insets), shrinking from the
// style's size (13..28) down to 12 until it fits; with a block id and an
// export list the label is exported as a "choice" block.
void draw_label_fitted(TextRenderer& renderer, Surface& surface, const Rect& rect,
                       std::string_view text, const TextStyle& style, bool rtl_paragraph,
                       const TextContext& context, const std::optional<std::string>& block_id,
                       std::vector<TextLayoutBlock>* export_blocks);

struct MessageWindowResult {
  std::size_t lines = 0;    // body lines handled
  std::int32_t height = 0;  // pixels used from the box's top
  bool operator==(const MessageWindowResult&) const = default;
};

// The dialogue box: an optional speaker line in `name_colour` above the
// wrapped body; the size shrinks by 2 from the style's (14..72) down to 13
// until the lines fit the box. Exports "speaker-0" and "dialogue-0".
MessageWindowResult draw_message_window(TextRenderer& renderer, Surface& surface, const Rect& rect,
                                        const std::optional<std::string>& speaker,
                                        std::string_view body, const TextStyle& style,
                                        std::uint32_t name_colour, bool rtl_paragraph,
                                        const TextContext& context,
                                        std::vector<TextLayoutBlock>* export_blocks);

}  // namespace quorel
