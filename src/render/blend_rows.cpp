#include "render/blend_rows.h"

#include <cstring>
#include <type_traits>

#include "render/blend_inline.h"
#include "render/cdib.h"

namespace quorel::pixel {

namespace {

inline std::uint32_t load(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void store(std::uint8_t* p, std::uint32_t w) {
  p[0] = static_cast<std::uint8_t>(w);
  p[1] = static_cast<std::uint8_t>(w >> 8);
  p[2] = static_cast<std::uint8_t>(w >> 16);
  p[3] = static_cast<std::uint8_t>(w >> 24);
}

// y / 255 rounded down, exact for y <= 65534.
inline std::uint32_t div255(std::uint32_t y) { return (y + 1 + (y >> 8)) >> 8; }

bool row_opaque(const std::uint8_t* d, std::size_t n) {
  std::uint32_t all = 255;
  for (std::size_t i = 0; i < n; ++i) all &= d[i * 4 + 3];
  return all == 255;
}

// "Over" onto an opaque destination: oa is 255, and the exact quotient
// (sc*sa*255 + dc*255*(255-sa) + 32512) / 65025 equals
// (sc*sa + dc*(255-sa) + 127) / 255, which needs no per-pixel divisor. It
// holds for sa = 0 and sa = 255 too, so the loop has no branches.
void normal_over_opaque_scalar(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t sa = s[i * 4 + 3];
    const std::uint32_t inv = 255 - sa;
    for (std::size_t c = 0; c < 3; ++c) {
      d[i * 4 + c] =
          static_cast<std::uint8_t>(div255(s[i * 4 + c] * sa + d[i * 4 + c] * inv + 127));
    }
    d[i * 4 + 3] = 255;
  }
}

template <bool kConst>
void table_blend_scalar(std::uint8_t* d, const std::uint8_t* s, std::size_t n, std::uint8_t k) {
  const std::uint8_t* table = mul_table();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t a = kConst ? k : s[i * 4 + 3];
    const std::uint8_t* ta = table + a * 256;
    const std::uint8_t* ti = table + (255 - a) * 256;
    for (std::size_t c = 0; c < 3; ++c) {
      const std::uint32_t v = std::uint32_t{ta[s[i * 4 + c]]} + ti[d[i * 4 + c]];
      d[i * 4 + c] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
    }
  }
}

#if defined(QUOREL_PIXEL_VECTORS)
// Four pixels at a time, with the same integer results as the scalar loops.
// Sprites are mostly clear or solid: a clear group leaves the opaque
// destination as it is and a solid one is the source itself, both exactly
// what the formula gives.
void normal_over_opaque(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  constexpr std::uint64_t kAlphas = 0xFF000000FF000000u;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    std::uint64_t sw[2];
    std::memcpy(sw, s + i * 4, 16);
    const std::uint64_t alphas_or = (sw[0] | sw[1]) & kAlphas;
    if (alphas_or == 0) continue;
    if ((sw[0] & sw[1] & kAlphas) == kAlphas) {
      std::memcpy(d + i * 4, sw, 16);
      continue;
    }
    U16x8 sv;
    U16x8 dv;
    std::memcpy(&sv, sw, 16);
    std::memcpy(&dv, d + i * 4, 16);
    const U16x8 out = over_opaque_x4(sv, dv);
    std::memcpy(d + i * 4, &out, 16);
  }
  normal_over_opaque_scalar(d + i * 4, s + i * 4, n - i);
}

// Bit 0 of the result is set when every lane of `a` is, bit 1 when every
// lane of `b` is (both comparison masks): one horizontal step for two tests.
inline std::uint32_t all_lanes2(U32x4 a, U32x4 b) {
  const U32x4 both = (a & 1) | (b & 2);
  std::uint64_t h[2];
  std::memcpy(h, &both, 16);
  const std::uint64_t x = h[0] & h[1];
  return static_cast<std::uint32_t>(x & (x >> 32));
}

// "Over" onto a destination that is not wholly opaque. Layers drawn onto
// work buffers are mostly clear or solid with soft edges, and work buffers
// are often clear where nothing was drawn yet, so each group of four takes
// the cheapest form that gives the same result: a clear source leaves the
// destination, a solid source or a clear destination gives the source, an
// opaque destination needs no per-pixel divisor, and only the rest pays for
// the general division.
void normal_over(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  constexpr std::uint64_t kAlphas = 0xFF000000FF000000u;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    std::uint64_t sw[2];
    std::memcpy(sw, s + i * 4, 16);
    if (((sw[0] | sw[1]) & kAlphas) == 0) continue;
    U32x4 sv;
    U32x4 dv;
    std::memcpy(&sv, sw, 16);
    std::memcpy(&dv, d + i * 4, 16);
    const U32x4 sa = sv >> 24;
    const U32x4 da = dv >> 24;
    const U32x4 clear = std::bit_cast<U32x4>(sa == 0);
    const U32x4 gives_source = std::bit_cast<U32x4>(sa == 255) | std::bit_cast<U32x4>(da == 0);
    const std::uint32_t all = all_lanes2(gives_source | clear, std::bit_cast<U32x4>(da == 255));
    U32x4 out;
    if (all & 1) {
      out = select_lanes(clear, dv, sv);
    } else if (all & 2) {
      out =
          std::bit_cast<U32x4>(over_opaque_x4(std::bit_cast<U16x8>(sv), std::bit_cast<U16x8>(dv)));
    } else {
      out = blend_normal_x4(dv, sv);
    }
    std::memcpy(d + i * 4, &out, 16);
  }
  for (; i < n; ++i) store(d + i * 4, blend_normal(load(d + i * 4), load(s + i * 4)));
}

// a*s/255 + (255-a)*d/255 with both products rounded down. The sum of the
// two floors never exceeds 255, so the cap of the table rule never applies.
inline U16x8 table_blend_lanes(U16x8 s, U16x8 d, U16x8 a) {
  const U16x8 x = s * a;
  const U16x8 y = d * (255 - a);
  return ((x + 1 + (x >> 8)) >> 8) + ((y + 1 + (y >> 8)) >> 8);
}

template <bool kConst>
void table_blend(std::uint8_t* d, const std::uint8_t* s, std::size_t n, std::uint8_t k) {
  const U16x8 keep_alpha = {0, 0xFF00, 0, 0xFF00, 0, 0xFF00, 0, 0xFF00};
  const U16x8 colour = ~keep_alpha;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    U16x8 sv;
    U16x8 dv;
    std::memcpy(&sv, s + i * 4, 16);
    std::memcpy(&dv, d + i * 4, 16);
    const U16x8 s_ga = sv >> 8;
    U16x8 a;
    if constexpr (kConst) {
      a = U16x8{} + k;
    } else {
      a = __builtin_shufflevector(s_ga, s_ga, 1, 1, 3, 3, 5, 5, 7, 7);
    }
    const U16x8 rb = table_blend_lanes(sv & 0xFF, dv & 0xFF, a);
    const U16x8 ga = table_blend_lanes(s_ga, dv >> 8, a);
    const U16x8 out = ((rb | (ga << 8)) & colour) | (dv & keep_alpha);
    std::memcpy(d + i * 4, &out, 16);
  }
  table_blend_scalar<kConst>(d + i * 4, s + i * 4, n - i, k);
}
#else
void normal_over_opaque(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  normal_over_opaque_scalar(d, s, n);
}

void normal_over(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    store(d + i * 4, blend_normal(load(d + i * 4), load(s + i * 4)));
}

template <bool kConst>
void table_blend(std::uint8_t* d, const std::uint8_t* s, std::size_t n, std::uint8_t k) {
  table_blend_scalar<kConst>(d, s, n, k);
}
#endif

template <BlendMode M>
void blend_each(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    store(d + i * 4, blend_word(load(d + i * 4), load(s + i * 4), M));
}

template <BlendMode M>
void fill_each(std::uint8_t* d, std::uint32_t colour, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) store(d + i * 4, blend_word(load(d + i * 4), colour, M));
}

// Calls f(std::integral_constant<BlendMode, M>{}) for the run-time `mode`, so
// that one switch picks the per-pixel loop of every row operation. Copy is
// not dispatched: every caller has a plain copy or store for it.
template <class F>
void with_per_pixel_mode(BlendMode mode, F&& f) {
  using M = BlendMode;
  switch (mode) {
    case M::Normal:
      return f(std::integral_constant<M, M::Normal>{});
    case M::Copy:
      return;
    case M::Add:
      return f(std::integral_constant<M, M::Add>{});
    case M::Subtract:
      return f(std::integral_constant<M, M::Subtract>{});
    case M::Multiply:
      return f(std::integral_constant<M, M::Multiply>{});
    case M::Screen:
      return f(std::integral_constant<M, M::Screen>{});
    case M::Darken:
      return f(std::integral_constant<M, M::Darken>{});
    case M::Lighten:
      return f(std::integral_constant<M, M::Lighten>{});
    case M::LuminanceMask:
      return f(std::integral_constant<M, M::LuminanceMask>{});
  }
}

}  // namespace

void blend_row(BlendMode mode, std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  if (mode == BlendMode::Copy) {
    std::memcpy(d, s, n * 4);
    return;
  }
  if (mode == BlendMode::Normal) {
    if (row_opaque(d, n)) {
      normal_over_opaque(d, s, n);
    } else {
      normal_over(d, s, n);
    }
    return;
  }
  with_per_pixel_mode(mode, [&](auto m) { blend_each<decltype(m)::value>(d, s, n); });
}

void fill_row(BlendMode mode, std::uint8_t* d, std::uint32_t colour, std::size_t n) {
  const std::uint32_t sa = colour >> 24;
  if (mode == BlendMode::Copy || (mode == BlendMode::Normal && sa == 255)) {
    for (std::size_t i = 0; i < n; ++i) store(d + i * 4, colour);
    return;
  }
  if (mode == BlendMode::Normal && sa == 0) return;
  with_per_pixel_mode(mode, [&](auto m) { fill_each<decltype(m)::value>(d, colour, n); });
}

void blend_alpha_row(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  table_blend<false>(d, s, n, 0);
}

void blend_const_row(std::uint8_t* d, const std::uint8_t* s, std::size_t n, std::uint8_t k) {
  table_blend<true>(d, s, n, k);
}

}  // namespace quorel::pixel
