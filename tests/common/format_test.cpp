#include "common/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quorel {
namespace {

TEST(Format, Placeholders) {
  struct Case {
    std::string got;
    const char* want;
  };
  // Negative values in hex print at their own width in two's complement. Zero padding goes after
  // the sign, numbers align right and strings left, and a placeholder with no argument prints
  // nothing.
  const Case cases[] = {
      {format("unknown opcode 0x{:02x} at offset 0x{:x}", 0x7, 0x1A2u),
       "unknown opcode 0x07 at offset 0x1a2"},
      {format("{} + {} = {}", -3, std::uint8_t{250}, 1.5), "-3 + 250 = 1.5"},
      {format("thm{:03}", 7), "thm007"},
      {format("{:X}", 0xabcu), "ABC"},
      {format("{:x}", std::int32_t{-1}), "ffffffff"},
      {format("{:x}", std::int16_t{-2}), "fffe"},
      {format("{:05}", -42), "-0042"},
      {format("{:4}|{:4}", 7, std::string("ab")), "   7|ab  "},
      {format("{{literal}} {}", true), "{literal} true"},
      {format("{:?}", std::string_view("a\"b\n")), "\"a\\\"b\\n\""},
      {format("missing {} {}", 1), "missing 1 "},
      {format("{}", std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Whole values print without a fraction, so 1.0 prints as "1".
TEST(Format, ShortestDouble) {
  EXPECT_EQ(format_double(0.1), "0.1");
  EXPECT_EQ(format_double(1.0), "1");
  EXPECT_EQ(format_double(-2.5), "-2.5");
}

}  // namespace
}  // namespace quorel
