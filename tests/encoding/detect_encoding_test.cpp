/*
 * Tests detect_text_encoding on sets of sample strings, most of them turned from UTF-8 into a
 * legacy encoding by legacy_encode. Shift_JIS is the result for empty or ASCII-only input. Other
 * tests check that each sample set is named correctly and where the thresholds lie for leaving the
 * default.
 */
#include <gtest/gtest.h>

#include "encoding/encoding.h"
#include "encoding/encoding_test_util.h"

namespace quorel {
namespace {

using test::hex;
using test::legacy_encode;

// The bytes of the text are copied exactly as they are, with no conversion.
Bytes utf8_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Each line is encoded on its own. Characters the codec cannot map become '?'.
std::vector<Bytes> encode_all(Codec codec, const std::vector<std::string>& lines) {
  std::vector<Bytes> out;
  for (const auto& line : lines) out.push_back(legacy_encode(codec, line));
  return out;
}

// These sample lines mix scripts and include full-width punctuation. They are written as escapes
// so the source stays ASCII.
const std::vector<std::string> kJapanese = {
    "\u3053\u3093\u306B\u3061\u306F\u3001\u4ECA\u65E5\u306F\u3044\u3044\u5929\u6C17\u3067\u3059"
    "\u306D\u3002",
    "\u300C\u30AB\u30FC\u30C6\u30F3\u3092\u958B\u3051\u3066\u304F\u308C\u308B\uFF1F\u300D",
    "\u5F7C\u5973\u306F\u9759\u304B\u306B\u7B11\u3063\u305F\u3002",
};
const std::vector<std::string> kChinese = {
    "\u4F60\u597D\uFF0C\u6211\u662F\u4E2D\u56FD\u4EBA\u3002",
    "\u4ECA\u5929\u5929\u6C14\u5F88\u597D\uFF0C\u6211\u4EEC\u53BB\u516C\u56ED\u5427\u3002",
    "\u4ED6\u8BF4\uFF1A\u201C\u8C22\u8C22\u4F60\uFF0C\u6211\u8981\u4F11\u606F\u4E86\u3002\u201D",
};
const std::vector<std::string> kKorean = {
    "\uC548\uB155\uD558\uC138\uC694. \uC800\uB294 \uD55C\uAD6D \uC0AC\uB78C\uC785\uB2C8\uB2E4.",
    "\uC624\uB298 \uB0A0\uC528\uAC00 \uC815\uB9D0 \uC88B\uB124\uC694.",
    "\uADF8\uB294 \uC544\uBB34 \uB9D0\uB3C4 \uD558\uC9C0 \uC54A\uC558\uB2E4.",
};
const std::vector<std::string> kRussian = {
    "\u041F\u0440\u0438\u0432\u0435\u0442, \u043A\u0430\u043A \u0434\u0435\u043B\u0430?",
    "\u0421\u0435\u0433\u043E\u0434\u043D\u044F \u0445\u043E\u0440\u043E\u0448\u0430\u044F "
    "\u043F\u043E\u0433\u043E\u0434\u0430.",
    "\u041E\u043D\u0430 \u0443\u043B\u044B\u0431\u043D\u0443\u043B\u0430\u0441\u044C.",
};

// No input, and input with no byte above 0x7F, both give ShiftJis. An empty string in the set
// changes nothing.
TEST(DetectTextEncoding, EmptyOrAsciiIsShiftJis) {
  EXPECT_EQ(detect_text_encoding({}), TextEncoding::ShiftJis);
  EXPECT_EQ(detect_text_encoding({utf8_bytes("hello"), utf8_bytes("world 123"), {}}),
            TextEncoding::ShiftJis);
}

TEST(DetectTextEncoding, Samples) {
  struct Case {
    const char* name;
    std::vector<Bytes> strings;
    TextEncoding expected;
  };
  std::vector<Bytes> utf8_japanese;
  for (const auto& s : kJapanese) utf8_japanese.push_back(utf8_bytes(s));
  std::vector<Bytes> utf8_russian;
  for (const auto& s : kRussian) utf8_russian.push_back(utf8_bytes(s));
  // ASCII-only strings among the samples change nothing.
  std::vector<Bytes> sjis_with_ascii = encode_all(Codec::ShiftJis, kJapanese);
  sjis_with_ascii.push_back(utf8_bytes("bg01.akb"));
  // The Chinese samples are encoded with the Gb18030 codec, yet Gbk is the expected answer.
  const std::vector<Case> cases = {
      {"shift_jis", encode_all(Codec::ShiftJis, kJapanese), TextEncoding::ShiftJis},
      {"shift_jis+ascii", sjis_with_ascii, TextEncoding::ShiftJis},
      {"gbk", encode_all(Codec::Gb18030, kChinese), TextEncoding::Gbk},
      {"euc-kr", encode_all(Codec::EucKr, kKorean), TextEncoding::EucKr},
      {"windows-1251", encode_all(Codec::Windows1251, kRussian), TextEncoding::Cp1251},
      {"utf-8 japanese", utf8_japanese, TextEncoding::Utf8},
      {"utf-8 russian", utf8_russian, TextEncoding::Utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detect_text_encoding(c.strings), c.expected);
  }
}

TEST(DetectTextEncoding, Thresholds) {
  struct Case {
    const char* name;
    std::vector<Bytes> strings;
    TextEncoding expected;
  };
  // These are edge cases: three valid UTF-8 characters stay at the default while four switch to
  // Utf8. Two GBK-looking pairs are too few to count, and kana in Shift_JIS outweigh byte pairs
  // that could read as hanzi.
  const std::vector<Case> cases = {
      // Valid UTF-8 with only three non-ASCII characters is not enough.
      {"three utf-8 characters", {utf8_bytes("\u3042\u3044\u3046")}, TextEncoding::ShiftJis},
      {"four utf-8 characters", {utf8_bytes("\u3042\u3044\u3046\u3048")}, TextEncoding::Utf8},
      // Two GBK characters are too few to leave the default.
      {"few hanzi", {hex("C4 E3 BA C3")}, TextEncoding::ShiftJis},
      // Kana outweigh hanzi-looking pairs.
      {"kana",
       {legacy_encode(Codec::ShiftJis, "\u3042\u3044\u3046\u3048\u304A\u304B\u304D")},
       TextEncoding::ShiftJis},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detect_text_encoding(c.strings), c.expected);
  }
}

}  // namespace
}  // namespace quorel
