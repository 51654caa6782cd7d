/*
 * Checks standard base64: encoding pads with '=' and never breaks lines, and a round trip over
 * every byte value shows the lenient decoder inverts it. The decoder skips blanks, tabs, form
 * feeds, carriage returns and line feeds but not vertical tabs. It accepts a padded group followed
 * by more groups, and refuses short groups, bytes outside the standard alphabet and the URL-safe
 * characters.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorel {
namespace {

// Copies the characters into Bytes so that expected values compare as byte vectors with the
// decoder's result.
Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(Base64, EncodesWithPaddingAndNoLineBreaks) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(as_bytes(in)), out);
  // All 256 byte values, long enough that a line break would have been due.
  Bytes all(256 * 3);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  const std::string text = base64_encode(all);
  EXPECT_EQ(text.size(), 4 * 256u);
  EXPECT_EQ(
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
      std::string::npos);
  EXPECT_EQ(base64_decode_lenient(text), all);
}

TEST(Base64, LenientDecoding) {
  struct Case {
    const char* what;
    std::string_view text;
    std::optional<Bytes> bytes;
  };
  const Case cases[] = {
      {"plain", "YWJj", text_bytes("abc")},
      {"a blank inside", "YW Jj", text_bytes("abc")},
      {"a line break after", "YWJj\n", text_bytes("abc")},
      {"every kind of white space", "\tY\fW\rJ\nj ", text_bytes("abc")},
      {"a carriage return before a padded group", "\rYWI=", text_bytes("ab")},
      {"a padded group, then more", "YQ==YWJj", text_bytes("aabc")},
      {"padding inside the group", "Y=Jj", Bytes{0x60, 0x02}},
      {"nothing", "", Bytes{}},
      {"only white space", " \n", Bytes{}},
      {"a group cut short", "YWJ", std::nullopt},
      {"a byte outside the alphabet", "YW-j", std::nullopt},
      {"the URL-safe alphabet", "YW_j", std::nullopt},
      {"a vertical tab", "YW\vJj", std::nullopt},
      {"a byte above 127", "YW\xC3\xA9Jj", std::nullopt},
      {"a NUL byte", std::string_view("YW\0Jj", 5), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A std::nullopt expectation means the whole text is refused, not decoded up to the bad byte.
    EXPECT_EQ(base64_decode_lenient(c.text), c.bytes);
  }
}

}  // namespace
}  // namespace quorel
