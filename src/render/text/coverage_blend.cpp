#include "render/text/coverage_blend.h"

#include <cstring>

namespace quorel {
namespace {

// floor(x / (oa * 255)) for x < 2^25 as (x * m) >> 41: with m = 2^41 / d + 1
// and d <= 2^16 the error stays below 1/d, so the quotient is exact.
struct Reciprocals {
  std::uint64_t m[256] = {};
  Reciprocals() {
    for (std::uint64_t oa = 1; oa < 256; ++oa) m[oa] = (std::uint64_t{1} << 41) / (oa * 255) + 1;
  }
};
const Reciprocals kReciprocals;

inline std::uint8_t div_by_out_alpha(std::uint32_t x, std::uint32_t out_alpha) {
  const std::uint64_t q = (std::uint64_t{x} * kReciprocals.m[out_alpha]) >> 41;
  return static_cast<std::uint8_t>(q > 255 ? 255 : q);
}

struct Source {
  std::uint32_t colour;
  std::uint32_t alpha;
  std::uint32_t r, g, b;
  explicit Source(std::uint32_t c)
      : colour(c), alpha(c >> 24), r(c & 0xFF), g((c >> 8) & 0xFF), b((c >> 16) & 0xFF) {}
};

// One pixel, with the closed forms of the common cases.
[[gnu::always_inline]] inline void blend_pixel(std::uint8_t* dst, std::uint32_t k,
                                               const Source& s) {
  const std::uint32_t ka = k * s.alpha;
  if (ka <= 127) return;
  if (ka >= 64898) {  // effective alpha 255: store the colour
    const std::uint32_t opaque = s.colour | 0xFF000000u;
    std::memcpy(dst, &opaque, 4);
    return;
  }
  const std::uint32_t a = (ka + 127) / 255;
  const std::uint32_t da = dst[3];
  if (da == 0) {
    // Over nothing the rounded blend reduces to the colour itself.
    const std::uint32_t word = (s.colour & 0x00FFFFFFu) | (a << 24);
    std::memcpy(dst, &word, 4);
    return;
  }
  if (da == 255) {
    // Over an opaque pixel the rounded blend reduces to
    // (source x a + destination x (255 - a) + 127) / 255, alpha 255.
    const std::uint32_t ia = 255 - a;
    dst[0] = static_cast<std::uint8_t>((s.r * a + dst[0] * ia + 127) / 255);
    dst[1] = static_cast<std::uint8_t>((s.g * a + dst[1] * ia + 127) / 255);
    dst[2] = static_cast<std::uint8_t>((s.b * a + dst[2] * ia + 127) / 255);
    return;
  }
  const std::uint32_t n = (255 - a) * da;
  const std::uint32_t out_alpha = a + (n + 127) / 255;
  const std::uint32_t sa = 255 * a;
  const std::uint32_t half = out_alpha * 255 / 2;
  dst[0] = div_by_out_alpha(s.r * sa + n * dst[0] + half, out_alpha);
  dst[1] = div_by_out_alpha(s.g * sa + n * dst[1] + half, out_alpha);
  dst[2] = div_by_out_alpha(s.b * sa + n * dst[2] + half, out_alpha);
  dst[3] = static_cast<std::uint8_t>(out_alpha);
}

#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Four pixels at a time through the compiler's portable vector types (SSE2 on
// x86-64, NEON on arm64), with the same integer results as blend_pixel.
using U8x8 = std::uint8_t __attribute__((vector_size(8)));
using U16x8 = std::uint16_t __attribute__((vector_size(16)));
using U32x4 = std::uint32_t __attribute__((vector_size(16)));
using I32x4 = std::int32_t __attribute__((vector_size(16)));
using U64x2 = std::uint64_t __attribute__((vector_size(16)));

// (x + 127) / 255 rounded down, for x <= 65407: with t = x + 128 this is
// (t + (t >> 8)) >> 8 (no multiple of 255 lies in (x + 127, x + 127.5]).
template <class V>
inline V div255_rounded(V x) {
  const V t = x + 128;
  return (t + (t >> 8)) >> 8;
}

// y / 255 rounded down, exact for y < 2^24 - 1: with Q the quotient,
// (y + Q + 1) >> 8 is Q again, and starting from the estimate y >> 8 one round
// lands within 1 of Q and a second one on it.
inline U32x4 div255_wide(U32x4 y) {
  const U32x4 estimate = (y + (y >> 8) + 1) >> 8;
  return (y + estimate + 1) >> 8;
}

// ceil(2^24 / oa): for t < 256 x oa, (t x m) >> 24 is t / oa rounded down
// and the product stays below 2^32.
struct Quotients {
  std::uint32_t m[256] = {};
  Quotients() {
    for (std::uint32_t oa = 1; oa < 256; ++oa) m[oa] = ((1u << 24) + oa - 1) / oa;
  }
};
const Quotients kQuotients;

class RowKernel {
 public:
  explicit RowKernel(const Source& s)
      : alpha_(static_cast<std::uint16_t>(s.alpha)),
        src_rb_{lane(s.r), lane(s.b), lane(s.r), lane(s.b),
                lane(s.r), lane(s.b), lane(s.r), lane(s.b)},
        src_ga_{lane(s.g), 0, lane(s.g), 0, lane(s.g), 0, lane(s.g), 0},
        rgb_(U32x4{} + (s.colour & 0x00FFFFFFu)),
        full_(U32x4{} + (s.colour | 0xFF000000u)),
        src_r_(s.r),
        src_g_(s.g),
        src_b_(s.b),
        opaque_colour_(s.alpha == 255),
        src_(&s) {}

  // Pixels d[0..4) at coverage k4 (the four bytes, first pixel lowest).
  inline void blend4(std::uint8_t* d, std::uint32_t k4) const {
    if (k4 == 0xFFFFFFFFu && opaque_colour_) {
      std::memcpy(d, &full_, 16);
      return;
    }
    U32x4 dv;
    std::memcpy(&dv, d, 16);
    U32x4 out;
    if (!blend_uniform(dv, k4, out)) {
      // Mixed alphas: the vector blend pays off when every pixel is covered;
      // otherwise the covered ones go one by one.
      if (((k4 - 0x01010101u) & ~k4 & 0x80808080u) != 0) {
        blend_each(d, k4, 4);
        return;
      }
      out = over_any(dv, effective_alpha(k4));
    }
    std::memcpy(d, &out, 16);
  }

  // The last `rest` (1..3) pixels of a row.
  inline void blend_tail(std::uint8_t* d, std::uint32_t k4, std::size_t rest) const {
    // Padding repeats the last pixel at zero coverage: it changes nothing and
    // keeps a run of opaque or transparent pixels on its fast path.
    std::uint32_t p[3];
    std::memcpy(&p[0], d, 4);
    p[1] = p[0];
    if (rest > 1) std::memcpy(&p[1], d + 4, 4);
    p[2] = p[1];
    if (rest > 2) std::memcpy(&p[2], d + 8, 4);
    const U32x4 dv = {p[0], p[1], p[2], p[2]};
    U32x4 out;
    if (!blend_uniform(dv, k4, out)) {
      blend_each(d, k4, rest);
      return;
    }
    // Whole lanes straight from the register: a round trip through memory
    // would stall on store forwarding.
    if (rest == 1) {
      const std::uint32_t word = out[0];
      std::memcpy(d, &word, 4);
      return;
    }
    const std::uint64_t pair = reinterpret_cast<U64x2>(out)[0];
    std::memcpy(d, &pair, 8);
    if (rest == 3) {
      const std::uint32_t word = out[2];
      std::memcpy(d + 8, &word, 4);
    }
  }

 private:
  // The blend of four pixels that are all opaque or all transparent into
  // `out`; false for any other run.
  inline bool blend_uniform(U32x4 dv, std::uint32_t k4, U32x4& out) const {
    const U64x2 alphas = reinterpret_cast<U64x2>(dv & 0xFF000000u);
    if ((alphas[0] & alphas[1]) == 0xFF000000FF000000ull) {
      out = over_opaque(dv, effective_alpha(k4));
      return true;
    }
    if ((alphas[0] | alphas[1]) == 0) {
      out = over_transparent(dv, effective_alpha(k4));
      return true;
    }
    return false;
  }

  // Pixel by pixel, straight in memory.
  inline void blend_each(std::uint8_t* d, std::uint32_t k4, std::size_t n) const {
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint32_t k = (k4 >> (8 * j)) & 0xFF;
      if (k != 0) blend_pixel(d + 4 * j, k, *src_);
    }
  }

  static std::uint16_t lane(std::uint32_t v) { return static_cast<std::uint16_t>(v); }

  // round(k x alpha / 255) of each pixel, in both 16-bit lanes of its word.
  inline U16x8 effective_alpha(std::uint32_t k4) const {
    U8x8 bytes = {};
    std::memcpy(&bytes, &k4, 4);
    const U16x8 k = __builtin_convertvector(bytes, U16x8);
    const U16x8 pairs = __builtin_shufflevector(k, k, 0, 0, 1, 1, 2, 2, 3, 3);
    if (opaque_colour_) return pairs;
    return div255_rounded(pairs * alpha_);
  }

  // Over opaque pixels: (source x a + destination x (255 - a) + 127) / 255,
  // alpha 255; a = 0 keeps the pixel and a = 255 stores the colour. Each
  // 16-bit lane holds one channel: R and B from the even bytes, G and A from
  // the odd ones.
  inline U32x4 over_opaque(U32x4 dv, U16x8 a) const {
    const U16x8 ia = 255 - a;
    const U16x8 d16 = reinterpret_cast<U16x8>(dv);
    const U16x8 rb = div255_rounded(src_rb_ * a + (d16 & 0xFF) * ia);
    const U16x8 ga = div255_rounded(src_ga_ * a + (d16 >> 8) * ia);
    return reinterpret_cast<U32x4>(rb | (ga << 8)) | 0xFF000000u;
  }

  // Over transparent pixels: the colour with alpha a, or the pixel as it was
  // when a is 0.
  inline U32x4 over_transparent(U32x4 dv, U16x8 a) const {
    const U32x4 a32 = reinterpret_cast<U32x4>(a);
    const U32x4 keep = reinterpret_cast<U32x4>(a32 == 0);
    return (dv & keep) | ((rgb_ | (a32 << 24)) & ~keep);
  }

  // The full blend, one pixel per 32-bit lane. A channel is
  // (255 a sc + n dc + half) / (255 oa) = (a sc + (n dc + half) / 255) / oa,
  // both divisions rounding down; the numerator is capped at 256 oa - 1 so the
  // quotient is capped at 255 and the product with the reciprocal fits.
  inline U32x4 over_any(U32x4 dv, U16x8 a_pairs) const {
    const U32x4 a = reinterpret_cast<U32x4>(a_pairs) & 0xFFFF;
    const U16x8 a16 = reinterpret_cast<U16x8>(a);
    const U32x4 da = dv >> 24;
    // (255 - a) x da < 2^16, so 16-bit lanes (the high halves multiply 0 by 0).
    const U32x4 n =
        reinterpret_cast<U32x4>(reinterpret_cast<U16x8>(255 - a) * reinterpret_cast<U16x8>(da));
    const U32x4 oa = a + div255_rounded(n);
    const U32x4 half = ((oa << 8) - oa) >> 1;
    const I32x4 cap = reinterpret_cast<I32x4>((oa << 8) - 1);
    const U32x4 m = {kQuotients.m[oa[0]], kQuotients.m[oa[1]], kQuotients.m[oa[2]],
                     kQuotients.m[oa[3]]};
    auto channel = [&](U32x4 dc, std::uint16_t sc) {
      const U32x4 sa = reinterpret_cast<U32x4>(a16 * sc);
      I32x4 t = reinterpret_cast<I32x4>(sa + div255_wide(n * dc + half));
      t = t > cap ? cap : t;
      return (reinterpret_cast<U32x4>(t) * m) >> 24;
    };
    const U32x4 r = channel(dv & 0xFF, src_r_);
    const U32x4 g = channel((dv >> 8) & 0xFF, src_g_);
    const U32x4 b = channel((dv >> 16) & 0xFF, src_b_);
    const U32x4 out = r | (g << 8) | (b << 16) | (oa << 24);
    const U32x4 keep = reinterpret_cast<U32x4>(a == 0);
    return (dv & keep) | (out & ~keep);
  }

  std::uint16_t alpha_;
  U16x8 src_rb_;
  U16x8 src_ga_;
  U32x4 rgb_;
  U32x4 full_;
  std::uint16_t src_r_, src_g_, src_b_;
  bool opaque_colour_;
  const Source* src_;
};

void blend_block_vector(std::uint8_t* dst, std::size_t dst_stride, const std::uint8_t* coverage,
                        std::size_t coverage_stride, std::size_t cols, std::size_t rows,
                        const Source& s) {
  const RowKernel kernel(s);
  const std::size_t rest = cols % 4;
  const std::size_t body = cols - rest;
  for (std::size_t row = 0; row < rows; ++row, dst += dst_stride, coverage += coverage_stride) {
    for (std::size_t i = 0; i < body; i += 4) {
      std::uint32_t k4;
      std::memcpy(&k4, coverage + i, 4);
      if (k4 != 0) kernel.blend4(dst + i * 4, k4);  // glyph masks are mostly blank
    }
    if (rest == 0) continue;
    std::uint32_t k4 = 0;
    for (std::size_t j = 0; j < rest; ++j) k4 |= std::uint32_t{coverage[body + j]} << (8 * j);
    if (k4 != 0) kernel.blend_tail(dst + body * 4, k4, rest);
  }
}
#endif

}  // namespace

void blend_coverage_block(std::uint8_t* dst, std::size_t dst_stride, const std::uint8_t* coverage,
                          std::size_t coverage_stride, std::size_t cols, std::size_t rows,
                          std::uint32_t colour) {
  const Source s(colour);
  if (s.alpha == 0) return;
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  blend_block_vector(dst, dst_stride, coverage, coverage_stride, cols, rows, s);
#else
  for (std::size_t row = 0; row < rows; ++row, dst += dst_stride, coverage += coverage_stride) {
    for (std::size_t i = 0; i < cols; ++i) {
      if (coverage[i] != 0) blend_pixel(dst + i * 4, coverage[i], s);
    }
  }
#endif
}

}  // namespace quorel
