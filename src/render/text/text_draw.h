// Drawing laid-out glyphs onto a surface (shadow, outline disc, fill) from the
// renderer's glyph cache, and turning a layout into the boxes of the
// text-layout export.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/surface.h"
#include "render/text/layout_export.h"
#include "render/text/text_layout.h"

namespace quorel {

// The drawable area: columns [left, right), rows [top, bottom).
struct CoverageClip {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;
};

// Lays the segments out and draws every glyph with its top-left origin at
// (x, y) on the surface, limited to `clip` (absent: the whole surface).
// Returns the layout with coordinates relative to the origin.
LayoutResult draw_layout(TextRenderer& renderer, Surface& surface, std::int32_t x, std::int32_t y,
                         std::span<const TextSegment> segments, const TextStyle& style,
                         const std::optional<Rect>& clip);

// The clip box of a rectangle on a surface: negative edges raised to 0, the
// far edges saturating at the 32-bit limits and cut at the surface's size.
CoverageClip clip_box_for(const std::optional<Rect>& clip, const Surface& surface);

// Blends one width x height coverage bitmap with its top-left corner at (x, y)
// in `colour` (R in the low byte), straight-alpha source-over with rounding.
void blit_coverage(Surface& surface, std::uint32_t width, std::uint32_t height,
                   std::span<const std::uint8_t> coverage, std::int64_t x, std::int64_t y,
                   std::uint32_t colour, const CoverageClip& clip);

// Appends the layout's base glyphs to `text` (a "\n" between lines) and one
// box each to `boxes`, offset by the origin. True when a box was added.
bool export_glyph_boxes(TextRenderer& renderer, const LayoutResult& layout, std::int32_t origin_x,
                        std::int32_t origin_y, std::string& text,
                        std::vector<TextLayoutBox>& boxes);

}  // namespace quorel
