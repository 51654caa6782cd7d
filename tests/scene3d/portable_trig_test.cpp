#include "scene3d/portable_trig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quorel {
namespace {

// Distance in units in the last place between two finite floats of one sign.
std::int64_t ulps(float a, float b) {
  return std::abs(static_cast<std::int64_t>(std::bit_cast<std::int32_t>(a)) -
                  static_cast<std::int64_t>(std::bit_cast<std::int32_t>(b)));
}

// The reference is the double-precision library rounded to float.
TEST(PortableTrig, WithinOneUlpOfTheDoubleResult) {
  for (int tenth = -7200; tenth <= 7200; ++tenth) {
    const float x = static_cast<float>(tenth) * 0.1f * 0.017453292f;
    const float s = static_cast<float>(std::sin(static_cast<double>(x)));
    const float c = static_cast<float>(std::cos(static_cast<double>(x)));
    const float t = static_cast<float>(std::tan(static_cast<double>(x)));
    EXPECT_LE(ulps(portable_sin(x), s), 1) << x;
    EXPECT_LE(ulps(portable_cos(x), c), 1) << x;
    EXPECT_LE(ulps(portable_tan(x), t), 1) << x;
  }
}

TEST(PortableTrig, ExactWhereTheAnswerIsRepresentable) {
  EXPECT_EQ(portable_sin(0.0f), 0.0f);
  EXPECT_EQ(portable_cos(0.0f), 1.0f);
  EXPECT_EQ(portable_tan(0.0f), 0.0f);
  EXPECT_EQ(portable_sin(90.0f * 0.017453292f), 1.0f);
  EXPECT_EQ(portable_sin(-90.0f * 0.017453292f), -1.0f);
  EXPECT_EQ(portable_cos(180.0f * 0.017453292f), -1.0f);
}

TEST(PortableTrig, NonFiniteAnglesGiveNaN) {
  for (const float x :
       {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_TRUE(std::isnan(portable_sin(x)));
    EXPECT_TRUE(std::isnan(portable_cos(x)));
    EXPECT_TRUE(std::isnan(portable_tan(x)));
  }
  // Huge finite angles still give values in range.
  EXPECT_LE(std::fabs(portable_sin(3e38f)), 1.0f);
}

}  // namespace
}  // namespace quorel
