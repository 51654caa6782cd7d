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
  EXPECT_TRUE(font->maps(0x20B9F));  // only in the format 12 map
  EXPECT_FALSE(font->maps(U'\n'));
  EXPECT_FALSE(font->maps(0x0416));
  EXPECT_EQ(font->glyph_index(0x0416), 0u);
}

TEST(ParsedFont, AdvancesAreUnscaledDesignWidths) {
  auto font = parse_ok(build_fixture_font(standard_fixture_spec()));
  ASSERT_TRUE(font);
  const auto g = font->glyph_index(U'A');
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
  const std::size_t mid_row = g.metrics.height / 2 * g.metrics.width;
  EXPECT_GT(g.coverage[mid_row], 0);
  EXPECT_LT(g.coverage[mid_row], 255);
  EXPECT_EQ(g.coverage[mid_row + 5], 255);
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
  auto face2 = ParsedFont::parse(ttc, 2);
  ASSERT_FALSE(face2.ok());
  EXPECT_EQ(face2.error().kind, RenderError::Kind::FontLoad);
}

TEST(ParsedFont, RefusesBytesThatAreNoFont) {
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
  spec.cmap_format4 = false;
  spec.cmap_format12 = false;
  auto font = parse_ok(build_fixture_font(spec));
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->charmap_empty());
  EXPECT_FALSE(font->maps(U'A'));
}

}  // namespace
}  // namespace quorel
