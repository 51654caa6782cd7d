/*
 * Tests the UTF-8 helpers and the Unicode property functions. It covers encoding and stepping
 * through UTF-8, with U+FFFD for bad input, and validity checking. It also covers the White_Space
 * and Alphabetic properties, full lower-casing and trimming. One test checks that the kAlphabetic
 * range table is sorted and has no touching or overlapping ranges.
 */
#include "encoding/unicode.h"

#include <gtest/gtest.h>

#include "encoding/encoding_test_util.h"
#include "encoding/unicode_tables.h"

namespace quorel {
namespace {

TEST(Utf8, AppendAndNextRoundTrip) {
  // The values sit on each UTF-8 length boundary (0x7F/0x80, 0x7FF/0x800, 0xFFFF/0x10000), up to
  // the last code point.
  const char32_t cps[] = {0x0, 0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF};
  for (char32_t cp : cps) {
    std::string s;
    utf8_append(s, cp);
    std::size_t pos = 0;
    EXPECT_EQ(utf8_next(s, pos), cp);
    EXPECT_EQ(pos, s.size());
    EXPECT_TRUE(is_valid_utf8(s));
  }
  // Values with no UTF-8 form are written as U+FFFD.
  for (char32_t cp : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    std::string s;
    utf8_append(s, cp);
    EXPECT_EQ(s, "\uFFFD");
  }
}

TEST(Utf8, NextAdvancesByMaximalSubpart) {
  struct Case {
    const char* bytes;
    std::vector<std::size_t> stops;  // positions after each call
  };
  // A valid prefix such as E3 81 is consumed as one unit before the 41. Bytes that can never go
  // on, such as C0, the surrogate start ED A0 and F4 90 past U+10FFFF, advance one at a time. F4
  // 8F BF BF is U+10FFFF and is read whole.
  const std::vector<Case> cases = {
      {"E3 81 41", {2, 3}},    {"F0 9F 98 41", {3, 4}}, {"C0 80", {1, 2}},
      {"ED A0 80", {1, 2, 3}}, {"F4 8F BF BF", {4}},    {"F4 90", {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Bytes b = test::hex(c.bytes);
    const std::string s(b.begin(), b.end());
    std::vector<std::size_t> stops;
    std::size_t pos = 0;
    while (pos < s.size()) {
      utf8_next(s, pos);
      stops.push_back(pos);
    }
    EXPECT_EQ(stops, c.stops);
  }
}

TEST(Utf8, Validity) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("abc\u3042\U0001F600\uFFFD"));
  EXPECT_FALSE(is_valid_utf8("\xE3\x81"));
  EXPECT_FALSE(is_valid_utf8("\xC0\x80"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));
  EXPECT_FALSE(is_valid_utf8("a\x80"));
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));
  // A cut-off four-byte sequence is three bytes long, like U+FFFD spelled out.
  EXPECT_FALSE(is_valid_utf8("\xF0\x9F\x98"));
  // The same cut-off sequence followed by ASCII also fails, so a truncation in the middle of the
  // text is caught as well as one at the end.
  EXPECT_FALSE(
      is_valid_utf8("\xF0\x9F\x98"
                    "a"));
}

TEST(WhiteSpace, Property) {
  // U+0085, U+00A0 and U+3000 count as white space. U+200B, U+2060, U+FEFF and U+180E do not, and
  // the trimming table below depends on U+200B staying.
  for (char32_t cp : {0x09, 0x0A, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029,
                      0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
  }
  for (char32_t cp : {0x00, 0x08, 0x0E, 0x41, 0x200B, 0x200D, 0x2060, 0xFEFF, 0x180E, 0x10FFFF}) {
    EXPECT_FALSE(is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(Alphabetic, Property) {
  // Letters of every kind: cased, modifier and other letters, letter numbers,
  // and the combining marks counted as alphabetic.
  for (char32_t cp : {0x41,   0x5A,   0x61,   0x7A,   0xAA,   0xC0,   0x0345,  0x03A9, 0x0416,
                      0x05D0, 0x0627, 0x0905, 0x0E01, 0x2160, 0x3005, 0x3007,  0x3042, 0x30A2,
                      0x30FC, 0x4E00, 0x9FFF, 0xAC00, 0xFF21, 0xFF66, 0x20B9F, 0x3134A}) {
    EXPECT_TRUE(is_alphabetic(cp)) << std::hex << static_cast<unsigned>(cp);
  }
  // Digits, punctuation, brackets, symbols, blanks and the edges of the ASCII ranges.
  for (char32_t cp : {0x00,   0x20,   0x30,   0x39,   0x40,    0x5B,    0x60,    0x7B,   0x7F,
                      0xA0,   0xD7,   0x2026, 0x2460, 0x2605,  0x3000,  0x3001,  0x3002, 0x300C,
                      0x3010, 0xFF01, 0xFF10, 0xFFFD, 0x1F600, 0x3134B, 0x10FFFF}) {
    EXPECT_FALSE(is_alphabetic(cp)) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(Alphabetic, TableIsSortedAndDisjoint) {
  using unicode_tables::kAlphabetic;
  ASSERT_GT(unicode_tables::kAlphabeticCount, 0u);
  for (std::size_t i = 0; i < unicode_tables::kAlphabeticCount; ++i) {
    EXPECT_LE(kAlphabetic[i].first, kAlphabetic[i].last) << i;
    // Merged ranges: a gap of at least one code point between neighbours.
    if (i > 0) {
      // For example, a range ending at 0x5A may be followed by one starting at 0x5C or later, but
      // not at 0x5B.
      EXPECT_GT(kAlphabetic[i].first, kAlphabetic[i - 1].last + 1) << i;
    }
  }
}

TEST(ToLowerFull, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The output may be longer than the input (U+0130 becomes i plus U+0307). Malformed input is
  // replaced by U+FFFD, as the last row shows.
  const std::vector<Case> cases = {
      {"", ""},
      {"ABC def 123", "abc def 123"},
      {"\u00C9COLE", "\u00E9cole"},
      {"\u0130", "i\u0307"},             // one character to two
      {"\u03A3\u0391", "\u03C3\u03B1"},  // no final-sigma condition
      {"\u0414\u0410", "\u0434\u0430"},
      {"\u1E9E", "\u00DF"},
      {"\u212A", "k"},                   // Kelvin sign
      {"\uFF21", "\uFF41"},              // full-width A
      {"\U00010400", "\U00010428"},      // Deseret
      {"\u00DF\u3042", "\u00DF\u3042"},  // no lowercase mapping
      {"\xFF"
       "A",
       "\uFFFD"
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(to_lower_full(c.in), c.out);
  }
}

TEST(TrimWhiteSpace, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Only White_Space code points are removed from either end. A malformed 0x80 is kept unchanged,
  // not replaced, and a blank after it is still trimmed.
  const std::vector<Case> cases = {
      {"", ""},
      {"   ", ""},
      {" a b ", "a b"},
      {"\u3000\u00A0x\t\n", "x"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},
      {"x \x80", "x \x80"},
      {"\x80 ", "\x80"},
      {"\u3042\u2029", "\u3042"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(trim_white_space(c.in), c.out);
  }
}

}  // namespace
}  // namespace quorel
