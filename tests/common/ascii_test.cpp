#include "common/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quorel {
namespace {

TEST(Ascii, CaseChangesTouchOnlyAsciiLetters) {
  // '@', '[', '`' and '{' border the letter ranges; the UTF-8 and Shift_JIS
  // bytes of the last characters stay as they are.
  const std::string in = "@AZ[`az{09_.\xC3\x89\x82\xA0";
  EXPECT_EQ(ascii_lower(in), "@az[`az{09_.\xC3\x89\x82\xA0");
  EXPECT_EQ(ascii_upper(in), "@AZ[`AZ{09_.\xC3\x89\x82\xA0");
  EXPECT_EQ(ascii_lower('Q'), 'q');
  EXPECT_EQ(ascii_upper('\xE9'), '\xE9');
}

TEST(Ascii, ComparisonsIgnoreAsciiCaseOnly) {
  struct Case {
    std::string_view a, b;
    bool equal;
    bool a_less;
  };
  const Case cases[] = {
      {"LIBLARY.LIB", "liblary.lib", true, false},
      {"Start.mes", "start.MES", true, false},
      {"start.mes", "start.me", false, false},  // a longer text with the same start sorts after
      {"a", "B", false, true},                  // by lower-cased bytes, not by raw 'B' < 'a'
      {"_", "a", false, true},                  // '_' (0x5F) before 'a'; after 'A' raw
      {"\xC3\x89", "\xC3\xA9", false, true},    // non-ASCII bytes compare as they are
      {"", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal);
    EXPECT_EQ(ascii_iless(c.a, c.b), c.a_less);
    EXPECT_FALSE(ascii_iless(c.a, c.b) && ascii_iless(c.b, c.a));
  }
  EXPECT_TRUE(ascii_iends_with("SCENE01.MES", ".mes"));
  EXPECT_TRUE(ascii_iends_with(".Mes", ".mes"));
  EXPECT_FALSE(ascii_iends_with("mes", ".mes"));
  EXPECT_FALSE(ascii_iends_with("scene.mez", ".mes"));
}

}  // namespace
}  // namespace quorel
