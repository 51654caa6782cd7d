/*
 * Tests for layout_segments, which turns text segments into positioned glyphs, each with a line
 * index, pen x, baseline, size, colour and ruby flag. Lines break against an optional wrap width.
 * In the fixture font every glyph advances one em, so positions are multiples of the size, and
 * describe writes the expected layouts as short strings.
 */
#include "render/text/text_layout.h"

#include <gtest/gtest.h>

#include "encoding/unicode.h"
#include "fixtures/text/font_builder.h"
#include "render/text/text_test_support.h"

namespace quorel {
namespace {

using testing::fixture_renderer;

// Every character of the fixture font is one em wide: 10 px at size 10.
TextStyle style_of(float size, std::optional<float> wrap = std::nullopt) {
  TextStyle s;
  s.size = size;
  s.wrap_width = wrap;
  return s;
}

// "line:x:char" for each glyph, space separated; x printed as an integer
// when whole.
std::string describe(const LayoutResult& layout) {
  std::string out;
  for (const auto& g : layout.glyphs) {
    if (!out.empty()) out += ' ';
    char x[32];
    // %g prints 10 as "10" and 12.5 as "12.5", which keeps the expected strings short.
    std::snprintf(x, sizeof x, "%g", static_cast<double>(g.x));
    out += std::to_string(g.line) + ":" + x + ":";
    // The code point is written back as UTF-8, so CJK expectations read as text.
    utf8_append(out, g.code_point);
  }
  return out;
}

LayoutResult lay(TextRenderer& r, const std::string& text, const TextStyle& style) {
  const std::vector<TextSegment> segs = {TextSegment(text)};
  return layout_segments(r, segs, style);
}

TEST(Layout, EmptyInputs) {
  TextRenderer r = fixture_renderer();
  // With no segments there are no glyphs, no lines and zero sizes.
  const LayoutResult none = layout_segments(r, {}, style_of(10));
  EXPECT_TRUE(none.glyphs.empty());
  EXPECT_EQ(none.line_count, 0u);
  EXPECT_EQ(none.widest_line, 0.0f);
  EXPECT_EQ(none.total_height, 0.0f);

  const std::vector<TextSegment> segs = {{"AB"}, {""}, {"C"}};
  const LayoutResult flowed = layout_segments(r, segs, style_of(10));
  // The empty middle segment adds no glyph and no break, so C continues on the same line.
  EXPECT_EQ(describe(flowed), "0:0:A 0:10:B 0:20:C");
  EXPECT_EQ(flowed.line_count, 1u);
  EXPECT_EQ(flowed.widest_line, 30.0f);
}

TEST(Layout, LinesAndBaselines) {
  TextRenderer r = fixture_renderer();
  const LayoutResult l = lay(r, "A\n\nB", style_of(10));
  EXPECT_EQ(describe(l), "0:0:A 2:0:B");
  EXPECT_EQ(l.line_count, 3u);
  // The baseline sits 0.85 em below the top of the line: 8.5 at size 10.
  EXPECT_FLOAT_EQ(l.glyphs[0].baseline, 8.5f);
  EXPECT_FLOAT_EQ(l.glyphs[1].baseline, 2 * 10.0f + 8.5f);
  EXPECT_FLOAT_EQ(l.total_height, 30.0f);

  const LayoutResult trailing = lay(r, "AB\n", style_of(10));
  // A trailing line feed opens a second, empty line that adds to the height.
  EXPECT_EQ(trailing.line_count, 2u);
  EXPECT_FLOAT_EQ(trailing.total_height, 20.0f);

  TextStyle tall = style_of(10);
  tall.line_height = 14.0f;
  const LayoutResult pitched = lay(r, "A\nB", tall);
  // line_height sets both the pitch between baselines and the height of each line, so two lines
  // give 2 × 14 = 28.
  EXPECT_FLOAT_EQ(pitched.glyphs[1].baseline, 14.0f + 8.5f);
  EXPECT_FLOAT_EQ(pitched.total_height, 28.0f);
  // A NaN line height falls back to the size, giving one line of height 10.
  tall.line_height = std::nanf("");
  EXPECT_FLOAT_EQ(lay(r, "A", tall).total_height, 10.0f);
}

TEST(Layout, Wrapping) {
  TextRenderer r = fixture_renderer();
  struct Case {
    const char* name;
    std::string text;
    std::optional<float> wrap;
    std::string expected;
  };
  // The expected strings are "line:x:char"; at wrap 30, three 10-wide glyphs fill a line. A word
  // that would pass the wrap width moves whole if it fits on a line alone, and otherwise starts in
  // place and breaks per character. CJK characters break singly, closing punctuation may hang past
  // the width, and an opening bracket moves down with the character after it.
  const std::vector<Case> cases = {
      {"carriage return ignored, tab placed", "a\rb\tc", 100.0f, "0:0:a 0:10:b 0:20:\t 0:30:c"},
      {"no wrap width never breaks", "abcdefghij klm", std::nullopt,
       "0:0:a 0:10:b 0:20:c 0:30:d 0:40:e 0:50:f 0:60:g 0:70:h 0:80:i 0:90:j 0:100:  0:110:k "
       "0:120:l 0:130:m"},
      {"word moves whole to the next line", "abc defg", 50.0f,
       "0:0:a 0:10:b 0:20:c 0:30:  1:0:d 1:10:e 1:20:f 1:30:g"},
      {"word that exactly fits stays", "ab cd", 50.0f, "0:0:a 0:10:b 0:20:  0:30:c 0:40:d"},
      {"long word starts in place and breaks per character", "ab cdefgh", 30.0f,
       "0:0:a 0:10:b 0:20:  0:30:c 1:0:d 1:10:e 1:20:f 2:0:g 2:10:h"},
      {"overflowing spaces are dropped", "abc   d", 30.0f, "0:0:a 0:10:b 0:20:c 1:0:d"},
      {"space after a line feed is placed", "ab\n c", 30.0f, "0:0:a 0:10:b 1:0:  1:10:c"},
      {"first glyph of a line always placed", "abcd", 5.0f, "0:0:a 1:0:b 2:0:c 3:0:d"},
      {"CJK characters wrap singly", "あいうえお", 30.0f, "0:0:あ 0:10:い 0:20:う 1:0:え 1:10:お"},
      {"closing punctuation hangs", "あいう。え", 30.0f, "0:0:あ 0:10:い 0:20:う 0:30:。 1:0:え"},
      {"closing bracket hangs", "あいう」", 30.0f, "0:0:あ 0:10:い 0:20:う 0:30:」"},
      {"opening bracket moves down with its follower", "あい「う」", 30.0f,
       "0:0:あ 0:10:い 1:0:「 1:10:う 1:20:」"},
      {"opening bracket at the end of the text stays", "あい「", 30.0f, "0:0:あ 0:10:い 0:20:「"},
      {"opening bracket before a line feed stays", "あい「\nう", 30.0f,
       "0:0:あ 0:10:い 0:20:「 1:0:う"},
      {"word after CJK", "あいabcd", 40.0f, "0:0:あ 0:10:い 1:0:a 1:10:b 1:20:c 1:30:d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(lay(r, c.text, style_of(10, c.wrap))), c.expected);
  }
}

TEST(Layout, WidestLineCountsTrailingSpaceAndHangingPunctuation) {
  TextRenderer r = fixture_renderer();
  // The trailing space of "abc " counts toward the widest line (40), and so does the hanging full
  // stop after three CJK characters (also 40).
  EXPECT_FLOAT_EQ(lay(r, "abc defg", style_of(10, 50.0f)).widest_line, 40.0f);
  EXPECT_FLOAT_EQ(lay(r, "あいう。え", style_of(10, 30.0f)).widest_line, 40.0f);
}

TEST(Layout, LetterSpacing) {
  TextRenderer r = fixture_renderer();
  TextStyle s = style_of(10, 40.0f);
  s.letter_spacing = 2.0f;
  // Spacing counts in word widths: "ab" + "cd" = 24 each.
  EXPECT_EQ(describe(lay(r, "ab cd", s)), "0:0:a 0:12:b 0:24:  1:0:c 1:12:d");
  // Not in the single-character overflow test: 36 + 10 does not pass 46.
  TextStyle s46 = s;
  s46.wrap_width = 46.0f;
  EXPECT_EQ(describe(lay(r, "あいうえ", s46)), "0:0:あ 0:12:い 0:24:う 0:36:え");
  // But in the bracket test: 24 + 10 + 2 + 10 > 40 moves the bracket.
  EXPECT_EQ(describe(lay(r, "あい「う", s)), "0:0:あ 0:12:い 1:0:「 1:12:う");
}

TEST(Layout, SegmentOverrides) {
  TextRenderer r = fixture_renderer();
  const Rgba red = {255, 0, 0, 255};
  // B overrides the size and colour, and C asks for size 0.
  const std::vector<TextSegment> segs = {{"A"}, {"B", std::nullopt, 20.0f, red}, {"C", {}, 0.0f}};
  const LayoutResult l = layout_segments(r, segs, style_of(10));
  // B advances 20 at size 20, so C starts at 30.
  EXPECT_EQ(describe(l), "0:0:A 0:10:B 0:30:C");
  EXPECT_FLOAT_EQ(l.glyphs[1].size, 20.0f);
  EXPECT_EQ(l.glyphs[1].colour, red);
  EXPECT_EQ(l.glyphs[0].colour, (Rgba{255, 255, 255, 255}));
  EXPECT_FLOAT_EQ(l.glyphs[1].baseline, 8.5f);  // the style's size sets baselines
  EXPECT_FLOAT_EQ(l.glyphs[2].size, 1.0f);      // sizes are at least 1
}

TEST(Layout, RubyIsCentredAboveItsBase) {
  TextRenderer r = fixture_renderer();
  TextStyle s = style_of(10);
  s.ruby_scale = 0.5f;
  s.ruby_gap = 2.0f;
  const std::vector<TextSegment> segs = {{"漢字", std::string("かんじ")}};
  const LayoutResult l = layout_segments(r, segs, s);
  // Ruby size max(5, 6) = 6: three ruby glyphs 18 wide over a 20-wide base.
  EXPECT_EQ(describe(l), "0:0:漢 0:10:字 0:1:か 0:7:ん 0:13:じ");
  // The allowance above each line is ruby_scale × size + ruby_gap, which is 7 here; it comes from
  // the style's size, not the ruby size.
  const float ruby_extra = 0.5f * 10 + 2;
  EXPECT_FLOAT_EQ(l.glyphs[0].baseline, ruby_extra + 8.5f);
  // The ruby baseline sits 8.5 above the base baseline, at the top of the base, with the gap above
  // that.
  EXPECT_FLOAT_EQ(l.glyphs[2].baseline, ruby_extra + 8.5f - 8.5f - 2.0f);
  EXPECT_FLOAT_EQ(l.glyphs[2].size, 6.0f);
  EXPECT_EQ(l.glyphs[2].ruby, 1);
  EXPECT_EQ(l.glyphs[0].ruby, 0);
  EXPECT_FLOAT_EQ(l.total_height, 10 + ruby_extra);
  EXPECT_FLOAT_EQ(l.widest_line, 20.0f);

  // A ruby wider than its base overhangs on both sides.
  const std::vector<TextSegment> wide = {{"A"}, {"字", std::string("かんじ")}};
  const LayoutResult o = layout_segments(r, wide, s);
  // The 18-wide ruby centred over 字 at 10..20 starts at 15 − 9 = 6, reaching into A's column; the
  // widest line counts the overhang, 6 + 18 = 24.
  EXPECT_EQ(describe(o), "0:0:A 0:10:字 0:6:か 0:12:ん 0:18:じ");
  EXPECT_FLOAT_EQ(o.widest_line, 24.0f);
}

TEST(Layout, RubyRunsMoveWholeAndAreNeverSplit) {
  TextRenderer r = fixture_renderer();
  TextStyle s = style_of(10, 30.0f);
  s.ruby_scale = 0.5f;
  const std::vector<TextSegment> moved = {{"あい"}, {"漢字", std::string("かん")}};
  // あい fill 20 of the 30 and the 20-wide run would pass the width, so both base glyphs move
  // together, and the 12-wide ruby centres at 4.
  EXPECT_EQ(describe(layout_segments(r, moved, s)), "0:0:あ 0:10:い 1:0:漢 1:10:字 1:4:か 1:10:ん");
  const std::vector<TextSegment> too_wide = {{"漢字漢字", std::string("か")}};
  // A run 40 wide on a 30-wide line stays on one line, and its 6-wide ruby centres at 17.
  EXPECT_EQ(describe(layout_segments(r, too_wide, s)), "0:0:漢 0:10:字 0:20:漢 0:30:字 0:17:か");
  // With a line feed the ruby is ignored, but the ruby allowance still applies.
  const std::vector<TextSegment> plain = {{"漢\n字", std::string("かん")}};
  const LayoutResult p = layout_segments(r, plain, s);
  EXPECT_EQ(describe(p), "0:0:漢 1:0:字");
  // The allowance uses the default gap of 2, because only ruby_scale is set.
  EXPECT_FLOAT_EQ(p.glyphs[0].baseline, 0.5f * 10 + 2 + 8.5f);
  // An empty ruby counts as none.
  const std::vector<TextSegment> empty_ruby = {{"漢", std::string()}};
  EXPECT_FLOAT_EQ(layout_segments(r, empty_ruby, s).glyphs[0].baseline, 8.5f);
}

TEST(Layout, InvalidUtf8BecomesReplacementCharacters) {
  TextRenderer r = fixture_renderer();
  // The literal is split because a hex escape would otherwise also take the following b as a hex
  // digit.
  const LayoutResult l = lay(r,
                             "a\xFF"
                             "b\xE3\x81",
                             style_of(10));
  ASSERT_EQ(l.glyphs.size(), 4u);
  // Each bad sequence, the lone 0xFF and the cut-off three-byte sequence, becomes one U+FFFD.
  EXPECT_EQ(l.glyphs[1].code_point, 0xFFFDu);
  EXPECT_EQ(l.glyphs[3].code_point, 0xFFFDu);
}

}  // namespace
}  // namespace quorel
