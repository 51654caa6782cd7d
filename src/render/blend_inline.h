// Inline forms of the per-pixel blend so the drawing loops can use it without
// a call per pixel. blend_pixel() in surface.h is the public entry point.
#pragma once

#include <array>
#include <cstdint>

#include "render/pixel_math.h"
#include "render/surface.h"

namespace quorel::pixel {

// "Over" divides by oa * 255 for oa in 1..255 with numerators below 2^24. A
// multiply by ceil(2^40 / d) and a shift by 40 gives the exact quotient in that
// range (the rounding error stays below 1 / d), avoiding a hardware divide.
inline constexpr int kOverShift = 40;
inline constexpr std::array<std::uint64_t, 256> kOverReciprocal = [] {
  std::array<std::uint64_t, 256> t{};
  for (std::uint64_t oa = 1; oa < 256; ++oa) {
    const std::uint64_t d = oa * 255;
    t[oa] = ((std::uint64_t{1} << kOverShift) + d - 1) / d;
  }
  return t;
}();

inline std::uint32_t channel(std::uint32_t word, int index) { return (word >> (index * 8)) & 0xFF; }

inline std::uint32_t blend_normal(std::uint32_t dst, std::uint32_t src) {
  const std::uint32_t sa = src >> 24;
  if (sa == 0) return dst;
  if (sa == 255) return src;
  const std::uint32_t da = dst >> 24;
  const std::uint32_t inv = 255 - sa;
  const std::uint32_t oa = sa + mul255(da, inv);
  const std::uint32_t ws = sa * 255;
  const std::uint32_t wd = da * inv;
  const std::uint32_t half = (oa * 255) / 2;
  const std::uint64_t m = kOverReciprocal[oa];
  std::uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t n = channel(src, c) * ws + channel(dst, c) * wd + half;
    std::uint32_t q = static_cast<std::uint32_t>((n * m) >> kOverShift);
    if (q > 255) q = 255;
    out |= q << (c * 8);
  }
  return out | ((oa > 255 ? 255u : oa) << 24);
}

inline std::uint32_t mix_channel(std::uint32_t d, std::uint32_t m, float f) {
  const float fd = static_cast<float>(d);
  const float v = fd + (static_cast<float>(m) - fd) * f;
  return round_to_byte(v);
}

inline std::uint32_t blend_word(std::uint32_t dst, std::uint32_t src, BlendMode mode) {
  const std::uint32_t sa = src >> 24;
  const std::uint32_t da = dst >> 24;
  switch (mode) {
    case BlendMode::Normal:
      return blend_normal(dst, src);
    case BlendMode::Copy:
      return src;
    case BlendMode::Add: {
      if (sa == 0) return dst;
      std::uint32_t out = 0;
      for (int c = 0; c < 3; ++c) {
        std::uint32_t v = channel(dst, c) + mul255(channel(src, c), sa);
        if (v > 255) v = 255;
        out |= v << (c * 8);
      }
      return out | ((sa > da ? sa : da) << 24);
    }
    case BlendMode::Subtract: {
      if (sa == 0) return dst;
      std::uint32_t out = 0;
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t d = channel(dst, c);
        const std::uint32_t s = mul255(channel(src, c), sa);
        out |= (d > s ? d - s : 0) << (c * 8);
      }
      return out | (da << 24);
    }
    case BlendMode::Multiply:
    case BlendMode::Screen:
    case BlendMode::Darken:
    case BlendMode::Lighten: {
      if (sa == 0) return dst;
      const float f = static_cast<float>(sa) / 255.0f;
      std::uint32_t out = 0;
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t d = channel(dst, c);
        const std::uint32_t s = channel(src, c);
        std::uint32_t m = 0;
        if (mode == BlendMode::Multiply) {
          m = mul255(s, d);
        } else if (mode == BlendMode::Screen) {
          m = 255 - mul255(255 - s, 255 - d);
        } else if (mode == BlendMode::Darken) {
          m = s < d ? s : d;
        } else {
          m = s > d ? s : d;
        }
        out |= mix_channel(d, m, f) << (c * 8);
      }
      return out | ((sa > da ? sa : da) << 24);
    }
    case BlendMode::LuminanceMask: {
      const std::uint32_t lum =
          (77 * channel(src, 0) + 150 * channel(src, 1) + 29 * channel(src, 2) + 128) / 256;
      const std::uint32_t a = mul255(mul255(lum, sa), da);
      return (dst & 0x00FFFFFFu) | (a << 24);
    }
  }
  return dst;
}

}  // namespace quorel::pixel
