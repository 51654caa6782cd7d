#include "render/text/shaping.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "encoding/unicode.h"
#include "fixtures/text/font_builder.h"
#include "fixtures/text/system_fonts.h"
#include "platform/font_places.h"
#include "render/text/font_cache.h"
#include "render/text/line_wrap.h"
#include "render/text/u8_text.h"

namespace quorel {
namespace {

using fixtures::build_fixture_font;
using fixtures::standard_fixture_spec;

using testing::u8;

// Glyph ids of the standard fixture follow its code points in order.
std::uint16_t fixture_glyph(char32_t c) { return static_cast<std::uint16_t>(c - 0x20 + 1); }

TEST(ShapeRun, GlyphsAdvancesAndDirection) {
  const auto font = build_fixture_font(standard_fixture_spec());
  const auto ltr = shape_run(font, 0, "abc", 20.0f, false);
  ASSERT_TRUE(ltr.has_value());
  ASSERT_EQ(ltr->glyphs.size(), 3u);
  EXPECT_EQ(ltr->glyphs[0], (ShapedGlyph{20.0f, 0.0f, 0.0f, fixture_glyph(U'a')}));
  EXPECT_EQ(ltr->glyphs[2].glyph, fixture_glyph(U'c'));
  EXPECT_FLOAT_EQ(ltr->advance, 60.0f);

  // Right to left: HarfBuzz gives the glyphs in visual order.
  const auto rtl = shape_run(font, 0, "abc", 10.0f, true);
  ASSERT_TRUE(rtl.has_value());
  ASSERT_EQ(rtl->glyphs.size(), 3u);
  EXPECT_EQ(rtl->glyphs[0].glyph, fixture_glyph(U'c'));
  EXPECT_EQ(rtl->glyphs[2].glyph, fixture_glyph(U'a'));
  EXPECT_FLOAT_EQ(rtl->advance, 30.0f);

  // An unmapped character shapes to glyph 0 with the .notdef advance.
  const auto notdef = shape_run(font, 0, u8(U"\u0416"), 20.0f, false);
  ASSERT_TRUE(notdef.has_value());
  ASSERT_EQ(notdef->glyphs.size(), 1u);
  EXPECT_EQ(notdef->glyphs[0].glyph, 0);
}

TEST(ShapeRun, UnitsScaleToAnySize) {
  auto spec = standard_fixture_spec();
  spec.units_per_em = 2048;
  for (auto& g : spec.glyphs) g.advance = 1229;
  const auto font = build_fixture_font(spec);
  const auto units = shape_run_units(font, 0, "ab", false);
  ASSERT_TRUE(units.has_value());
  EXPECT_EQ(units->scale, 2048);
  for (float size : {13.0f, 20.0f, 72.0f}) {
    const auto direct = shape_run(font, 0, "ab", size, false);
    ASSERT_TRUE(direct.has_value());
    const ShapedRun scaled = scale_shaped_run(*units, size);
    EXPECT_EQ(scaled.glyphs, direct->glyphs);
    EXPECT_EQ(scaled.advance, direct->advance);
    EXPECT_FLOAT_EQ(direct->advance, 2.0f * 1229.0f * size / 2048.0f);
  }
}

TEST(ShapeRun, FailsWithoutFontBytes) {
  EXPECT_FALSE(shape_run({}, 0, "abc", 20.0f, false).has_value());
  const auto font = build_fixture_font(standard_fixture_spec());
  EXPECT_FALSE(shape_run(font, -1, "abc", 20.0f, false).has_value());
}

TEST(TextWidth, ShapedAndEstimated) {
  fixtures::TempDir dir;
  fixtures::write_file(dir / "latin.ttf", build_fixture_font(standard_fixture_spec()));
  TextContext context;
  context.translation_font_path = dir / "latin.ttf";
  EXPECT_EQ(shaped_width("abc", 20, false, context), 60);
  EXPECT_EQ(shaped_width("a\u200Bb", 15, false, context), 30);  // invisible characters go first
  EXPECT_EQ(shaped_width(u8(U"\u200B\u200B"), 20, false, context), 0);
  EXPECT_EQ(shaped_width("ab", 0, false, context), 2);  // size 0 counts as 1
  EXPECT_EQ(text_width("abc", 20, false, context), 60);

  // No font at all: shaping is impossible and the width is estimated.
  const TextContext none;
  EXPECT_FALSE(shaped_width("abc", 20, false, none).has_value());
  EXPECT_EQ(text_width(u8(U"a\u3042 \u3002"), 20, false, none), 51);  // 11.6 + 20 + 7 + 11.6
  EXPECT_EQ(text_width(u8(U"\u0301\u200D\u00AD"), 20, false, none), 0);
  EXPECT_EQ(text_width(u8(U"\uAC00\uFF21"), 0, false, none), 2);

  ShapeMemo memo;
  EXPECT_EQ(shaped_width("abc", 20, false, context, &memo), 60);
  EXPECT_EQ(shaped_width("abc", 13, false, context, &memo), 39);
  EXPECT_EQ(text_width("abc", 20, false, none, &memo), 35);  // another context starts over
}

// Shaped text finds its last-resort fonts only through the places the
// context was handed: here a list of one file and no system folder at all.
TEST(TextWidth, SystemFontsComeFromTheContextsPlaces) {
  fixtures::TempDir dir;
  // "roboto" in the name makes it a final font for Latin text.
  const std::filesystem::path roboto = dir / "Roboto-Regular.ttf";
  fixtures::write_file(roboto, build_fixture_font(standard_fixture_spec()));
  TextContext context;
  context.font_places = std::make_shared<ListedFontPlaces>(
      SystemFontFiles{}, std::vector<std::filesystem::path>{}, SystemFonts{{}, {roboto}});
  EXPECT_EQ(shaped_width("abc", 20, false, context), 60);
  EXPECT_EQ(text_width("abc def", 10, false, context), 70);

  // The layout is the one the same file gives when named directly.
  TextContext named;
  named.fallback_font_files = {roboto};
  ShapeMemo through_places;
  ShapeMemo direct;
  const std::string body = "abc def ghi jkl mno pqr stu vwx yz";
  for (const std::int32_t width : {30, 75, 120, 400}) {
    SCOPED_TRACE(width);
    EXPECT_EQ(wrap_lines(body, 10, width, false, context, through_places),
              wrap_lines(body, 10, width, false, named, direct));
  }
  EXPECT_GT(wrap_lines(body, 10, 75, false, context, through_places).size(), 3u);

  // Without places nothing maps the text: no shaping, only the estimate.
  context.font_places.reset();
  EXPECT_FALSE(shaped_width("abc", 20, false, context).has_value());
}

// A line breaker measures growing candidates of a line as prefixes of one
// shaped stretch: every prefix at every character boundary must measure what
// shaping it alone gives, through kerning, ligatures, font changes, marks,
// leading punctuation and right-to-left text (where the memo shapes alone).
TEST(ShapeMemo, PrefixWidthsAreTheWidthsOfThePrefixesShapedAlone) {
  const std::filesystem::path noto = "/usr/share/fonts/truetype/noto";
  TextContext context;
  for (const char* name :
       {"NotoSans-Regular.ttf", "NotoNaskhArabic-Regular.ttf", "NotoSansHebrew-Regular.ttf"}) {
    if (std::filesystem::exists(noto / name)) context.fallback_font_files.push_back(noto / name);
  }
  if (const auto cjk = fixtures::installed_cjk_font()) context.fallback_font_files.push_back(*cjk);
  fixtures::TempDir dir;
  if (context.fallback_font_files.empty()) {
    fixtures::write_file(dir / "fixture.ttf", build_fixture_font(standard_fixture_spec()));
    context.fallback_font_files.push_back(dir / "fixture.ttf");
  }
  const std::u32string texts[] = {
      U"「きょうはいい天気ですね。」あのひとはそういって、日本語のほんをよみました。",
      U"AVATAR WAVE To Tokyo, Yes! office affine fluffy AV.",
      U"Hello 世界 and 日本語 text, then more Latin.",
      U"café naïve résumé",
      U"「「…」」12:00 午後 ...あいう",
      U"مرحبا بالعالم and back",
      U"Mixed שלום עולם text",
      U"　　indented「quote」end",
  };
  ShapeMemo memo;
  for (const std::u32string& text : texts) {
    const std::string t = u8(text);
    for (const std::uint32_t size : {13u, 22u, 37u}) {
      std::size_t at = 0;
      while (true) {
        ShapeMemo alone;
        SCOPED_TRACE(::testing::Message() << t << " size " << size << " prefix " << at);
        ASSERT_EQ(memo.prefix_width(t, at, size, false, context),
                  alone.width(std::string_view(t).substr(0, at), size, false, context));
        if (at == t.size()) break;
        (void)utf8_next(t, at);
      }
    }
  }
}

}  // namespace
}  // namespace quorel
