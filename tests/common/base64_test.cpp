#include "common/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorel {
namespace {

std::string encode(std::string_view text) {
  return base64_encode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(Base64, RfcVectorsPadToFourCharacters) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode(c.in), c.out) << c.in;
}

TEST(Base64, UsesPlusAndSlashForTheHighIndices) {
  const std::uint8_t bytes[] = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(base64_encode(bytes, 3), "+/+/");
}

TEST(Base64, LenientReadingSkipsWhiteSpaceAndHonoursPaddingInEachGroup) {
  const struct {
    const char* what;
    std::string_view in;
    std::optional<std::string> out;
  } cases[] = {
      {"whole group", "YWJj", "abc"},
      {"space inside", "YW Jj", "abc"},
      {"line break after", "YWJj\n", "abc"},
      {"carriage return before padding", "\rYWI=", "ab"},
      {"tab and form feed", "\tY\fWJj", "abc"},
      {"two pads", "YQ==", "a"},
      {"padded group then more", "YQ==YWJj", "aabc"},
      {"pad in the middle of a group", "Y=Jj", std::string("`\x02", 2)},
      {"empty", "", ""},
      {"only white space", " \n ", ""},
      {"group cut short", "YWJ", std::nullopt},
      {"minus sign", "YW-j", std::nullopt},
      {"byte above 127", "YW\xC3\xA9", std::nullopt},
      {"url alphabet", "YW_j", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = base64_decode_lenient(c.in);
    ASSERT_EQ(got.has_value(), c.out.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(std::string(got->begin(), got->end()), *c.out) << c.what;
    }
  }
}

TEST(Base64, LenientReadingGivesBackWhatWasWritten) {
  std::vector<std::uint8_t> bytes;
  for (int n = 0; n < 300; ++n) {
    bytes.push_back(static_cast<std::uint8_t>(n * 37 + 11));
    const auto back = base64_decode_lenient(base64_encode(bytes.data(), bytes.size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes);
  }
}

}  // namespace
}  // namespace quorel
