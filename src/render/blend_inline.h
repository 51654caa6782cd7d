// Inline forms of the per-pixel blend so the drawing loops can use it without
// a call per pixel. blend_pixel() in surface.h is the public entry point.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "render/pixel_math.h"
#include "render/surface.h"

#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif
#endif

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

#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Portable vector types of the compiler (SSE2 on x86-64, NEON on arm64) for
// the row kernels. A U32x4 holds four pixel words, one per lane.
#define QUOREL_PIXEL_VECTORS 1
using U16x8 = std::uint16_t __attribute__((vector_size(16)));
using U32x4 = std::uint32_t __attribute__((vector_size(16)));
using I32x4 = std::int32_t __attribute__((vector_size(16)));
using F32x4 = float __attribute__((vector_size(16)));

// Lanes below 2^31 as floats (the signed conversion is the one SSE2 has).
inline F32x4 lanes_to_float(U32x4 v) {
  return __builtin_convertvector(std::bit_cast<I32x4>(v), F32x4);
}

// a where mask is all ones, b where it is zero.
inline U32x4 select_lanes(U32x4 mask, U32x4 a, U32x4 b) { return (a & mask) | (b & ~mask); }

// Whether every lane of a comparison mask is set, and what all four pixel
// words of a group share: one horizontal step each, straight from the
// register (a round trip through memory to test the words as integers costs
// more than the test).
struct GroupTraits {
  bool opaque;  // every alpha 255
  bool clear;   // every alpha 0
  bool black;   // every colour (R, G, B) 0, whatever the alpha
};
#if defined(__SSE2__)
inline bool all_lanes_set(U32x4 mask) {
  return _mm_movemask_epi8(std::bit_cast<__m128i>(mask)) == 0xFFFF;
}
inline bool all_alpha_zero(U32x4 v) {
  const __m128i zero = _mm_cmpeq_epi8(std::bit_cast<__m128i>(v), _mm_setzero_si128());
  return (_mm_movemask_epi8(zero) & 0x8888) == 0x8888;
}
inline bool all_alpha_full(U32x4 v) {
  const __m128i full = _mm_cmpeq_epi8(std::bit_cast<__m128i>(v), _mm_set1_epi8(-1));
  return (_mm_movemask_epi8(full) & 0x8888) == 0x8888;
}
// What all four pixel words share, from two comparisons.
inline GroupTraits group_traits(U32x4 v) {
  const __m128i x = std::bit_cast<__m128i>(v);
  const int zero = _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128()));
  const int full = _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(-1)));
  return {(full & 0x8888) == 0x8888, (zero & 0x8888) == 0x8888, (zero & 0x7777) == 0x7777};
}
#elif defined(__ARM_NEON)
inline bool all_lanes_set(U32x4 mask) {
  return vminvq_u32(std::bit_cast<uint32x4_t>(mask)) == 0xFFFFFFFFu;
}
inline bool all_alpha_zero(U32x4 v) {
  return vmaxvq_u32(vshrq_n_u32(std::bit_cast<uint32x4_t>(v), 24)) == 0;
}
inline bool all_alpha_full(U32x4 v) {
  return vminvq_u32(vshrq_n_u32(std::bit_cast<uint32x4_t>(v), 24)) == 255;
}
inline GroupTraits group_traits(U32x4 v) {
  const uint32x4_t x = std::bit_cast<uint32x4_t>(v);
  const uint32x4_t a = vshrq_n_u32(x, 24);
  return {vminvq_u32(a) == 255, vmaxvq_u32(a) == 0, vmaxvq_u32(vshlq_n_u32(x, 8)) == 0};
}
#else
inline bool all_lanes_set(U32x4 mask) { return (mask[0] & mask[1] & mask[2] & mask[3]) == ~0u; }
inline bool all_alpha_zero(U32x4 v) { return ((v[0] | v[1] | v[2] | v[3]) & 0xFF000000u) == 0; }
inline bool all_alpha_full(U32x4 v) {
  return (v[0] & v[1] & v[2] & v[3] & 0xFF000000u) == 0xFF000000u;
}
inline GroupTraits group_traits(U32x4 v) {
  const std::uint32_t all = v[0] & v[1] & v[2] & v[3];
  const std::uint32_t any = v[0] | v[1] | v[2] | v[3];
  return {(all >> 24) == 255, (any >> 24) == 0, (any & 0x00FFFFFFu) == 0};
}
#endif

// The four bytes of a word (first byte lowest), one per lane.
#if defined(__SSE2__)
inline U32x4 widen_bytes(std::uint32_t four) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i b = _mm_cvtsi32_si128(static_cast<int>(four));
  return std::bit_cast<U32x4>(_mm_unpacklo_epi16(_mm_unpacklo_epi8(b, zero), zero));
}
#elif defined(__ARM_NEON)
inline U32x4 widen_bytes(std::uint32_t four) {
  const uint16x8_t h = vmovl_u8(vcreate_u8(four));
  return std::bit_cast<U32x4>(vmovl_u16(vget_low_u16(h)));
}
#else
inline U32x4 widen_bytes(std::uint32_t four) {
  return U32x4{four & 0xFF, (four >> 8) & 0xFF, (four >> 16) & 0xFF, four >> 24};
}
#endif

// floor(n / d) capped at 255, for whole numbers n < 2^24 and d in 255..65025
// held exactly in floats. Below 256 the rounding error of the division is at
// most 2^-17, while a non-whole n / d lies at least 1 / d >= 1 / 65025 below
// the next whole number, so the correctly rounded quotient never reaches it
// and truncation gives the exact floor; from 256 up both cap to 255.
inline U32x4 over_quotient(F32x4 n, F32x4 d) {
  const F32x4 q = n / d;
  // Capping before the truncation gives the same as capping after it.
#if defined(__SSE2__)
  // minps answers its second operand when the first is not below it: the
  // same as the comparison below, in one instruction.
  const F32x4 capped =
      std::bit_cast<F32x4>(_mm_min_ps(std::bit_cast<__m128>(q), _mm_set1_ps(255.0f)));
#else
  const F32x4 capped = q < 255.0f ? q : 255.0f;
#endif
  return std::bit_cast<U32x4>(__builtin_convertvector(capped, I32x4));
}

// floor(y / 255) in every 16-bit lane: the high half of y * 0x8081 shifted
// by 7 is exact for every 16-bit y.
#if defined(__SSE2__)
inline U16x8 div255_floor(U16x8 y) {
  const __m128i high = _mm_mulhi_epu16(std::bit_cast<__m128i>(y), _mm_set1_epi16(-0x7F7F));
  return std::bit_cast<U16x8>(_mm_srli_epi16(high, 7));
}
#elif defined(__ARM_NEON)
inline U16x8 div255_floor(U16x8 y) {
  const uint16x8_t v = std::bit_cast<uint16x8_t>(y);
  const uint32x4_t low = vmull_n_u16(vget_low_u16(v), 0x8081);
  const uint32x4_t high = vmull_high_n_u16(v, 0x8081);
  return std::bit_cast<U16x8>(vshrn_high_n_u32(vshrn_n_u32(low, 16), high, 16)) >> 7;
}
#else
// The same for y <= 65534, which every caller keeps to.
inline U16x8 div255_floor(U16x8 y) { return (y + 1 + (y >> 8)) >> 8; }
#endif

// "Over" onto four opaque pixels: (sc*sa + dc*(255-sa) + 127) / 255 per
// channel, alpha 255, no per-pixel divisor. Each 16-bit lane holds one
// channel: R and B from the even bytes, G and A from the odd ones; every
// intermediate stays below 65408.
inline U16x8 over_opaque_lanes(U16x8 s, U16x8 d, U16x8 sa) {
  return div255_floor(s * sa + d * (255 - sa) + 127);
}

inline U16x8 over_opaque_x4(U16x8 sv, U16x8 dv) {
  const U16x8 alpha = {0, 0xFF00, 0, 0xFF00, 0, 0xFF00, 0, 0xFF00};
  // Little-endian lanes: the low byte of a lane is the even byte.
  const U16x8 s_rb = sv & 0xFF;
  const U16x8 s_ga = sv >> 8;
  const U16x8 sa = __builtin_shufflevector(s_ga, s_ga, 1, 1, 3, 3, 5, 5, 7, 7);
  const U16x8 rb = over_opaque_lanes(s_rb, dv & 0xFF, sa);
  const U16x8 ga = over_opaque_lanes(s_ga, dv >> 8, sa);
  return rb | (ga << 8) | alpha;
}

// The parts of "over" that depend on the alphas alone, for four pixels of
// source alphas sa and destination alphas da (0..255 in each lane).
struct OverWeights {
  U32x4 oa;    // sa + mul255(da, 255 - sa), at most 255
  U32x4 keep;  // sa = 0: the destination stays as it was
  F32x4 divisor;
  F32x4 half;
  F32x4 dst_weight;  // da * (255 - sa)
};

[[gnu::always_inline]] inline OverWeights over_weights(U32x4 sa, U32x4 da) {
  OverWeights w;
  const U32x4 inv = 255 - sa;
  // da * inv < 2^16: a 16-bit multiply per lane, the high halves being zero.
  const U32x4 wd = std::bit_cast<U32x4>(std::bit_cast<U16x8>(da) * std::bit_cast<U16x8>(inv));
  const U32x4 y = wd + 127;
  w.oa = sa + ((y + 1 + (y >> 8)) >> 8);
  w.keep = std::bit_cast<U32x4>(sa == 0);
  const U32x4 divisor = (w.oa << 8) - w.oa;
  // With sa = 0 and da = 0 there is no divisor; those lanes are kept anyway.
  w.divisor = lanes_to_float(divisor | (w.keep & 255));
  w.half = lanes_to_float(divisor >> 1);
  w.dst_weight = lanes_to_float(wd);
  return w;
}

// Channel c (0..2) of "over": the rounded weighted mean of source share
// `src_part` (sc * sa * 255) and the destination's channel.
[[gnu::always_inline]] inline U32x4 over_channel(const OverWeights& w, F32x4 src_part, U32x4 dst,
                                                 int c) {
  const F32x4 dc = lanes_to_float((dst >> (c * 8)) & 255);
  return over_quotient(src_part + dc * w.dst_weight + w.half, w.divisor) << (c * 8);
}

// The same for a black source, whose share is 0.
[[gnu::always_inline]] inline U32x4 over_channel_black(const OverWeights& w, U32x4 dst, int c) {
  const F32x4 dc = lanes_to_float((dst >> (c * 8)) & 255);
  return over_quotient(dc * w.dst_weight + w.half, w.divisor) << (c * 8);
}

// blend_normal() for four pixels. Every product and sum of the numerator is
// a whole number below 2^24, so it is exact in single precision; sa = 255
// needs no special case (the formula gives the source back), sa = 0 does
// (with da = 0 there is no divisor and the destination stays as it was).
inline U32x4 blend_normal_x4(U32x4 dst, U32x4 src) {
  const U32x4 sa = src >> 24;
  const OverWeights w = over_weights(sa, dst >> 24);
  const F32x4 ws = lanes_to_float((sa << 8) - sa);
  const auto part = [&](int c) { return lanes_to_float((src >> (c * 8)) & 255) * ws; };
  const U32x4 out = (w.oa << 24) | over_channel(w, part(0), dst, 0) |
                    over_channel(w, part(1), dst, 1) | over_channel(w, part(2), dst, 2);
  return select_lanes(w.keep, dst, out);
}

// blend_normal() of one colour (its channels as floats in `sc`) at alphas
// sa (0..255 per lane) over four pixels; a black colour adds nothing to the
// numerators.
[[gnu::always_inline]] inline U32x4 blend_colour_x4(U32x4 dst, U32x4 sa, const F32x4 sc[3],
                                                    bool black) {
  const OverWeights w = over_weights(sa, dst >> 24);
  U32x4 out = w.oa << 24;
  if (black) {
    out |= over_channel_black(w, dst, 0) | over_channel_black(w, dst, 1) |
           over_channel_black(w, dst, 2);
  } else {
    const F32x4 ws = lanes_to_float((sa << 8) - sa);
    out |= over_channel(w, sc[0] * ws, dst, 0) | over_channel(w, sc[1] * ws, dst, 1) |
           over_channel(w, sc[2] * ws, dst, 2);
  }
  return select_lanes(w.keep, dst, out);
}
#endif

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
