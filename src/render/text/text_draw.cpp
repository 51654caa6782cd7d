/*
 * Draws a laid-out text onto a surface and turns a layout into text-export boxes. draw_layout
 * calls layout_segments, converts the optional clip rectangle with clip_box_for, then for each
 * glyph fetches the renderer's cached bitmap and paints shadow, outline disc and fill in that
 * order through blit_glyph. blit_glyph takes the fast quad blend only when the whole glyph box
 * lies inside both the clip and the surface, and otherwise falls back to blit_coverage, which cuts
 * the bitmap to the visible rows and columns. export_glyph_boxes walks the same layout
 * independently and needs no surface.
 */
#include "render/text/text_draw.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "encoding/unicode.h"
#include "render/pixel_math.h"
#include "render/text/coverage_blend.h"

namespace quorel {
namespace {

// Round half away from zero to a signed 32-bit value, saturating, NaN as 0.
std::int32_t round_to_i32(float v) {
  // std::round already rounds halves away from zero; a NaN input stays NaN and is caught next.
  const float r = std::round(v);
  if (std::isnan(r)) return 0;
  // 2147483648.0f is exactly 2^31, and float cannot hold INT32_MAX, so these comparisons catch
  // every value the cast below would overflow on.
  if (r >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// A cached glyph with its top-left corner at (x, y): through its quads when
// their whole box is drawable, otherwise clipped pixel by pixel.
void blit_glyph(Surface& surface, const CachedGlyph& glyph, std::int64_t x, std::int64_t y,
                std::uint32_t colour, const CoverageClip& clip) {
  const CoverageQuads& quads = glyph.quads;
  // The quad path does no clipping of its own, so every edge is checked against both the clip and
  // the surface; a zero column count means the glyph has no quads.
  if (quads.columns != 0 && x >= std::max<std::int64_t>(clip.left, 0) &&
      y >= std::max<std::int64_t>(clip.top, 0) &&
      x + quads.columns <= std::min<std::int64_t>(clip.right, surface.width) &&
      y + quads.rows <= std::min<std::int64_t>(clip.bottom, surface.height)) {
    // Four bytes per pixel; the offset below is non-negative because x and y were just checked
    // against 0.
    const std::size_t stride = static_cast<std::size_t>(surface.width) * 4;
    blend_coverage_quads(surface.pixels.data() + static_cast<std::size_t>(y) * stride +
                             static_cast<std::size_t>(x) * 4,
                         stride, quads, colour);
    return;
  }
  // Partly visible, off-surface or quad-less glyphs are clipped row and column range by range.
  blit_coverage(surface, glyph.metrics.width, glyph.metrics.height, glyph.coverage, x, y, colour,
                clip);
}

}  // namespace

CoverageClip clip_box_for(const std::optional<Rect>& clip, const Surface& surface) {
  const std::int64_t sw = surface.width;
  const std::int64_t sh = surface.height;
  // No clip rectangle means the whole surface is drawable.
  if (!clip) return {0, 0, sw, sh};
  const std::int64_t left = std::max<std::int64_t>(clip->x, 0);
  const std::int64_t top = std::max<std::int64_t>(clip->y, 0);
  // The far edge is summed in 64 bits and saturated, e.g. x 2147483000 with width 1000 stops at
  // INT32_MAX before being cut to the surface width.
  const std::int64_t right =
      std::min<std::int64_t>(pixel::saturate_i32(std::int64_t{clip->x} + clip->width), sw);
  const std::int64_t bottom =
      std::min<std::int64_t>(pixel::saturate_i32(std::int64_t{clip->y} + clip->height), sh);
  if (left < right && top < bottom) return {left, top, right, bottom};
  // An empty or inverted box collapses to zero size at its left/top corner, e.g. x 50 with width
  // -10 gives left 50, right 50, which draw_layout treats as nothing to draw.
  return {left, top, left, top};
}

void blit_coverage(Surface& surface, std::uint32_t width, std::uint32_t height,
                   std::span<const std::uint8_t> coverage, std::int64_t x, std::int64_t y,
                   std::uint32_t colour, const CoverageClip& clip) {
  // The high byte is alpha, so a fully transparent colour draws nothing.
  if (width == 0 || height == 0 || (colour >> 24) == 0) return;
  // The product is taken in 64 bits so a huge width times height cannot wrap and pass this size
  // check.
  if (coverage.size() < static_cast<std::uint64_t>(width) * height) return;
  const std::int64_t left = std::max<std::int64_t>(clip.left, 0);
  const std::int64_t top = std::max<std::int64_t>(clip.top, 0);
  const std::int64_t right = std::min<std::int64_t>(clip.right, surface.width);
  const std::int64_t bottom = std::min<std::int64_t>(clip.bottom, surface.height);
  // Columns [c0, c1) and rows [r0, r1) of the bitmap fall inside the clip; e.g. x -3, width 10,
  // clip 0..100 gives c0 3, c1 10, so 7 columns.
  const std::int64_t c0 = std::max<std::int64_t>(left - x, 0);
  const std::int64_t c1 = std::min<std::int64_t>(width, right - x);
  const std::int64_t r0 = std::max<std::int64_t>(top - y, 0);
  const std::int64_t r1 = std::min<std::int64_t>(height, bottom - y);
  if (c0 >= c1 || r0 >= r1) return;

  const std::size_t stride = static_cast<std::size_t>(surface.width) * 4;
  // The source row stride is the bitmap width, so this skips r0 whole rows and c0 columns.
  const std::uint8_t* src =
      coverage.data() + static_cast<std::size_t>(r0) * width + static_cast<std::size_t>(c0);
  std::uint8_t* dst = surface.pixels.data() + static_cast<std::size_t>(y + r0) * stride +
                      static_cast<std::size_t>(x + c0) * 4;
  blend_coverage_block(dst, stride, src, width, static_cast<std::size_t>(c1 - c0),
                       static_cast<std::size_t>(r1 - r0), colour);
}

LayoutResult draw_layout(TextRenderer& renderer, Surface& surface, std::int32_t x, std::int32_t y,
                         std::span<const TextSegment> segments, const TextStyle& style,
                         const std::optional<Rect>& clip) {
  // The layout is returned even when nothing is drawn, so callers still get its size.
  LayoutResult layout = layout_segments(renderer, segments, style);
  const CoverageClip box = clip_box_for(clip, surface);
  if (box.right <= box.left || box.bottom <= box.top || layout.glyphs.empty()) return layout;

  const std::uint32_t shadow_colour = colour_word(style.shadow_colour);
  const std::uint32_t outline_colour = colour_word(style.outline_colour);
  const std::int64_t r = style.outline_radius;
  // Only outline mode 1 with a positive radius draws an outline.
  const bool outlined = style.outline == 1 && r > 0;
  for (const auto& g : layout.glyphs) {
    const CachedGlyph& cached = renderer.glyph(g.code_point, glyph_size_tenths(g.size));
    const GlyphMetrics& m = cached.metrics;
    if (m.width == 0 || m.height == 0) continue;
    // Pen positions are fractional; rounding them and adding the glyph's left bearing gives the
    // bitmap's left column.
    const std::int64_t px = std::int64_t{x} + round_to_i32(g.x) + m.xmin;
    // y grows downward, so the bitmap's top row sits ymin + height above the baseline.
    const std::int64_t py =
        std::int64_t{y} + round_to_i32(g.baseline) - m.ymin - std::int64_t{m.height};
    auto draw_at = [&](std::int64_t dx, std::int64_t dy, std::uint32_t colour) {
      blit_glyph(surface, cached, px + dx, py + dy, colour, box);
    };
    // Shadow, then outline, then fill, so each later layer paints over the earlier ones.
    if (style.shadow != 0) draw_at(style.shadow_dx, style.shadow_dy, shadow_colour);
    if (outlined) {
      // The +1 widens the disc slightly: with r 1 all eight neighbours pass (distance squared at
      // most 2), with r 2 the offsets (1, 2) pass but (2, 2) does not.
      const std::int64_t limit = r * r + 1;
      for (std::int64_t dy = -r; dy <= r; ++dy) {
        for (std::int64_t dx = -r; dx <= r; ++dx) {
          // The centre is skipped because the fill is drawn there last.
          if ((dx != 0 || dy != 0) && dx * dx + dy * dy <= limit) draw_at(dx, dy, outline_colour);
        }
      }
    }
    draw_at(0, 0, colour_word(g.colour));
  }
  return layout;
}

bool export_glyph_boxes(TextRenderer& renderer, const LayoutResult& layout, std::int32_t origin_x,
                        std::int32_t origin_y, std::string& text,
                        std::vector<TextLayoutBox>& boxes) {
  bool added = false;
  std::uint64_t previous_line = 0;
  const float ox = static_cast<float>(origin_x);
  const float oy = static_cast<float>(origin_y);
  for (const auto& g : layout.glyphs) {
    // Ruby annotation glyphs are left out of the exported text and boxes.
    if (g.ruby != 0) continue;
    // A newline separates lines, added only after some glyph and never doubled.
    if (added && g.line != previous_line && !text.empty() && text.back() != '\n') text += '\n';
    const float adv = renderer.advance_width(g.code_point, g.size);
    // Each box records the byte range its code point occupies in the UTF-8 text.
    const std::size_t start = text.size();
    utf8_append(text, g.code_point);
    // The box top is the baseline minus 0.85 of the size, the same ascent layout_segments uses,
    // and its height is 1.15 of the size; width and height are at least 1.
    boxes.push_back(TextLayoutBox{
        static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(text.size()), g.x + ox,
        g.baseline + oy - 0.85f * g.size, std::fmax(adv, 1.0f), std::fmax(1.15f * g.size, 1.0f)});
    added = true;
    previous_line = g.line;
  }
  return added;
}

}  // namespace quorel
