#include "render/text/bidi.h"

#include <gtest/gtest.h>

#include "encoding/unicode.h"
#include "render/text/u8_text.h"

namespace quorel {
namespace {

using testing::u8;

TEST(BidiClasses, CharacterTable) {
  struct Case {
    char32_t c;
    bool rtl;
    bool ltr;
    bool mark;
  };
  const Case cases[] = {
      {U'A', false, true, false},    {U'1', false, false, false},   {U' ', false, false, false},
      {0x05D0, true, false, false},                                  // alef (Hebrew)
      {0x0627, true, false, false},  {0x064E, false, false, true},   // fatha
      {0x0660, false, false, false}, {0x060C, false, false, false},  // Arabic comma
      {0x066B, false, false, false}, {0x200F, false, false, false},  // RLM
      {0xFB1D, true, false, false},  {0xFEFC, true, false, false},  {0xFEFF, false, false, false},
      {0x3042, false, true, false},  // hiragana
      {0x0301, false, false, true},  {0x00E9, false, true, false},  {0x0E31, false, false, true},
      {0xFF21, false, true, false},  {0x20D0, false, false, true},  {0x0600, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(is_rtl(c.c), c.rtl);
    EXPECT_EQ(is_strong_ltr(c.c), c.ltr);
    EXPECT_EQ(is_combining_mark(c.c), c.mark);
  }
}

TEST(BidiParagraph, FirstStrongCharacterDecides) {
  struct Case {
    std::u32string text;
    bool rtl;
  };
  const Case cases[] = {
      {U"", false},
      {U"hello", false},
      {U"\u05D0bc", true},
      {U"abc \u05D0", false},
      {U"123 \u05D0", true},
      // Kana and kanji are passed over: Arabic quoted in Japanese counts.
      {U"日本語「\u0627\u0644」", true},
      {U"日本 abc \u0627", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text));
    EXPECT_EQ(paragraph_is_rtl(u8(c.text)), c.rtl);
  }
}

TEST(BidiParagraph, RtlLanguageCodes) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"ar-EG", true}, {" fa_IR ", true}, {"IW", true},     {"he", true}, {"yi", true},
      {"ara", false},  {"arabic", false}, {"ja", false},    {"", false},  {std::nullopt, false},
      {"ur-PK", true}, {"ps", true},      {"en-ar", false},
  };
  for (const auto& [code, rtl] : cases) {
    SCOPED_TRACE(code.value_or("<none>"));
    EXPECT_EQ(is_rtl_language(code), rtl);
  }
}

TEST(BidiStrip, RemovesInvisibleFormatsButKeepsJoiners) {
  EXPECT_EQ(strip_invisible(u8(U"a\u00ADb\u200Bc\u200Ed\u200Fe\u202Af\u2066g\uFEFFh\u061Ci")),
            "abcdefghi");
  EXPECT_EQ(strip_invisible(u8(U"\u0628\u200C\u0628\u200D")), u8(U"\u0628\u200C\u0628\u200D"));
  EXPECT_EQ(strip_invisible(""), "");
}

TEST(BidiLevels, NeutralsAndDigits) {
  struct Case {
    std::u32string text;
    bool rtl;
    std::vector<std::uint8_t> levels;
  };
  const Case cases[] = {
      {U"", false, {}},
      {U"ab \u05D0\u05D1", false, {0, 0, 0, 1, 1}},
      // Between an Arabic letter and a digit a neutral takes the paragraph's direction.
      {U"\u0627 1", false, {1, 0, 0}},
      {U"\u0627 1", true, {1, 1, 2}},
      // The end of the text counts as the paragraph direction.
      {U"ab ", true, {2, 2, 1}},
      {U"\u05D0 ", false, {1, 0}},
      // A mark follows its base, also a Latin base inside a Hebrew word.
      {U"\u05D0a\u0301\u05D1", true, {1, 2, 2, 1}},
      // A mark at the start stays neutral.
      {U"\u0301\u05D0", false, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text));
    EXPECT_EQ(bidi_levels(c.text, c.rtl), c.levels);
  }
}

TEST(BidiRuns, VisualOrderOfRuns) {
  struct Case {
    std::u32string text;
    bool rtl;
    std::vector<BidiRun> runs;
  };
  const Case cases[] = {
      {U"", false, {}},
      {U"plain text", false, {{"plain text", 0, 10, false}}},
      {U"abc\u05D0\u05D1\u05D2",
       false,
       {{"abc", 0, 3, false}, {u8(U"\u05D0\u05D1\u05D2"), 3, 3, true}}},
      {U"abc\u05D0\u05D1\u05D2",
       true,
       {{u8(U"\u05D0\u05D1\u05D2"), 3, 3, true}, {"abc", 0, 3, false}}},
      // Latin words in a right-to-left paragraph stay one run; a trailing
      // space becomes a run of its own, placed first.
      {U"one two ", true, {{" ", 7, 1, true}, {"one two", 0, 7, false}}},
      {U"\u05D0 abc \u05D1",
       true,
       {{u8(U" \u05D1"), 5, 2, true}, {"abc", 2, 3, false}, {u8(U"\u05D0 "), 0, 2, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text));
    EXPECT_EQ(bidi_runs(u8(c.text), c.rtl), c.runs);
  }
}

TEST(BidiVisualOrder, ReordersMirrorsAndKeepsMarks) {
  struct Case {
    std::u32string text;
    bool rtl;
    std::u32string visual;
  };
  const Case cases[] = {
      // Left-to-right text is only stripped.
      {U"a\u200Bb(c)", false, U"ab(c)"},
      {U"\u05D0\u05D1\u05D2", false, U"\u05D2\u05D1\u05D0"},
      {U"abc \u05D0\u05D1", false, U"abc \u05D1\u05D0"},
      // Brackets inside a right-to-left run are mirrored; U+3010 never is.
      {U"\u05D0(\u05D1)", true, U"(\u05D1)\u05D0"},
      {U"\u05D0\u3010\u05D1\u3011", true, U"\u3011\u05D1\u3010\u05D0"},
      // A combining mark stays after its base character.
      {U"\u05D0\u05B8\u05D1", true, U"\u05D1\u05D0\u05B8"},
      {U"\u05D0a\u0301b", true, U"a\u0301b\u05D0"},
      // Digits keep their left-to-right order inside a right-to-left paragraph.
      {U"\u05D0 12", true, U"12 \u05D0"},
      // Arabic letters arrive in presentation forms: beh beh = initial, final.
      {U"\u0628\u0628", true, U"\uFE90\uFE91"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text));
    EXPECT_EQ(visual_order(u8(c.text), c.rtl), u8(c.visual));
  }
}

}  // namespace
}  // namespace quorel
