#include "common/base64.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace quorel
