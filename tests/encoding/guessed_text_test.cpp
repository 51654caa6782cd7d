#include <gtest/gtest.h>

#include "encoding/encoding.h"
#include "encoding/encoding_test_util.h"

namespace quorel {
namespace {

using test::hex;
using test::legacy_encode;

Bytes raw(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(DecodeGuessedText, Table) {
  struct Case {
    const char* name;
    Bytes in;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"empty", {}, ""},
      {"ascii", raw("abc"), "abc"},
      {"ascii control", raw("a\tb\x7F"), "a\tb\x7F"},
      // Step 2: UTF-8 with a recognised script, mark kept.
      {"utf-8 japanese", raw("\u753B\u50CF.akb"), "\u753B\u50CF.akb"},
      {"utf-8 korean", raw("\uD55C\uAD6D"), "\uD55C\uAD6D"},
      {"utf-8 russian", raw("\u0414\u0430"), "\u0414\u0430"},
      {"utf-8 with mark", raw("\uFEFF\u3042"), "\uFEFF\u3042"},
      // Step 3: Shift_JIS.
      {"sjis kana", hex("82 A0 82 A2 2E 6D 65 73"), "\u3042\u3044.mes"},
      {"sjis kanji only", legacy_encode(Codec::ShiftJis, "\u753B\u50CF"), "\u753B\u50CF"},
      {"accented utf-8 read as half-width", raw("caf\u00E9"), "caf\uFF83\uFF69"},
      {"mark alone", hex("EF BB BF"), ""},
      {"utf-16le behind mark", hex("FF FE 41 00 42 30"), "A\u3042"},
      {"utf-16be behind mark", hex("FE FF 00 41"), "A"},
      // Step 4: two accented letters fail the half-width test.
      {"utf-8 latin", raw("\u00E9t\u00E9"), "\u00E9t\u00E9"},
      {"utf-8 latin run", raw("\u00E9\u00E9"), "\u00E9\u00E9"},
      // 7.1: windows-1251 letters, mostly lower case.
      {"windows-1251", hex("EF F0 E8 E2 E5 F2"), "\u043F\u0440\u0438\u0432\u0435\u0442"},
      // 7.2: EUC-KR.
      {"euc-kr", legacy_encode(Codec::EucKr, "\uD55C\uAD6D\uC5B4"), "\uD55C\uAD6D\uC5B4"},
      // 7.3: a lone 0xE0..0xFF byte.
      {"lone high byte", hex("61 FF 62"),
       "a\u044F"
       "b"},
      // 7.4: Shift_JIS with its replacement characters.
      {"sjis with errors", hex("82 A0 80 A0"), "\u3042\u0080\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_guessed_text(c.in), c.expected);
  }
}

TEST(DecodeGuessedText, HalfWidthKatakanaLimitsAndLaterSteps) {
  // Inputs without kana whose Shift_JIS decode is error-free (B1..B5 are
  // half-width katakana) and, where that decode is refused, whose EUC-KR
  // decode holds Hangul: the result shows which step took them.
  struct Case {
    const char* bytes;
    Codec winner;
  };
  const std::vector<Case> cases = {
      {"B1 B2 41 B3", Codec::ShiftJis},        // two in a row, three in all
      {"B1 41 B2 41 B3 41", Codec::ShiftJis},  // three in all
      {"88 9F B1 41 B2", Codec::ShiftJis},
      {"B1 B2 B3 B4", Codec::EucKr},     // three in a row
      {"B1 B2 41 B3 B4", Codec::EucKr},  // four in all, never three together
      // Shift_JIS errors, under 80 % windows-1251 letters, clean Hangul.
      {"EB E0 B0 A1", Codec::EucKr},
      // 80 % letters, mostly upper case, even runs: EUC-KR.
      {"C0 C1 C2 C3 EB E0", Codec::EucKr},
      // 80 % letters, half of them lower case: windows-1251.
      {"EB E0 B8 B8", Codec::Windows1251},
      // 80 % letters in an odd run: windows-1251.
      {"C0 C1 C2 C3 EB", Codec::Windows1251},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Bytes in = hex(c.bytes);
    const Decoded expected = whatwg_decode(c.winner, in);
    ASSERT_FALSE(expected.had_errors);
    EXPECT_EQ(decode_guessed_text(in), expected.text);
  }
  EXPECT_EQ(decode_guessed_text(hex("EB E0 B8 B8")), "\u043B\u0430\u0451\u0451");
  EXPECT_EQ(decode_guessed_text(hex("B1 B2 B3 B4")), "\uAD49\uB0AB");
}

}  // namespace
}  // namespace quorel
