// Drawing one line of text through the shaped path: bidi runs, a font per
// run, HarfBuzz glyphs rasterised into one coverage canvas that shadow,
// outline and fill all blend. Lines the shaped path cannot serve fall back to
// one glyph per code point in visual order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "render/surface.h"
#include "render/text/text_context.h"
#include "render/text/text_draw.h"
#include "render/text/text_layout.h"

namespace quorel {

class ShapeMemo;

// One rasterised line, cropped to the pixels it covers.
struct LineCanvas {
  std::vector<std::uint8_t> coverage;  // width x height, row-major
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The bitmap's top-left corner relative to the line origin (top-left of the line box).
  std::int32_t x_offset = 0;
  std::int32_t y_offset = 0;
  std::int32_t advance = 0;  // whole pixels, rounded up
};

// The work canvas's limits; glyphs beyond them are cut off.
inline constexpr std::int64_t kLineCanvasMaxWidth = 4096;
inline constexpr std::int64_t kLineCanvasMaxHeight = 512;

// nullopt when a bidi run gets no font or a run cannot be shaped. A memo
// shared by the lines of one composition spares shaping and rasterising again.
std::optional<LineCanvas> raster_line(std::string_view text, std::uint32_t size, bool rtl_paragraph,
                                      const TextContext& context, ShapeMemo* memo = nullptr);

// Shadow, outline disc and fill of the canvas at the line origin (x, y).
void draw_line_canvas(Surface& surface, const LineCanvas& canvas, std::int64_t x, std::int64_t y,
                      const TextStyle& style, const CoverageClip& clip);

// Blends one coverage bitmap; nothing when it holds fewer than width x height bytes.
void blit_coverage_shaped(Surface& surface, std::uint32_t width, std::uint32_t height,
                          std::span<const std::uint8_t> coverage, std::int64_t x, std::int64_t y,
                          std::uint32_t colour, const CoverageClip& clip);

// Draws one line with its line box's top-left corner at (x, y); answers the
// drawn width in pixels (0 when nothing was drawn).
std::int32_t draw_text(TextRenderer& renderer, Surface& surface, std::int32_t x, std::int32_t y,
                       std::string_view text, const TextStyle& style, bool rtl_paragraph,
                       const TextContext& context, const std::optional<Rect>& clip,
                       ShapeMemo* memo = nullptr);

// The pixel size of the shaped path: the style size rounded, clamped to 8..96.
std::uint32_t shaped_pixel_size(float size);

}  // namespace quorel
