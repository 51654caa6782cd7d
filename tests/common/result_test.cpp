/*
 * Checks that Result carries either a value or an error through QUOREL_TRY and QUOREL_TRY_VOID,
 * which return an error early. It also checks that wrapping with Err keeps the value and error
 * apart even when both have the same type.
 */
#include "common/result.h"

#include <gtest/gtest.h>

#include <string>

namespace quorel {
namespace {

struct TestError {
  std::string text;
};

Result<int, TestError> parse_positive(int v) {
  if (v <= 0) return Err(TestError{"not positive"});
  return v;
}

Result<int, TestError> doubled(int v) {
  // This binds the value, or returns the error from doubled at once, so -1 never reaches the
  // multiplication.
  QUOREL_TRY(int x, parse_positive(v));
  return x * 2;
}

Result<void, TestError> check(int v) {
  QUOREL_TRY_VOID(parse_positive(v));
  return {};
}

TEST(Result, ValueAndErrorPropagate) {
  EXPECT_EQ(doubled(4).value(), 8);
  auto bad = doubled(-1);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "not positive");
  EXPECT_TRUE(check(1).ok());
  EXPECT_EQ(check(0).error().text, "not positive");
  EXPECT_EQ(parse_positive(-5).value_or(9), 9);
}

TEST(Result, SameValueAndErrorTypeStayDistinct) {
  // Only the Err wrapper marks a string as the error, so the plain string is taken as the value.
  Result<std::string, std::string> ok = std::string("v");
  Result<std::string, std::string> err = Err(std::string("e"));
  EXPECT_TRUE(ok.ok());
  EXPECT_FALSE(err.ok());
  EXPECT_EQ(err.error(), "e");
}

}  // namespace
}  // namespace quorel
