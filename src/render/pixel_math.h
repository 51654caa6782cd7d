// Integer and float helpers shared by the drawing code: rounding products of
// bytes, saturating 32-bit arithmetic and float-to-integer conversion.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace quorel::pixel {

// p * q / 255 rounded: the per-pixel blends' rule.
constexpr std::uint32_t mul255(std::uint32_t p, std::uint32_t q) { return (p * q + 127) / 255; }

constexpr std::int32_t saturate_i32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

constexpr std::int32_t add_sat(std::int32_t a, std::int64_t b) {
  return saturate_i32(static_cast<std::int64_t>(a) + b);
}

// Float to signed 32-bit: saturating at both ends, NaN as 0.
inline std::int32_t float_to_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Float to signed 64-bit: saturating, NaN as 0.
inline std::int64_t float_to_i64(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0f) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0f) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Half away from zero (std::round's rule), in single precision.
inline float round_half_away(float v) { return std::round(v); }

// A float rounded half away from zero and clamped to a byte.
inline std::uint8_t round_to_byte(float v) {
  if (std::isnan(v)) return 0;
  const float r = std::round(v);
  if (r <= 0.0f) return 0;
  if (r >= 255.0f) return 255;
  return static_cast<std::uint8_t>(r);
}

}  // namespace quorel::pixel
