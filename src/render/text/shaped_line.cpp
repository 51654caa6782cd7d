/*
 * Turns one line of text into a single cropped coverage bitmap and draws it. raster_line takes the
 * line's font runs from a ShapeMemo and puts them in visual order. It scales their glyph units to
 * pixels and max-blends each rasterised glyph into a work canvas before cropping. draw_line_canvas
 * blends that bitmap as shadow, outline and fill, and draw_text falls back to draw_layout when
 * shaping fails.
 */
#include "render/text/shaped_line.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "render/pixel_math.h"
#include "render/text/bidi.h"
#include "render/text/font_cache.h"
#include "render/text/shaping.h"

namespace quorel {
namespace {

// Halves round away from zero (2.5 gives 3, -2.5 gives -3) and NaN gives 0. Values past the int64
// range clamp to a quarter of it, so later sums such as adding xmin cannot overflow.
std::int64_t round_half_away_saturated(float v) {
  const float r = std::round(v);
  if (std::isnan(r)) return 0;
  if (r >= 9.2e18f) return std::numeric_limits<std::int64_t>::max() / 4;
  if (r <= -9.2e18f) return std::numeric_limits<std::int64_t>::min() / 4;
  return static_cast<std::int64_t>(r);
}

std::int64_t ceil_i64(float v) {
  const float r = std::ceil(v);
  if (std::isnan(r)) return 0;
  if (r >= 9.2e18f) return std::numeric_limits<std::int64_t>::max() / 4;
  if (r <= -9.2e18f) return std::numeric_limits<std::int64_t>::min() / 4;
  return static_cast<std::int64_t>(r);
}

struct PlacedRun {
  const FontFace* face;
  ShapedRun shaped;
};

}  // namespace

// NaN gives 8; otherwise the size is rounded and then clamped, so 12.5 gives 13, 200 gives 96 and
// -3 gives 8.
std::uint32_t shaped_pixel_size(float size) {
  if (std::isnan(size)) return 8;
  const float r = std::round(size);
  return static_cast<std::uint32_t>(std::clamp(r, 8.0f, 96.0f));
}

std::optional<LineCanvas> raster_line(std::string_view text, std::uint32_t size, bool rtl_paragraph,
                                      const TextContext& context, ShapeMemo* memo) {
  // Without a memo a local one is used, so shaping and glyphs are still shared within this line.
  if (memo == nullptr) {
    ShapeMemo once;
    return raster_line(text, size, rtl_paragraph, context, &once);
  }
  const std::string s = strip_invisible(text);
  LineCanvas canvas;
  // Text that is empty after stripping is a successful empty canvas with zero advance, not
  // nullopt, so the caller does not fall back.
  if (s.empty()) return canvas;
  const float px = static_cast<float>(std::max<std::uint32_t>(size, 1));

  const ShapeMemo::Line& line = memo->line(s, rtl_paragraph, context);
  if (!line) return std::nullopt;
  const std::vector<ShapeMemo::Run>& runs = *line;
  std::vector<PlacedRun> placed;
  placed.reserve(runs.size());
  float total = 0;
  bool any_glyph = false;
  const auto place = [&](const ShapeMemo::Run& run) {
    ShapedRun shaped = scale_shaped_run(run.units, px);
    total += shaped.advance;
    any_glyph = any_glyph || !shaped.glyphs.empty();
    placed.push_back(PlacedRun{run.face, std::move(shaped)});
  };
  // The font runs of a right-to-left bidi run go from right to left.
  for (std::size_t i = 0; i < runs.size();) {
    // Runs of one bidi run are consecutive. With bidi_run values 0, 1, 1, 2 and group 1
    // right-to-left, the runs are placed in the order 0, 2, 1, 3.
    std::size_t end = i + 1;
    while (end < runs.size() && runs[end].bidi_run == runs[i].bidi_run) ++end;
    if (runs[i].rtl) {
      for (std::size_t k = end; k-- > i;) place(runs[k]);
    } else {
      for (std::size_t k = i; k < end; ++k) place(runs[k]);
    }
    i = end;
  }
  canvas.advance = pixel::saturate_i32(std::max<std::int64_t>(ceil_i64(total), 0));
  // Lines with no glyphs keep their advance without allocating a canvas.
  if (!any_glyph) return canvas;

  // Margins scale with px but have floors. At px 20, m = 10, top = 18 and bottom = 12, so the
  // canvas is 50 rows by advance + 20 columns, with the baseline at 18 + 17 = 35.
  const std::int64_t m = std::max<std::int64_t>(ceil_i64(0.5f * px), 8);
  const std::int64_t top = std::max<std::int64_t>(ceil_i64(0.9f * px), 16);
  const std::int64_t bottom = std::max<std::int64_t>(ceil_i64(0.6f * px), 12);
  const std::int64_t w =
      std::clamp<std::int64_t>(std::int64_t{canvas.advance} + 2 * m, 1, kLineCanvasMaxWidth);
  const std::int64_t h = std::clamp<std::int64_t>(top + static_cast<std::int64_t>(px) + bottom, 1,
                                                  kLineCanvasMaxHeight);
  std::vector<std::uint8_t> work;
  // A failed allocation answers nullopt, which sends draw_text to its fallback layout.
  try {
    work.assign(static_cast<std::size_t>(w * h), 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  const std::int64_t baseline = top + round_half_away_saturated(0.85f * px);
  // The box starts inverted so that the first covered pixel sets all four bounds.
  std::int64_t min_col = w, min_row = h, max_col = -1, max_row = -1;
  float pen = static_cast<float>(m);
  for (const PlacedRun& run : placed) {
    for (const ShapedGlyph& g : run.shaped.glyphs) {
      const RasterGlyph& raster = memo->raster(*run.face, g.glyph, px);
      const GlyphMetrics& gm = raster.metrics;
      // Empty or short bitmaps are skipped, but the pen still moves by the glyph's advance.
      if (gm.width > 0 && gm.height > 0 &&
          raster.coverage.size() >= static_cast<std::size_t>(gm.width) * gm.height) {
        const std::int64_t left = round_half_away_saturated(pen + g.x_offset) + gm.xmin;
        // y_offset and ymin point upwards while rows go down, so the top row is the baseline minus
        // ymin minus height. At baseline 35, ymin -3 and height 14 the bitmap covers rows 24 to
        // 37.
        const std::int64_t row0 =
            round_half_away_saturated(static_cast<float>(baseline) - g.y_offset) - gm.ymin -
            gm.height;
        for (std::int64_t r = 0; r < gm.height; ++r) {
          const std::int64_t cy = row0 + r;
          if (cy < 0 || cy >= h) continue;
          const std::uint8_t* src = raster.coverage.data() + static_cast<std::size_t>(r) * gm.width;
          std::uint8_t* dst = work.data() + static_cast<std::size_t>(cy * w);
          for (std::int64_t c = 0; c < gm.width; ++c) {
            const std::uint8_t v = src[c];
            const std::int64_t cx = left + c;
            if (v == 0 || cx < 0 || cx >= w) continue;
            // The blend takes the max, not the sum, so overlapping glyphs such as marks over a
            // base never exceed full coverage or wrap the byte.
            dst[cx] = std::max(dst[cx], v);
            min_col = std::min(min_col, cx);
            max_col = std::max(max_col, cx);
            min_row = std::min(min_row, cy);
            max_row = std::max(max_row, cy);
          }
        }
      }
      pen += g.advance;
    }
  }
  if (max_col < 0) return canvas;
  const std::int64_t cw = max_col - min_col + 1;
  const std::int64_t ch = max_row - min_row + 1;
  canvas.coverage.resize(static_cast<std::size_t>(cw * ch));
  for (std::int64_t r = 0; r < ch; ++r) {
    std::copy_n(work.data() + (min_row + r) * w + min_col, cw, canvas.coverage.data() + r * cw);
  }
  canvas.width = static_cast<std::uint32_t>(cw);
  canvas.height = static_cast<std::uint32_t>(ch);
  // Column m is where the pen started and row top is the line box's top, so these offsets place
  // the crop relative to the line origin.
  canvas.x_offset = static_cast<std::int32_t>(min_col - m);
  canvas.y_offset = static_cast<std::int32_t>(min_row - top);
  return canvas;
}

void blit_coverage_shaped(Surface& surface, std::uint32_t width, std::uint32_t height,
                          std::span<const std::uint8_t> coverage, std::int64_t x, std::int64_t y,
                          std::uint32_t colour, const CoverageClip& clip) {
  // The product is taken in 64 bits, so large sides cannot wrap and pass the check.
  if (coverage.size() < static_cast<std::uint64_t>(width) * height) return;
  blit_coverage(surface, width, height, coverage, x, y, colour, clip);
}

void draw_line_canvas(Surface& surface, const LineCanvas& canvas, std::int64_t x, std::int64_t y,
                      const TextStyle& style, const CoverageClip& clip) {
  if (canvas.width == 0 || canvas.height == 0) return;
  const std::int64_t px = x + canvas.x_offset;
  const std::int64_t py = y + canvas.y_offset;
  const auto draw_at = [&](std::int64_t dx, std::int64_t dy, std::uint32_t colour) {
    blit_coverage_shaped(surface, canvas.width, canvas.height, canvas.coverage, px + dx, py + dy,
                         colour, clip);
  };
  if (style.shadow != 0)
    draw_at(style.shadow_dx, style.shadow_dy, colour_word(style.shadow_colour));
  const std::int64_t r = style.outline_radius;
  if (style.outline == 1 && r > 0) {
    const std::uint32_t outline = colour_word(style.outline_colour);
    // The +1 widens the disc: r = 1 takes all eight neighbours, diagonals included, and r = 2
    // takes 20 offsets, all but the four corners. The centre is left to the fill.
    const std::int64_t limit = r * r + 1;
    for (std::int64_t dy = -r; dy <= r; ++dy) {
      for (std::int64_t dx = -r; dx <= r; ++dx) {
        if ((dx != 0 || dy != 0) && dx * dx + dy * dy <= limit) draw_at(dx, dy, outline);
      }
    }
  }
  draw_at(0, 0, colour_word(style.colour));
}

std::int32_t draw_text(TextRenderer& renderer, Surface& surface, std::int32_t x, std::int32_t y,
                       std::string_view text, const TextStyle& style, bool rtl_paragraph,
                       const TextContext& context, const std::optional<Rect>& clip,
                       ShapeMemo* memo) {
  const std::string s = strip_invisible(text);
  if (s.empty()) return 0;
  const CoverageClip box = clip_box_for(clip, surface);
  if (box.right <= box.left || box.bottom <= box.top) return 0;
  const std::uint32_t size = shaped_pixel_size(style.size);
  // Only a shaping failure, not emptiness, falls through to the per-code-point layout below.
  if (auto canvas = raster_line(s, size, rtl_paragraph, context, memo)) {
    draw_line_canvas(surface, *canvas, x, y, style, box);
    return canvas->advance;
  }
  const TextSegment segment(visual_order(s, rtl_paragraph));
  TextStyle plain = style;
  // The fallback must stay on one line, so any wrap width is dropped, and the widest line's width
  // becomes the drawn width.
  plain.wrap_width.reset();
  const LayoutResult layout =
      draw_layout(renderer, surface, x, y, std::span<const TextSegment>(&segment, 1), plain, clip);
  return pixel::saturate_i32(ceil_i64(layout.widest_line));
}

}  // namespace quorel
