/*
 * Tests the TextEncoding layer: the names of its six variants, the byte width of the character at
 * an offset, decoding with and without byte-order-mark sniffing, parsing of user-written encoding
 * names, and expand_kana_codes. Each test is a table of rows, and SCOPED_TRACE names the row that
 * fails.
 */
#include <gtest/gtest.h>

#include "encoding/encoding.h"
#include "encoding/encoding_test_util.h"

namespace quorel {
namespace {

using test::hex;

TEST(TextEncodingName, VariantNamesRoundTrip) {
  const TextEncoding all[] = {TextEncoding::ShiftJis, TextEncoding::Gbk,   TextEncoding::Utf8,
                              TextEncoding::Big5,     TextEncoding::EucKr, TextEncoding::Cp1251};
  const char* names[] = {"ShiftJis", "Gbk", "Utf8", "Big5", "EucKr", "Cp1251"};
  for (int i = 0; i < 6; ++i) {
    // The variants must keep the values 0..5 in this order, so reordering the enum fails here.
    EXPECT_EQ(static_cast<int>(all[i]), i);
    EXPECT_EQ(text_encoding_name(all[i]), names[i]);
    EXPECT_EQ(text_encoding_from_name(names[i]), all[i]);
  }
  // Lookup by variant name is exact: a lower-case spelling and the empty string are refused,
  // unlike parse_encoding_name below.
  EXPECT_EQ(text_encoding_from_name("shiftjis"), std::nullopt);
  EXPECT_EQ(text_encoding_from_name(""), std::nullopt);
}

// For UTF-8 the second value is false only for ASCII, C3 A9 and the half-width EF BD B1. It is
// true for the kana, the Hangul jamo, the emoji, U+FFFD and the malformed 80 and C0 80, and a
// cut-off E3 81 still spans two bytes.
TEST(CharWidthAt, Table) {
  struct Case {
    TextEncoding enc;
    const char* bytes;
    std::size_t index;
    CharWidth expected;
  };
  // Shift_JIS 82 A0 is one two-byte character, but a lone 82, or F0 40, counts as one byte. GBK 81
  // 30 81 30 is one four-byte character, while 81 30 41 30 or a cut-off 81 30 81 drops to one
  // byte; a C4 lead takes trails 40 and E3 but not 3F, 7F or FF. An index at or past the end gives
  // {0, false}.
  const std::vector<Case> cases = {
      {TextEncoding::ShiftJis, "82 A0", 0, {2, true}},
      {TextEncoding::ShiftJis, "82", 0, {1, false}},
      {TextEncoding::ShiftJis, "F0 40", 0, {1, false}},
      {TextEncoding::ShiftJis, "E0 40", 0, {2, true}},
      {TextEncoding::ShiftJis, "B1 41", 0, {1, false}},
      {TextEncoding::ShiftJis, "41 82 A0", 1, {2, true}},
      {TextEncoding::ShiftJis, "41", 1, {0, false}},
      {TextEncoding::ShiftJis, "41", 5, {0, false}},
      {TextEncoding::ShiftJis, "", 0, {0, false}},
      {TextEncoding::Gbk, "81 30 81 30", 0, {4, true}},
      {TextEncoding::Gbk, "81 30 41 30", 0, {1, false}},
      {TextEncoding::Gbk, "81 30 81", 0, {1, false}},
      {TextEncoding::Gbk, "C4 E3", 0, {2, true}},
      {TextEncoding::Gbk, "C4 40", 0, {2, true}},
      {TextEncoding::Gbk, "C4 3F", 0, {1, false}},
      {TextEncoding::Gbk, "C4 7F", 0, {1, false}},
      {TextEncoding::Gbk, "C4 FF", 0, {1, false}},
      {TextEncoding::Gbk, "FF 41", 0, {1, false}},
      {TextEncoding::Gbk, "80 41", 0, {1, false}},
      {TextEncoding::Utf8, "41", 0, {1, false}},
      {TextEncoding::Utf8, "EF BD B1", 0, {3, false}},
      {TextEncoding::Utf8, "E3 81 82", 0, {3, true}},
      {TextEncoding::Utf8, "E3 81", 0, {2, true}},
      {TextEncoding::Utf8, "C3 A9", 0, {2, false}},
      {TextEncoding::Utf8, "E1 84 80", 0, {3, true}},
      {TextEncoding::Utf8, "F0 9F 98 80", 0, {4, true}},
      {TextEncoding::Utf8, "80", 0, {1, true}},
      {TextEncoding::Utf8, "C0 80", 0, {2, true}},
      {TextEncoding::Utf8, "EF BF BD", 0, {3, true}},
      {TextEncoding::Big5, "A4 40", 0, {2, true}},
      {TextEncoding::Big5, "A4", 0, {1, false}},
      {TextEncoding::EucKr, "B0 A1", 0, {2, true}},
      {TextEncoding::EucKr, "FF A1", 0, {1, false}},
      {TextEncoding::Cp1251, "C0 C1", 0, {1, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << text_encoding_name(c.enc) << " " << c.bytes << " @" << c.index);
    EXPECT_EQ(char_width_at(c.enc, hex(c.bytes), c.index), c.expected);
  }
}

TEST(CharWidthAt, NeverRunsPastTheInput) {
  const TextEncoding all[] = {TextEncoding::ShiftJis, TextEncoding::Gbk,   TextEncoding::Utf8,
                              TextEncoding::Big5,     TextEncoding::EucKr, TextEncoding::Cp1251};
  // Each pass drops one more byte from the end, so every lead byte in the data is tried both with
  // its trail bytes present and cut off.
  const Bytes data = hex("81 30 81 30 E3 81 82 F0 9F 98 C4 E3 41 81 30 FE");
  for (TextEncoding enc : all) {
    for (std::size_t start = 0; start < data.size(); ++start) {
      const ByteView tail = ByteView(data).subspan(0, data.size() - start);
      for (std::size_t i = 0; i < tail.size(); ++i) {
        const CharWidth w = char_width_at(enc, tail, i);
        // Inside the input the width is never zero, so a loop that steps by it always moves
        // forward.
        EXPECT_GE(w.length, 1u);
        EXPECT_LE(i + w.length, tail.size());
      }
    }
  }
}

TEST(DecodeText, ByteOrderMarkRule) {
  struct Case {
    TextEncoding enc;
    const char* bytes;
    std::string expected;
  };
  // A Utf8 request decodes bare: EF BB BF stays as U+FEFF, and FF FE becomes two invalid bytes.
  // Any other encoding lets a UTF-8 or UTF-16 mark override the chosen decoder, and the mark is
  // dropped.
  const std::vector<Case> cases = {
      {TextEncoding::ShiftJis, "82 A0", "\u3042"},
      {TextEncoding::Gbk, "C4 E3 BA C3", "\u4F60\u597D"},
      {TextEncoding::Big5, "A4 40", "\u4E00"},
      {TextEncoding::EucKr, "B0 A1", "\uAC00"},
      {TextEncoding::Cp1251, "CF F0 E8", "\u041F\u0440\u0438"},
      // Utf8 keeps a leading U+FEFF and does not sniff UTF-16.
      {TextEncoding::Utf8, "EF BB BF 41",
       "\uFEFF"
       "A"},
      {TextEncoding::Utf8, "FF FE 41",
       "\uFFFD\uFFFD"
       "A"},
      {TextEncoding::Utf8, "E3 81", "\uFFFD"},
      // Every other encoding switches on a mark.
      {TextEncoding::Cp1251, "EF BB BF E3 81 82", "\u3042"},
      {TextEncoding::ShiftJis, "FF FE 42 30", "\u3042"},
      {TextEncoding::EucKr, "FE FF AC 00", "\uAC00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(decode_text(c.enc, hex(c.bytes)), c.expected);
  }
}

TEST(DecodeTextFile, SniffsMarksAndDefaultsToShiftJis) {
  struct Case {
    const char* bytes;
    std::string expected;
  };
  // With no mark the fallback is Shift_JIS, so a lone 82 becomes U+FFFD. EF BB is too short for a
  // UTF-8 mark and becomes one Shift_JIS replacement. FE FF alone is a mark with nothing after it,
  // so the result is empty.
  const std::vector<Case> cases = {
      {"FF FE 41 00", "A"},
      {"FE FF", ""},
      {"FE FF 00 41", "A"},
      {"82 A0", "\u3042"},
      {"EF BB BF E3 81 82", "\u3042"},
      {"EF BB", "\uFFFD"},
      {"", ""},
      {"61 62 63", "abc"},
      {"82", "\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(decode_text_file(hex(c.bytes)), c.expected);
  }
}

TEST(ParseEncodingName, AliasesAndSpelling) {
  struct Case {
    const char* name;
    std::optional<TextEncoding> expected;
  };
  // The rows treat case, hyphens and underscores as equal and trim white space at both ends. An
  // inner space, a non-ASCII letter, or an unknown name such as utf-16 or auto gives nullopt.
  const std::vector<Case> cases = {
      {"sjis", TextEncoding::ShiftJis},
      {"Shift_JIS", TextEncoding::ShiftJis},
      {"CP932", TextEncoding::ShiftJis},
      {"ms932", TextEncoding::ShiftJis},
      {"windows-31j", TextEncoding::ShiftJis},
      {"force-shift-jis", TextEncoding::ShiftJis},
      {"Force_Shift_JIS", TextEncoding::ShiftJis},
      {"shiftjis", TextEncoding::ShiftJis},
      {"gbk", TextEncoding::Gbk},
      {"GB18030", TextEncoding::Gbk},
      {"gb2312", TextEncoding::Gbk},
      {"cp936", TextEncoding::Gbk},
      {"zh_CN", TextEncoding::Gbk},
      {"zh-Hans", TextEncoding::Gbk},
      {"chinese", TextEncoding::Gbk},
      {" UTF-8 ", TextEncoding::Utf8},
      {"utf8", TextEncoding::Utf8},
      {"\tutf_8\n", TextEncoding::Utf8},
      {"big5", TextEncoding::Big5},
      {"CP950", TextEncoding::Big5},
      {"zh_tw", TextEncoding::Big5},
      {"zh-hant", TextEncoding::Big5},
      {"EUC_KR", TextEncoding::EucKr},
      {"euckr", TextEncoding::EucKr},
      {"uhc", TextEncoding::EucKr},
      {"cp949", TextEncoding::EucKr},
      {"Korean", TextEncoding::EucKr},
      {" Windows_1251 ", TextEncoding::Cp1251},
      {"windows1251", TextEncoding::Cp1251},
      {"cp1251", TextEncoding::Cp1251},
      {"win1251", TextEncoding::Cp1251},
      {"russian", TextEncoding::Cp1251},
      {"Cyrillic", TextEncoding::Cp1251},
      // Unicode white space is trimmed too (U+3000 and U+00A0).
      {"\u3000sjis\u00A0", TextEncoding::ShiftJis},
      {"shift jis", std::nullopt},
      {"auto", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"utf-16", std::nullopt},
      {"sjis2", std::nullopt},
      {"s\xC3\xAFjis", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_encoding_name(c.name), c.expected);
  }
}

TEST(ExpandKanaCodes, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Each nonzero one-byte code b becomes the pair 0x829E plus b read as a signed byte: 01 gives 82
  // 9F, 62 carries into 83 00, 80 gives 82 1E and FF gives 82 9D. A lead byte followed by another
  // byte is copied as a pair (82 A0, E0 00). F0 is handled as a one-byte code. Zero bytes are
  // dropped.
  const std::vector<Case> cases = {
      {"", ""},
      {"82 A0 01 00 62", "82 A0 82 9F 83 00"},
      {"01", "82 9F"},
      {"61", "82 FF"},
      {"62", "83 00"},
      {"80", "82 1E"},
      {"A0", "82 3E"},
      {"FF", "82 9D"},
      {"00 00", ""},
      // A lead byte with nothing after it is a one-byte code.
      {"82", "82 20"},
      {"E0 00", "E0 00"},
      {"F0 01", "82 8E 82 9F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(expand_kana_codes(hex(c.in)), hex(c.out));
  }
}

}  // namespace
}  // namespace quorel
