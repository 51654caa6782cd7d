/*
 * Checks wrap_lines and wrap_lines_limited against fixed expectations: a table of short texts with
 * the lines expected at size 20, a fontless estimate, and two consistency checks. One check is
 * that a ShapeMemo reused across sizes gives the same lines as a wrap without one; the other is
 * that the limited wrap returns exactly the first k lines of the full wrap.
 */
#include "render/text/line_wrap.h"

#include <gtest/gtest.h>

#include "render/text/shaped_test_fonts.h"
#include "render/text/shaping.h"

namespace quorel {
namespace {

using testing::ShapedFonts;
using testing::u8;

TEST(WrapLines, Table) {
  ShapedFonts fonts;
  // Each case wraps text at size 20 within its limit and lists every expected line, including
  // empty ones for blank paragraphs.
  struct Case {
    const char* name;
    std::u32string text;
    std::int32_t wrap;
    std::vector<std::u32string> lines;
  };
  // Every fixture glyph is 20 px wide at size 20.
  const Case cases[] = {
      {"empty text", U"", 100, {U""}},
      {"lone line feed", U"\n", 100, {U"", U""}},
      {"letter and line feed", U"a\n", 100, {U"a", U""}},
      {"CR LF pairs", U"a\r\n\r\nb", 100, {U"a", U"", U"b"}},
      {"blank paragraph", U"a\n \u3000\nb", 100, {U"a", U"", U"b"}},
      {"leading spaces dropped", U"   ab cd", 200, {U"ab cd"}},
      {"trailing spaces do not count", U"abcde   ", 100, {U"abcde"}},
      {"word moves to the next line", U"abc defg", 100, {U"abc", U"defg"}},
      {"spaces at a break are dropped", U"abc    defg", 100, {U"abc", U"defg"}},
      {"bracketed kana moves as a whole", U"あいうえ「お」", 100, {U"あいうえ", U"「お」"}},
      {"full stop never starts a line", U"あいうえお。", 100, {U"あいうえ", U"お。"}},
      {"opening bracket never ends a line", U"あいうえ「おか", 100, {U"あいうえ", U"「おか"}},
      {"break after a hyphen", U"well-known", 100, {U"well-", U"known"}},
      {"break after each slash", U"a/b/c", 40, {U"a/", U"b/", U"c"}},
      {"long word cut between clusters", U"abcde\u0301fg", 100, {U"abcde\u0301", U"fg"}},
      {"limit never below the size", U"ab", 0, {U"a", U"b"}},
      {"zero-width space ends a token", U"abc\u200Bdef", 100, {U"abc", U"def"}},
      {"CR inside a paragraph is dropped", U"ab\rcd", 100, {U"abcd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected;
    for (const auto& l : c.lines) expected.push_back(u8(l));
    // At 20 px per glyph a 100 px line holds five glyphs: "abc defg" measures 160 px, so "defg"
    // moves down, and in "あいうえお。" the full stop clings to お, so the break comes before お.
    EXPECT_EQ(wrap_lines(u8(c.text), 20, c.wrap, false, fonts.context), expected);
  }
}

TEST(WrapLines, EstimatesWithoutFonts) {
  // Without a font, kana count one size each: four per 80 px line.
  const TextContext none;
  EXPECT_EQ(wrap_lines(u8(U"あいうえおかきく"), 20, 80, false, none),
            (std::vector<std::string>{u8(U"あいうえ"), u8(U"おかきく")}));
}

TEST(WrapLines, MemoGivesTheSameLines) {
  ShapedFonts fonts;
  const std::string text = u8(U"あいうえお、かきくけこ。「さしすせそ」 abc def-ghi/jk");
  ShapeMemo memo;
  // Sizes 40, 37, … down to 10 share one memo, so nothing cached at one size may change the lines
  // at the next.
  for (std::uint32_t size = 40; size >= 10; size -= 3) {
    SCOPED_TRACE(size);
    EXPECT_EQ(wrap_lines(text, size, 150, false, fonts.context, memo),
              wrap_lines(text, size, 150, false, fonts.context));
  }
}

TEST(WrapLines, LimitedWrapGivesTheFirstLines) {
  ShapedFonts fonts;
  const std::string text = u8(U"あいうえお、かきくけこ。\nabc def\n\nghi-jklmnopqrstu");
  const auto all = wrap_lines(text, 20, 100, false, fonts.context);
  ASSERT_GT(all.size(), 5u);
  // k runs one past the line count, so a limit above the total must still give all lines.
  for (std::size_t k = 1; k <= all.size() + 1; ++k) {
    SCOPED_TRACE(k);
    ShapeMemo memo;
    const auto first = wrap_lines_limited(text, 20, 100, false, fonts.context, memo, k);
    EXPECT_EQ(first, std::vector<std::string>(all.begin(), all.begin() + std::min(k, all.size())));
  }
}

}  // namespace
}  // namespace quorel
