// The int32 extremes, for the clipping and overflow cases of the render tests.
#pragma once

#include <cstdint>
#include <limits>

namespace quorel::test_support {

inline constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

}  // namespace quorel::test_support
