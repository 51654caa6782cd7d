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
inline U32x4 load4(const std::uint8_t* p) {
  U32x4 v;
  std::memcpy(&v, p, 16);
  return v;
}

inline void store4(std::uint8_t* p, U32x4 v) { std::memcpy(p, &v, 16); }

// "Over" of four source pixels onto four destination pixels, each group
// taking the cheapest form that gives the same result: an opaque
// destination needs no per-pixel divisor; a clear source lane leaves the
// destination, and a solid source lane or a clear destination lane gives the
// source; only the rest pays for the general division.
inline U32x4 over_x4(U32x4 dv, U32x4 sv) {
  if (all_alpha_full(dv)) {
    return std::bit_cast<U32x4>(over_opaque_x4(std::bit_cast<U16x8>(sv), std::bit_cast<U16x8>(dv)));
  }
  const U32x4 sa = sv >> 24;
  const U32x4 da = dv >> 24;
  const U32x4 clear = std::bit_cast<U32x4>(sa == 0);
  const U32x4 gives_source = std::bit_cast<U32x4>(sa == 255) | std::bit_cast<U32x4>(da == 0);
  if (all_lanes_set(gives_source | clear)) return select_lanes(clear, dv, sv);
  return blend_normal_x4(dv, sv);
}

// Layers are mostly clear or solid: a clear group is only read, a solid one
// is stored as it is, both exactly what the formula gives.
inline void over_group(std::uint8_t* d, U32x4 sv) {
  if (all_alpha_zero(sv)) return;
  if (all_alpha_full(sv)) {
    store4(d, sv);
    return;
  }
  store4(d, over_x4(load4(d), sv));
}

void normal_over(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  std::size_t i = 0;
  // Sixteen pixels per test over the clear stretches of a layer.
  for (; i + 16 <= n; i += 16) {
    const U32x4 s0 = load4(s + i * 4);
    const U32x4 s1 = load4(s + i * 4 + 16);
    const U32x4 s2 = load4(s + i * 4 + 32);
    const U32x4 s3 = load4(s + i * 4 + 48);
    if (all_alpha_zero((s0 | s1) | (s2 | s3))) continue;
    over_group(d + i * 4, s0);
    over_group(d + i * 4 + 16, s1);
    over_group(d + i * 4 + 32, s2);
    over_group(d + i * 4 + 48, s3);
  }
  for (; i + 8 <= n; i += 8) {
    const U32x4 s0 = load4(s + i * 4);
    const U32x4 s1 = load4(s + i * 4 + 16);
    if (all_alpha_zero(s0 | s1)) continue;
    over_group(d + i * 4, s0);
    over_group(d + i * 4 + 16, s1);
  }
  if (i + 4 <= n) {
    over_group(d + i * 4, load4(s + i * 4));
    i += 4;
  }
  for (; i < n; ++i) store(d + i * 4, blend_normal(load(d + i * 4), load(s + i * 4)));
}

// One translucent colour over a run: over opaque pixels the colour's share of
// every channel (sc * sa + 127) is the same for the whole run, so each
// channel costs one multiply-add and the division by 255.
// Reads s and writes d (which may be the same); with kOpaque every alpha
// byte written is 255.
template <bool kOpaque>
void fill_over(std::uint8_t* d, const std::uint8_t* s, std::uint32_t colour, std::size_t n) {
  const U32x4 cv = U32x4{} + colour;
  const U16x8 c16 = std::bit_cast<U16x8>(cv);
  const U16x8 sa = U16x8{} + static_cast<std::uint16_t>(colour >> 24);
  const U16x8 inv = 255 - sa;
  const U16x8 share_rb = (c16 & 0xFF) * sa + 127;
  const U16x8 share_ga = (c16 >> 8) * sa + 127;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const U32x4 dv = load4(s + i * 4);
    U32x4 out;
    if (all_alpha_full(dv)) {
      const U16x8 d16 = std::bit_cast<U16x8>(dv);
      const U16x8 y_rb = share_rb + (d16 & 0xFF) * inv;
      const U16x8 y_ga = share_ga + (d16 >> 8) * inv;
      const U16x8 rb = div255_floor(y_rb);
      const U16x8 ga = div255_floor(y_ga);
      out = std::bit_cast<U32x4>(rb | (ga << 8)) | 0xFF000000u;
    } else {
      out = over_x4(dv, cv);
      if constexpr (kOpaque) out |= 0xFF000000u;
    }
    store4(d + i * 4, out);
  }
  for (; i < n; ++i) {
    const std::uint32_t w = blend_normal(load(s + i * 4), colour);
    store(d + i * 4, kOpaque ? (w | 0xFF000000u) : w);
  }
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
void normal_over(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    store(d + i * 4, blend_normal(load(d + i * 4), load(s + i * 4)));
}

template <bool kOpaque>
void fill_over(std::uint8_t* d, const std::uint8_t* s, std::uint32_t colour, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t w = blend_normal(load(s + i * 4), colour);
    store(d + i * 4, kOpaque ? (w | 0xFF000000u) : w);
  }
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
    normal_over(d, s, n);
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
  if (mode == BlendMode::Normal) {
    if (sa != 0) fill_over<false>(d, d, colour, n);
    return;
  }
  with_per_pixel_mode(mode, [&](auto m) { fill_each<decltype(m)::value>(d, colour, n); });
}

void fill_row_from(std::uint8_t* d, const std::uint8_t* s, std::uint32_t colour, std::size_t n,
                   bool opaque) {
  const std::uint32_t sa = colour >> 24;
  if (sa == 255) {
    for (std::size_t i = 0; i < n; ++i) store(d + i * 4, colour);
    return;
  }
  if (sa == 0) {
    // Over a clear colour every pixel stays; only the copy (and the alpha) is left.
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t w = load(s + i * 4);
      store(d + i * 4, opaque ? (w | 0xFF000000u) : w);
    }
    return;
  }
  if (opaque) {
    fill_over<true>(d, s, colour, n);
  } else {
    fill_over<false>(d, s, colour, n);
  }
}

void blend_alpha_row(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  table_blend<false>(d, s, n, 0);
}

void blend_const_row(std::uint8_t* d, const std::uint8_t* s, std::size_t n, std::uint8_t k) {
  table_blend<true>(d, s, n, k);
}

}  // namespace quorel::pixel
