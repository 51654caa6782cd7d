/*
 * Checks ParsedFont against fonts that the fixture builder writes into memory. It covers lookup
 * through the format 4 and format 12 character maps, advances that scale linearly with size, and
 * coverage bitmaps of square glyphs at whole and fractional sizes. It also covers the bound that
 * refuses overlarge bitmaps, face selection in collections, and refusal of bytes that are not a
 * font. parse_ok records a failure message and returns null, so each test can stop on ASSERT_TRUE.
 */
#include "render/text/parsed_font.h"

#include <gtest/gtest.h>

#include "fixtures/text/font_builder.h"

namespace quorel {
namespace {

using fixtures::build_collection;
using fixtures::build_fixture_font;
using fixtures::fixture_font_tables;
using fixtures::spec_for;
using fixtures::standard_fixture_spec;

// On failure the EXPECT reports the parse error message and the caller receives nullptr.
std::shared_ptr<ParsedFont> parse_ok(fixtures::Bytes bytes, std::uint32_t face = 0) {
  auto r = ParsedFont::parse(std::move(bytes), face);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return r.ok() ? r.value() : nullptr;
}

TEST(ParsedFont, MapsThroughBothCharacterMapFormats) {
  auto font = parse_ok(build_fixture_font(standard_fixture_spec()));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->units_per_em(), 1000u);
  EXPECT_FALSE(font->charmap_empty());
  EXPECT_TRUE(font->maps(U'A'));
  EXPECT_TRUE(font->maps(U'日'));
  // A code point above U+FFFF can only come through the 32-bit format 12 map, since format 4
  // covers 16-bit codes only.
  EXPECT_TRUE(font->maps(0x20B9F));  // only in the format 12 map
  EXPECT_FALSE(font->maps(U'\n'));
  // An unmapped code point gives glyph 0, the .notdef glyph.
  EXPECT_FALSE(font->maps(0x0416));
  EXPECT_EQ(font->glyph_index(0x0416), 0u);
}

TEST(ParsedFont, AdvancesAreUnscaledDesignWidths) {
  auto font = parse_ok(build_fixture_font(standard_fixture_spec()));
  ASSERT_TRUE(font);
  const auto g = font->glyph_index(U'A');
  // Glyph advances are one em, so the advance equals the pixel size at any size, fractional ones
  // included.
  EXPECT_FLOAT_EQ(font->advance_width(g, 10.0f), 10.0f);
  EXPECT_FLOAT_EQ(font->advance_width(g, 12.3f), 12.3f);
  EXPECT_FLOAT_EQ(font->advance_width(0, 22.0f), 22.0f);  // .notdef is 1 em too
}

TEST(ParsedFont, SquareGlyphsRasteriseOnThePixelGrid) {
  auto font = parse_ok(build_fixture_font(standard_fixture_spec()));
  ASSERT_TRUE(font);
  struct Case {
    float px;
    std::int32_t xmin, ymin;
    std::uint32_t w, h;
  };
  // The square spans x 100..900 and y 0..800 of a 1000-unit em.
  for (const Case c : {Case{10, 1, 0, 8, 8}, Case{20, 2, 0, 16, 16}}) {
    SCOPED_TRACE(c.px);
    const RasterGlyph g = font->rasterize_code_point(U'A', c.px);
    EXPECT_EQ(g.metrics.xmin, c.xmin);
    EXPECT_EQ(g.metrics.ymin, c.ymin);
    EXPECT_EQ(g.metrics.width, c.w);
    EXPECT_EQ(g.metrics.height, c.h);
    EXPECT_FLOAT_EQ(g.metrics.advance_width, c.px);
    ASSERT_EQ(g.coverage.size(), std::size_t{c.w} * c.h);
    for (auto k : g.coverage) ASSERT_EQ(k, 255);
  }
  // .notdef is the smaller square 300..700 x 0..400.
  const RasterGlyph notdef = font->rasterize(0, 10.0f);
  EXPECT_EQ(notdef.metrics.xmin, 3);
  EXPECT_EQ(notdef.metrics.width, 4u);
  EXPECT_EQ(notdef.metrics.height, 4u);
  // A blank has no bitmap but keeps its advance.
  const RasterGlyph blank = font->rasterize_code_point(U' ', 10.0f);
  EXPECT_EQ(blank.metrics.width, 0u);
  EXPECT_TRUE(blank.coverage.empty());
  EXPECT_FLOAT_EQ(blank.metrics.advance_width, 10.0f);
}

TEST(ParsedFont, FractionalSizesGivePartialCoverageAtTheEdges) {
  auto font = parse_ok(build_fixture_font(standard_fixture_spec()));
  ASSERT_TRUE(font);
  const RasterGlyph g = font->rasterize_code_point(U'A', 12.3f);
  // 1.23 .. 11.07 horizontally: columns 1..11, the outer ones partly covered.
  EXPECT_EQ(g.metrics.xmin, 1);
  EXPECT_EQ(g.metrics.width, 11u);
  ASSERT_FALSE(g.coverage.empty());
  // The index of the first pixel in the middle row, which is a partly covered edge column; five
  // columns further in is fully inside.
  const std::size_t mid_row = g.metrics.height / 2 * g.metrics.width;
  EXPECT_GT(g.coverage[mid_row], 0);
  EXPECT_LT(g.coverage[mid_row], 255);
  EXPECT_EQ(g.coverage[mid_row + 5], 255);
}

TEST(ParsedFont, AGlyphSpanningTheCoordinateRangeIsSizedNotRendered) {
  auto font = parse_ok(build_fixture_font(fixtures::oversized_glyph_spec(U"A")));
  ASSERT_TRUE(font);
  for (const float px : {16.0f, 22.0f, 12.3f}) {
    SCOPED_TRACE(px);
    const RasterGlyph g = font->rasterize_code_point(U'A', px);
    // A refused glyph has a zero box but keeps its px advance, and its coverage vector never
    // allocates.
    EXPECT_EQ(g.metrics, (GlyphMetrics{0, 0, 0, 0, px, 0}));  // a blank with its advance
    EXPECT_EQ(g.coverage.capacity(), 0u);
  }
  // The same font's ordinary .notdef still draws: an 8 px square at 16 px.
  const RasterGlyph notdef = font->rasterize(0, 16.0f);
  EXPECT_EQ(notdef.metrics.xmin, 4);
  EXPECT_EQ(notdef.metrics.width, 8u);
  EXPECT_EQ(notdef.metrics.height, 8u);
  EXPECT_EQ(notdef.coverage, std::vector<std::uint8_t>(64, 255));
}

TEST(ParsedFont, TheBitmapBoundLetsLargeGlyphsThrough) {
  struct Case {
    std::int16_t right, top;  // the glyph's box from (0, 0), in 1000ths of an em
    float px;
    std::uint32_t width, height;  // 0 x 0: refused
  };
  // The limits are a side of at most 16 x px + 64 and an area of at most 4,194,304 pixels. At 10
  // px, 22300 units gives 223 px, within 224, while 23000 gives 230 and is refused. At 200 px,
  // 10000 units gives 2000 x 2000 = 4,000,000, which passes; 10300 gives 2060 squared = 4,243,600,
  // which is refused. A 4000 px side exceeds 3264.
  const std::vector<Case> cases = {
      // At 10 px a side may reach 16 x 10 + 64 = 224 pixels.
      {15000, 800, 10, 150, 8},
      {22300, 800, 10, 223, 8},
      {23000, 800, 10, 0, 0},
      {800, 23000, 10, 0, 0},
      {32767, 32767, 10, 0, 0},
      // At 200 px sides may reach 3264, but the whole at most 4,194,304 pixels.
      {10000, 10000, 200, 2000, 2000},
      {10300, 10300, 200, 0, 0},
      {20000, 1000, 200, 0, 0},
      // At 1 px the margin dominates.
      {30000, 1000, 1, 30, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.right << " x " << c.top << " at " << c.px);
    auto spec = spec_for(U"A");
    spec.box_left = 0;
    spec.box_right = c.right;
    spec.box_top = c.top;
    auto font = parse_ok(build_fixture_font(spec));
    ASSERT_TRUE(font);
    const RasterGlyph g = font->rasterize_code_point(U'A', c.px);
    EXPECT_EQ(g.metrics.width, c.width);
    EXPECT_EQ(g.metrics.height, c.height);
    EXPECT_EQ(g.coverage.size(), std::size_t{c.width} * c.height);
    // Refused or not, the advance stays px.
    EXPECT_FLOAT_EQ(g.metrics.advance_width, c.px);
  }
}

TEST(ParsedFont, CollectionsAreOpenedByFaceIndex) {
  const auto ttc =
      build_collection({fixture_font_tables(spec_for(U"A")), fixture_font_tables(spec_for(U"B"))});
  auto face0 = parse_ok(ttc, 0);
  auto face1 = parse_ok(ttc, 1);
  ASSERT_TRUE(face0 && face1);
  EXPECT_TRUE(face0->maps(U'A'));
  EXPECT_FALSE(face0->maps(U'B'));
  EXPECT_TRUE(face1->maps(U'B'));
  EXPECT_FALSE(face1->maps(U'A'));
  // A collection of two faces has no index 2, so parsing it fails with a FontLoad error.
  auto face2 = ParsedFont::parse(ttc, 2);
  ASSERT_FALSE(face2.ok());
  EXPECT_EQ(face2.error().kind, RenderError::Kind::FontLoad);
}

TEST(ParsedFont, RefusesBytesThatAreNoFont) {
  // Empty bytes, a header carrying the WOFF signature and 100 zero bytes are all refused with a
  // non-empty detail.
  for (const fixtures::Bytes& bytes :
       {fixtures::Bytes{}, fixtures::Bytes{'w', 'O', 'F', 'F', 0, 1, 0, 0, 0, 0, 0, 0},
        fixtures::Bytes(100, 0)}) {
    auto r = ParsedFont::parse(bytes, 0);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, RenderError::Kind::FontLoad);
    EXPECT_FALSE(r.error().detail.empty());
  }
}

TEST(ParsedFont, AFaceWithoutCharacterMapMapsNothing) {
  auto spec = standard_fixture_spec();
  // With both character map formats switched off the face has no map, so maps is false even for
  // letters the glyph set holds.
  spec.cmap_format4 = false;
  spec.cmap_format12 = false;
  auto font = parse_ok(build_fixture_font(spec));
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->charmap_empty());
  EXPECT_FALSE(font->maps(U'A'));
}

}  // namespace
}  // namespace quorel
