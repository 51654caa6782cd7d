/*
 * Checks the Shift_JIS encoder in two forms, whatwg_encode_sjis and encode_sjis, and the table
 * holds both to the same expected bytes. Characters that Shift_JIS cannot hold come out as decimal
 * character references. Malformed UTF-8 comes out as the reference for U+FFFD. The last test
 * decodes an encoded Japanese sentence and expects the same text back.
 */
#include <gtest/gtest.h>

#include "encoding/encoding.h"
#include "encoding/encoding_test_util.h"
#include "encoding/whatwg.h"

namespace quorel {
namespace {

using test::hex;

TEST(SjisEncode, Table) {
  struct Case {
    const char* utf8;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"A~\\", hex("41 7E 5C")},
      {"\u0080", hex("80")},
      {"\u3042", hex("82 A0")},
      {"\u00A5\u203E", hex("5C 7E")},
      {"\uFF71\uFF9F", hex("B1 DF")},
      // U+2212 is written as the full-width hyphen-minus.
      {"\u2212", hex("81 7C")},
      // The first pointer wins; pointers 8272..8835 are never used.
      {"\u2235", hex("81 E6")},
      {"\uFFE2", hex("81 CA")},
      {"\u2170", hex("FA 40")},
      {"\u2460", hex("87 40")},
      {"\u4E9C", hex("88 9F")},
      // Characters Shift_JIS cannot hold.
      {"\U0001F600", test::hex("26 23 31 32 38 35 31 32 3B")},
      {"a\uE000b", hex("61 26 23 35 37 33 34 34 3B 62")},
      {"\u00E9", hex("26 23 32 33 33 3B")},
      // Malformed UTF-8 input is written as U+FFFD.
      {"\xFF", hex("26 23 36 35 35 33 33 3B")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(whatwg_encode_sjis(c.utf8), c.expected);
    // Both encoders must give identical bytes for every row, so a change made to only one of them
    // fails here.
    EXPECT_EQ(encode_sjis(c.utf8), c.expected);
  }
}

TEST(SjisEncode, EmojiBecomesDecimalReference) {
  // U+3042 gives 82 A0, and U+1F600 (decimal 128512) gives the reference in plain ASCII. This is
  // the same form as the byte rows for unencodable characters in the table above.
  const Bytes out = encode_sjis("\xE3\x81\x82\xF0\x9F\x98\x80");
  EXPECT_EQ(std::string(out.begin(), out.end()), "\x82\xA0&#128512;");
}

TEST(SjisEncode, JapaneseSentenceRoundTrips) {
  const std::string text =
      "\u4ECA\u65E5\u306F\u3001\u30AB\u30BF\u30AB\u30CA\u3068 ASCII \uFF71\uFF72!";
  EXPECT_EQ(whatwg_decode(Codec::ShiftJis, encode_sjis(text)).text, text);
}

}  // namespace
}  // namespace quorel
