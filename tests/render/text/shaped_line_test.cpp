/*
 * Checks raster_line, which shapes a line into one coverage canvas cropped to its ink and reports
 * the pen advance and offsets, and draw_text, which paints such a canvas at a line origin with
 * fill, outline and shadow. When no font can shape the text, draw_text falls back to drawing one
 * glyph per code point. The tests check canvas geometry, pixel colours, clipping, the limit of the
 * work canvas, and equal output from an oversized glyph and a blank one. blit_coverage_shaped is
 * checked on its own against short bitmaps.
 */
#include "render/text/shaped_line.h"

#include <gtest/gtest.h>

#include "render/text/shaped_test_fonts.h"
#include "render/text/shaping.h"
#include "render/text/text_test_support.h"

namespace quorel {
namespace {

using testing::ShapedFonts;
using testing::u8;

// A red fill with no outline or shadow, so sampled pixels are either red or empty.
TextStyle plain_style(float size) {
  TextStyle style;
  style.size = size;
  style.colour = {255, 0, 0, 255};
  style.outline = 0;
  style.shadow = 0;
  return style;
}

TEST(RasterLine, CropsTheCanvasToTheGlyphs) {
  ShapedFonts fonts;
  // At 20 px a fixture glyph is a 16 x 16 square, 2 px right of the pen, on the baseline.
  const auto canvas = raster_line("ab", 20, false, fonts.context);
  ASSERT_TRUE(canvas.has_value());
  EXPECT_EQ(canvas->advance, 40);
  EXPECT_EQ(canvas->width, 36u);
  EXPECT_EQ(canvas->height, 16u);
  EXPECT_EQ(canvas->x_offset, 2);
  EXPECT_EQ(canvas->y_offset, 1);  // baseline round(0.85 x 20) = 17 rows below the line top
  ASSERT_EQ(canvas->coverage.size(), 36u * 16u);
  EXPECT_EQ(canvas->coverage[0], 255);
  EXPECT_EQ(canvas->coverage[15], 255);
  EXPECT_EQ(canvas->coverage[16], 0);  // the gap between the squares
  EXPECT_EQ(canvas->coverage[20], 255);

  // Spaces advance 20 px each but leave no ink, which gives a zero-width canvas.
  const auto blank = raster_line("  ", 20, false, fonts.context);
  ASSERT_TRUE(blank.has_value());
  EXPECT_EQ(blank->width, 0u);
  EXPECT_EQ(blank->advance, 40);
  const auto empty = raster_line(u8(U"\u200B"), 20, false, fonts.context);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->advance, 0);

  // With an empty context there is no shaping font, and raster_line returns no value.
  EXPECT_FALSE(raster_line("ab", 20, false, TextContext{}).has_value());
}

TEST(RasterLine, LongLinesAreCutAtTheWorkCanvas) {
  ShapedFonts fonts;
  // Shaping 100 letters at 50 px gives a 5000 px advance, far past the 4096-wide work canvas.
  const auto canvas = raster_line(std::string(100, 'x'), 50, false, fonts.context);
  ASSERT_TRUE(canvas.has_value());
  EXPECT_EQ(canvas->advance, 5000);
  const std::int64_t margin = 25;
  // The ink ends inside the last glyph that fits before 4096 less a 25 px margin.
  EXPECT_LE(canvas->x_offset + static_cast<std::int64_t>(canvas->width), 4096 - margin);
  EXPECT_GT(canvas->x_offset + static_cast<std::int64_t>(canvas->width), 4096 - margin - 50);
}

TEST(DrawText, ShapedPathDrawsAtTheLineOrigin) {
  ShapedFonts fonts;
  TextRenderer renderer = fonts.renderer();
  Surface surface(100, 50);
  // With y_offset 1 and x_offset 2, the first square fills columns 7..22 and rows 4..19 from the
  // origin (5, 3).
  const std::int32_t drawn =
      draw_text(renderer, surface, 5, 3, "ab", plain_style(20), false, fonts.context, std::nullopt);
  EXPECT_EQ(drawn, 40);
  EXPECT_EQ(surface.pixel(7, 4), rgba(255, 0, 0, 255));
  EXPECT_EQ(surface.pixel(22, 19), rgba(255, 0, 0, 255));
  EXPECT_EQ(surface.pixel(6, 4), 0u);
  EXPECT_EQ(surface.pixel(23, 4), 0u);
  EXPECT_EQ(surface.pixel(7, 20), 0u);
}

TEST(DrawText, OutlineAndShadowUseTheSameCanvas) {
  ShapedFonts fonts;
  TextRenderer renderer = fonts.renderer();
  Surface surface(60, 40);
  TextStyle style = plain_style(20);
  style.outline = 1;
  style.outline_radius = 1;
  style.outline_colour = {0, 0, 255, 255};
  style.shadow = 1;
  style.shadow_colour = {0, 255, 0, 255};
  // The outline, with radius 1, rings the fill in blue, and the shadow shows green just beyond the
  // outline's lower right corner.
  draw_text(renderer, surface, 0, 0, "a", style, false, fonts.context, std::nullopt);
  // Square at columns 2..17, rows 1..16.
  EXPECT_EQ(surface.pixel(2, 1), rgba(255, 0, 0, 255));
  EXPECT_EQ(surface.pixel(1, 1), rgba(0, 0, 255, 255));    // outline left of the fill
  EXPECT_EQ(surface.pixel(19, 18), rgba(0, 255, 0, 255));  // shadow at +2, +2 beyond the outline
  EXPECT_EQ(surface.pixel(19, 0), 0u);
}

TEST(DrawText, FallsBackToTheUnshapedPathUnclamped) {
  ShapedFonts fonts;
  TextRenderer renderer = fonts.renderer();
  Surface surface(400, 200);
  // Shaped: 120 is clamped to 96.
  EXPECT_EQ(draw_text(renderer, surface, 0, 0, "ab", plain_style(120), false, fonts.context,
                      std::nullopt),
            192);
  // No font for the shaped path: drawn one glyph per code point at 120.
  Surface other(400, 200);
  // The unshaped path keeps 120, giving 2 x 120 = 240, and it still draws.
  EXPECT_EQ(
      draw_text(renderer, other, 0, 0, "ab", plain_style(120), false, TextContext{}, std::nullopt),
      240);
  EXPECT_NE(other, Surface(400, 200));
}

TEST(DrawText, NothingToDraw) {
  ShapedFonts fonts;
  TextRenderer renderer = fonts.renderer();
  Surface surface(40, 40);
  const Surface before = surface;
  // Text of only invisible characters, a clip outside the surface and a clip of zero width each
  // return 0 and leave the surface unchanged.
  EXPECT_EQ(draw_text(renderer, surface, 0, 0, u8(U"\u200B\u200E\uFEFF"), plain_style(20), false,
                      fonts.context, std::nullopt),
            0);
  EXPECT_EQ(draw_text(renderer, surface, 0, 0, "ab", plain_style(20), false, fonts.context,
                      Rect{100, 100, 10, 10}),
            0);
  EXPECT_EQ(draw_text(renderer, surface, 0, 0, "ab", plain_style(20), false, fonts.context,
                      Rect{0, 0, 0, 10}),
            0);
  EXPECT_EQ(surface, before);
}

TEST(DrawText, ClipLimitsTheFill) {
  ShapedFonts fonts;
  TextRenderer renderer = fonts.renderer();
  Surface surface(60, 40);
  // The clip is 10 wide, so column 9 is filled and column 10 is not.
  draw_text(renderer, surface, 0, 0, "ab", plain_style(20), false, fonts.context,
            Rect{0, 0, 10, 40});
  EXPECT_EQ(surface.pixel(9, 5), rgba(255, 0, 0, 255));
  EXPECT_EQ(surface.pixel(10, 5), 0u);
}

TEST(DrawText, AGlyphSpanningTheCoordinateRangeDrawsNothing) {
  ShapedFonts fonts;
  testing::OversizedGlyphFonts custom;
  TextRenderer renderer = fonts.renderer();
  TextStyle style = plain_style(16);
  style.outline = 1;
  // The custom font path changes which font supplies Ж. The line splits into three runs, and the
  // middle run's memoised raster is a blank with the 16 px advance.
  const auto draw = [&](const std::filesystem::path& font) {
    TextContext context = fonts.context;
    context.custom_font_path = font;
    ShapeMemo memo;
    const auto canvas = raster_line("AЖC", 16, false, context, &memo);
    EXPECT_TRUE(canvas.has_value());
    // Ж's bitmap as the memo keeps it.
    const auto& runs = memo.line("AЖC", false, context);
    EXPECT_TRUE(runs.has_value() && runs->size() == 3u);
    if (runs && runs->size() == 3u) {
      const auto& run = (*runs)[1];
      const RasterGlyph& raster = memo.raster(*run.face, run.units.glyphs.at(0).glyph, 16.0f);
      EXPECT_EQ(raster.metrics, (GlyphMetrics{0, 0, 0, 0, 16.0f, 0}));
      EXPECT_EQ(raster.coverage.capacity(), 0u);
    }
    Surface s(80, 40);
    // Three one-em glyphs at 16 px advance 48 px.
    EXPECT_EQ(draw_text(renderer, s, 0, 0, "AЖC", style, false, context, std::nullopt), 48);
    return std::make_pair(canvas.value_or(LineCanvas{}), s);
  };
  const auto [oversized_canvas, oversized] = draw(custom.oversized);
  const auto [blank_canvas, blank] = draw(custom.blank);
  EXPECT_EQ(oversized_canvas.coverage, blank_canvas.coverage);
  EXPECT_EQ(oversized_canvas.width, blank_canvas.width);
  EXPECT_EQ(oversized_canvas.x_offset, blank_canvas.x_offset);
  EXPECT_EQ(oversized_canvas.y_offset, blank_canvas.y_offset);
  EXPECT_EQ(oversized, blank);
  EXPECT_NE(oversized, Surface(80, 40));
}

TEST(BlitCoverageShaped, ShortBitmapsDrawNothing) {
  Surface surface(4, 4);
  const CoverageClip clip{0, 0, 4, 4};
  const std::uint8_t bytes[3] = {255, 255, 255};
  // A 2 x 2 bitmap needs 4 bytes; given only 3 it draws nothing.
  blit_coverage_shaped(surface, 2, 2, bytes, 0, 0, rgba(1, 2, 3, 255), clip);
  EXPECT_EQ(surface, Surface(4, 4));
  const std::uint8_t full[4] = {255, 0, 0, 255};
  // The bitmap's diagonal bytes are 255, so at origin (1, 1) only (1, 1) and (2, 2) take the
  // colour.
  blit_coverage_shaped(surface, 2, 2, full, 1, 1, rgba(1, 2, 3, 255), clip);
  EXPECT_EQ(surface.pixel(1, 1), rgba(1, 2, 3, 255));
  EXPECT_EQ(surface.pixel(2, 1), 0u);
  EXPECT_EQ(surface.pixel(2, 2), rgba(1, 2, 3, 255));
}

}  // namespace
}  // namespace quorel
