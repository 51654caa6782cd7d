#include "render/text/coverage_blend.h"

#include <bit>
#include <cstring>
#include <optional>

#include "render/blend_inline.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace quorel {
namespace {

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
  std::uint32_t word;
  std::memcpy(&word, dst, 4);
  word = pixel::blend_normal(word, (s.colour & 0x00FFFFFFu) | (a << 24));
  std::memcpy(dst, &word, 4);
}

// The top-left pixel of quad q (0 or 1) of a pair.
inline std::uint8_t* quad_at(std::uint8_t* dst, std::size_t dst_stride,
                             const CoverageQuads::Pair& pair, int q) {
  return dst + std::size_t{pair.row[q]} * dst_stride + std::size_t{pair.col[q]} * 4;
}

inline std::uint32_t quad_coverage(const CoverageQuads::Pair& pair, int q) {
  return static_cast<std::uint32_t>(pair.coverage >> (32 * q));
}

#if defined(QUOREL_PIXEL_VECTORS)
// Four pixels at a time through the blend kernels' vector types, with the
// same integer results as blend_pixel.
using pixel::U16x8;
using pixel::U32x4;
using U64x2 = std::uint64_t __attribute__((vector_size(16)));

// (x + 127) / 255 rounded down, for x <= 65407: with t = x + 128 this is
// (t + (t >> 8)) >> 8 (no multiple of 255 lies in (x + 127, x + 127.5]).
template <class V>
inline V div255_rounded(V x) {
  const V t = x + 128;
  return (t + (t >> 8)) >> 8;
}

class RowKernel {
 public:
  explicit RowKernel(const Source& s)
      : alpha_(static_cast<std::uint16_t>(s.alpha)),
        src_rb_{lane(s.r), lane(s.b), lane(s.r), lane(s.b),
                lane(s.r), lane(s.b), lane(s.r), lane(s.b)},
        src_ga_{lane(s.g), 0, lane(s.g), 0, lane(s.g), 0, lane(s.g), 0},
        rgb_(U32x4{} + (s.colour & 0x00FFFFFFu)),
        full_(U32x4{} + (s.colour | 0xFF000000u)),
        opaque_colour_(s.alpha == 255),
        black_((s.colour & 0x00FFFFFFu) == 0) {
    channels_[0] = pixel::F32x4{} + static_cast<float>(s.r);
    channels_[1] = pixel::F32x4{} + static_cast<float>(s.g);
    channels_[2] = pixel::F32x4{} + static_cast<float>(s.b);
  }

  // Pixels d[0..4) at coverage k4 (the four bytes, first pixel lowest).
  inline void blend4(std::uint8_t* d, std::uint32_t k4) const {
    if (k4 == 0xFFFFFFFFu && opaque_colour_) {
      std::memcpy(d, &full_, 16);
      return;
    }
    U32x4 dv;
    std::memcpy(&dv, d, 16);
    const U32x4 out = step(dv, k4);
    std::memcpy(d, &out, 16);
  }

  // The blend of four pixels held in a register: each group takes the
  // cheapest form that gives the rule's result, and only groups mixing
  // alphas over coloured pixels pay for the general division.
  [[gnu::always_inline]] inline U32x4 step(U32x4 dv, std::uint32_t k4) const {
    const U32x4 a = effective_alpha(k4);
    const pixel::GroupTraits t = pixel::group_traits(dv);
    if (t.opaque) return over_opaque(dv, a);
    if (t.clear) return over_transparent(dv, a);
    if (black_ && t.black) return black_over_black(dv, a);
    return pixel::blend_colour_x4(dv, a, channels_, black_);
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
    const U32x4 out = step(U32x4{p[0], p[1], p[2], p[2]}, k4);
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
  static std::uint16_t lane(std::uint32_t v) { return static_cast<std::uint16_t>(v); }

  // round(k x alpha / 255) of each pixel, one per lane.
  inline U32x4 effective_alpha(std::uint32_t k4) const {
    const U32x4 k = pixel::widen_bytes(k4);
    if (opaque_colour_) return k;
    // k * alpha < 2^16: a 16-bit multiply per lane, the high halves zero.
    return div255_rounded(std::bit_cast<U32x4>(std::bit_cast<U16x8>(k) * alpha_));
  }

  // Over opaque pixels: the blend kernels' divisor-free rule with the
  // colour's channels split into lanes once per row kernel; a = 0 keeps the
  // pixel and a = 255 stores the colour.
  inline U32x4 over_opaque(U32x4 dv, U32x4 a) const {
    const U16x8 a16 = std::bit_cast<U16x8>(a | (a << 16));  // a in both halves of each word
    const U16x8 d16 = std::bit_cast<U16x8>(dv);
    const U16x8 rb = pixel::over_opaque_lanes(src_rb_, d16 & 0xFF, a16);
    const U16x8 ga = pixel::over_opaque_lanes(src_ga_, d16 >> 8, a16);
    return std::bit_cast<U32x4>(rb | (ga << 8)) | 0xFF000000u;
  }

  // Black over black pixels: the colour stays black and only the alpha
  // moves, a + round((255 - a) x da / 255); a is 0 keeps the pixel.
  static inline U32x4 black_over_black(U32x4 dv, U32x4 a) {
    const U32x4 da = dv >> 24;
    // (255 - a) x da < 2^16: a 16-bit multiply per lane, the high halves zero.
    const U32x4 n = std::bit_cast<U32x4>(std::bit_cast<U16x8>(255 - a) * std::bit_cast<U16x8>(da));
    return (a + div255_rounded(n)) << 24;
  }

  // Over transparent pixels: the colour with alpha a, or the pixel as it was
  // when a is 0.
  inline U32x4 over_transparent(U32x4 dv, U32x4 a) const {
    const U32x4 keep = reinterpret_cast<U32x4>(a == 0);
    return (dv & keep) | ((rgb_ | (a << 24)) & ~keep);
  }

  std::uint16_t alpha_;
  U16x8 src_rb_;
  U16x8 src_ga_;
  U32x4 rgb_;
  U32x4 full_;
  bool opaque_colour_;
  bool black_;
  pixel::F32x4 channels_[3];  // R, G, B as floats, for the general blend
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

void blend_block_vector(std::uint8_t* dst, std::size_t dst_stride, const CoverageQuads& quads,
                        const Source& s) {
  const RowKernel kernel(s);
  for (const CoverageQuads::Pair& pair : quads.pairs) {
    for (int q = 0; q < 2; ++q) {
      const std::uint32_t k4 = quad_coverage(pair, q);
      if (k4 != 0) kernel.blend4(quad_at(dst, dst_stride, pair, q), k4);
    }
  }
}
#endif

#if defined(QUOREL_PIXEL_VECTORS) && defined(__x86_64__)
// Eight pixels at a time in 256-bit registers, for x86 processors that have
// AVX2 and FMA (chosen at run time): the same forms and integer results as
// RowKernel, half the instructions per pixel. Every function here carries the
// target itself so that the rest of the build stays at the base instruction
// set.
#define QUOREL_COVERAGE_AVX2 1
#define QUOREL_AVX2_TARGET gnu::target("avx2,fma")
#define QUOREL_AVX2 [[QUOREL_AVX2_TARGET, gnu::always_inline]] inline

bool has_avx2_and_fma() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

// round(x / 255) of every 32-bit lane holding x <= 65407: with t = x + 128
// that is (t + (t >> 8)) >> 8, the same as floor(257 t / 2^16), the high
// half of a 16-bit multiply (the two numerators differ by the fraction of
// t / 256 alone, which cannot carry a whole number past a multiple of 256).
// The high halves of the lanes are zero and stay so.
QUOREL_AVX2 __m256i div255_rounded_x8(__m256i x) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi32(128)), _mm256_set1_epi16(257));
}

// floor(y / 255) in every 16-bit lane, as div255_floor().
QUOREL_AVX2 __m256i div255_floor_x8(__m256i y) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(y, _mm256_set1_epi16(-0x7F7F)), 7);
}

QUOREL_AVX2 __m256 lanes_to_float_x8(__m256i v) { return _mm256_cvtepi32_ps(v); }

struct Kernel8 {
  __m256i alpha;  // the colour's alpha in every 16-bit lane
  __m256i src_rb;
  __m256i src_ga;
  __m256i rgb;
  __m256i full;
  __m256 channels[3];
  bool opaque_colour;
  bool black;
};

QUOREL_AVX2 Kernel8 make_kernel8(const Source& s) {
  Kernel8 k;
  k.alpha = _mm256_set1_epi16(static_cast<short>(s.alpha));
  k.src_rb = _mm256_set1_epi32(static_cast<int>(s.r | (s.b << 16)));
  k.src_ga = _mm256_set1_epi32(static_cast<int>(s.g));
  k.rgb = _mm256_set1_epi32(static_cast<int>(s.colour & 0x00FFFFFFu));
  k.full = _mm256_set1_epi32(static_cast<int>(s.colour | 0xFF000000u));
  k.channels[0] = _mm256_set1_ps(static_cast<float>(s.r));
  k.channels[1] = _mm256_set1_ps(static_cast<float>(s.g));
  k.channels[2] = _mm256_set1_ps(static_cast<float>(s.b));
  k.opaque_colour = s.alpha == 255;
  k.black = (s.colour & 0x00FFFFFFu) == 0;
  return k;
}

// over_opaque_lanes() for sixteen 16-bit lanes.
QUOREL_AVX2 __m256i over_opaque_lanes_x8(__m256i s, __m256i d, __m256i a) {
  const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  const __m256i y = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(s, a),
                                                      _mm256_mullo_epi16(d, inv)),
                                     _mm256_set1_epi16(127));
  return div255_floor_x8(y);
}

// Byte C (0..2) of each pixel word, one per lane: one shuffle. A template so
// that the mask is a constant however the caller is unrolled.
template <int C>
QUOREL_AVX2 __m256i channel_x8(__m256i dv) {
  const char z = -1;
  const auto i = static_cast<char>(C);
  const __m256i pick = _mm256_setr_epi8(
      i, z, z, z, static_cast<char>(i + 4), z, z, z, static_cast<char>(i + 8), z, z, z,
      static_cast<char>(i + 12), z, z, z, i, z, z, z, static_cast<char>(i + 4), z, z, z,
      static_cast<char>(i + 8), z, z, z, static_cast<char>(i + 12), z, z, z);
  return _mm256_shuffle_epi8(dv, pick);
}

// The parts of the general "over" shared by the three channels.
struct Weights8 {
  __m256 dst_weight;  // (255 - a) x da
  __m256 half;        // floor(divisor / 2)
  __m256 divisor;     // 255 x oa
};

// floor(n / d) of channel C (0..2) of the general "over", as over_channel()
// and, with no source share, over_channel_black(), before the cap at 255.
// Every product and sum of the numerator is a whole number below 2^24, so
// the fused multiply-add gives the same as the two steps.
template <bool kShare, int C>
QUOREL_AVX2 __m256i over_channel_x8(const Kernel8& k, __m256 ws, __m256i dv, const Weights8& w) {
  __m256 n = _mm256_fmadd_ps(lanes_to_float_x8(channel_x8<C>(dv)), w.dst_weight, w.half);
  if constexpr (kShare) n = _mm256_fmadd_ps(k.channels[C], ws, n);
  return _mm256_cvttps_epi32(_mm256_div_ps(n, w.divisor));
}

// Pixel words from quotients r, g, b (below 2^15) and alphas oa (0..255),
// each capped at 255 by the saturating packs: the cap of over_quotient()
// taken after the truncation, which gives the same.
QUOREL_AVX2 __m256i pack_pixels_x8(__m256i r, __m256i g, __m256i b, __m256i oa) {
  // Per 128-bit half: the bytes of r, g, b and oa of its four pixels in turn.
  const __m256i bytes =
      _mm256_packus_epi16(_mm256_packs_epi32(r, g), _mm256_packs_epi32(b, oa));
  const __m256i transpose = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                             0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  return _mm256_shuffle_epi8(bytes, transpose);
}

// The general "over" of the colour, with or without a source share.
template <bool kShare>
QUOREL_AVX2 __m256i over_general_x8(const Kernel8& k, __m256i dv, __m256i a, __m256i oa, __m256i wd,
                                    __m256i keep) {
  // 255 x oa and 255 x a stay below 2^16: 16-bit multiplies, the high halves zero.
  const __m256i n255 = _mm256_set1_epi32(255);
  const __m256i divisor = _mm256_mullo_epi16(oa, n255);
  Weights8 w;
  w.dst_weight = lanes_to_float_x8(wd);
  w.half = lanes_to_float_x8(_mm256_srli_epi32(divisor, 1));
  // With a = 0 and da = 0 there is no divisor; those lanes are kept anyway.
  w.divisor = lanes_to_float_x8(_mm256_or_si256(divisor, _mm256_and_si256(keep, n255)));
  __m256 ws = _mm256_setzero_ps();
  if constexpr (kShare) ws = lanes_to_float_x8(_mm256_mullo_epi16(a, n255));
  const __m256i r = over_channel_x8<kShare, 0>(k, ws, dv, w);
  const __m256i g = over_channel_x8<kShare, 1>(k, ws, dv, w);
  const __m256i b = over_channel_x8<kShare, 2>(k, ws, dv, w);
  return _mm256_blendv_epi8(pack_pixels_x8(r, g, b, oa), dv, keep);
}

// RowKernel::step() for eight pixels at effective alphas a. Each test of
// the group is one vptest on the pixel words.
QUOREL_AVX2 __m256i step_x8(const Kernel8& k, __m256i dv, __m256i a) {
  const __m256i alpha_bits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  if (_mm256_testc_si256(dv, alpha_bits)) {  // every alpha 255
    const __m256i a16 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    const __m256i low = _mm256_set1_epi16(0xFF);
    const __m256i rb = over_opaque_lanes_x8(k.src_rb, _mm256_and_si256(dv, low), a16);
    const __m256i ga = over_opaque_lanes_x8(k.src_ga, _mm256_srli_epi16(dv, 8), a16);
    return _mm256_or_si256(_mm256_or_si256(rb, _mm256_slli_epi16(ga, 8)), alpha_bits);
  }
  const __m256i keep = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
  if (_mm256_testz_si256(dv, alpha_bits)) {  // every alpha 0
    return _mm256_blendv_epi8(_mm256_or_si256(k.rgb, _mm256_slli_epi32(a, 24)), dv, keep);
  }
  const __m256i da = _mm256_srli_epi32(dv, 24);
  const __m256i inv = _mm256_sub_epi32(_mm256_set1_epi32(255), a);
  // (255 - a) x da < 2^16: a 16-bit multiply per lane, the high halves zero.
  const __m256i wd = _mm256_mullo_epi16(inv, da);
  // a + round((255 - a) x da / 255), at most 255.
  const __m256i oa = _mm256_add_epi32(a, div255_rounded_x8(wd));
  if (k.black) {
    // Black over black pixels: only the alpha moves.
    if (_mm256_testz_si256(dv, _mm256_set1_epi32(0x00FFFFFF))) return _mm256_slli_epi32(oa, 24);
    return over_general_x8<false>(k, dv, a, oa, wd, keep);
  }
  return over_general_x8<true>(k, dv, a, oa, wd, keep);
}

// round(k x alpha / 255) of eight coverage bytes, one per lane.
QUOREL_AVX2 __m256i effective_alpha_x8(const Kernel8& k, std::uint64_t k8) {
  const __m256i cov = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(k8)));
  if (k.opaque_colour) return cov;
  return div255_rounded_x8(_mm256_mullo_epi16(cov, k.alpha));
}

[[QUOREL_AVX2_TARGET]] void blend_block_avx2(std::uint8_t* dst, std::size_t dst_stride,
                                             const std::uint8_t* coverage,
                                             std::size_t coverage_stride, std::size_t cols,
                                             std::size_t rows, const Source& s) {
  const Kernel8 k = make_kernel8(s);
  const std::size_t rest = cols % 8;
  const std::size_t body = cols - rest;
  // The last `rest` lanes of a row: masked loads and stores touch only those
  // pixels, and the lanes past them repeat the last one at zero coverage,
  // which changes nothing and keeps a run of opaque or transparent pixels on
  // its fast path.
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i count = _mm256_set1_epi32(static_cast<int>(rest));
  const __m256i tail_mask = _mm256_cmpgt_epi32(count, lane);
  const __m256i tail_index = _mm256_min_epi32(lane, _mm256_set1_epi32(static_cast<int>(rest) - 1));
  for (std::size_t row = 0; row < rows; ++row, dst += dst_stride, coverage += coverage_stride) {
    for (std::size_t i = 0; i < body; i += 8) {
      std::uint64_t k8;
      std::memcpy(&k8, coverage + i, 8);
      if (k8 == 0) continue;  // glyph masks are mostly blank
      std::uint8_t* d = dst + i * 4;
      if (k8 == ~std::uint64_t{0} && k.opaque_colour) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), k.full);
        continue;
      }
      const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), step_x8(k, dv, effective_alpha_x8(k, k8)));
    }
    if (rest == 0) continue;
    std::uint64_t k8 = 0;
    if ((rows - 1 - row) * coverage_stride + rest >= 8) {
      // The rows below keep eight bytes from here inside the block: one
      // load, the bytes past this row masked off.
      std::memcpy(&k8, coverage + body, 8);
      k8 &= (std::uint64_t{1} << (8 * rest)) - 1;
    } else {
      for (std::size_t j = 0; j < rest; ++j) k8 |= std::uint64_t{coverage[body + j]} << (8 * j);
    }
    if (k8 == 0) continue;
    int* d = reinterpret_cast<int*>(dst + body * 4);
    const __m256i dv = _mm256_permutevar8x32_epi32(_mm256_maskload_epi32(d, tail_mask), tail_index);
    _mm256_maskstore_epi32(d, tail_mask, step_x8(k, dv, effective_alpha_x8(k, k8)));
  }
}
[[QUOREL_AVX2_TARGET]] void blend_block_avx2(std::uint8_t* dst, std::size_t dst_stride,
                                             const CoverageQuads& quads, const Source& s) {
  const Kernel8 k = make_kernel8(s);
  const CoverageQuads::Pair* pair = quads.pairs.data();
  const CoverageQuads::Pair* const side_by_side = pair + quads.side_by_side;
  const CoverageQuads::Pair* const end = pair + quads.pairs.size();
  for (; pair != side_by_side; ++pair) {
    auto* d = reinterpret_cast<__m256i*>(quad_at(dst, dst_stride, *pair, 0));
    if (pair->coverage == ~std::uint64_t{0} && k.opaque_colour) {
      _mm256_storeu_si256(d, k.full);
      continue;
    }
    _mm256_storeu_si256(d,
                        step_x8(k, _mm256_loadu_si256(d), effective_alpha_x8(k, pair->coverage)));
  }
  for (; pair != end; ++pair) {
    auto* first = reinterpret_cast<__m128i*>(quad_at(dst, dst_stride, *pair, 0));
    auto* second = reinterpret_cast<__m128i*>(quad_at(dst, dst_stride, *pair, 1));
    const __m256i dv = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(first)),
                                               _mm_loadu_si128(second), 1);
    const __m256i out = step_x8(k, dv, effective_alpha_x8(k, pair->coverage));
    // The second quad first: a quad alone is its own second, at zero coverage.
    _mm_storeu_si128(second, _mm256_extracti128_si256(out, 1));
    _mm_storeu_si128(first, _mm256_castsi256_si128(out));
  }
}
#undef QUOREL_AVX2
#undef QUOREL_AVX2_TARGET
#endif

void blend_block_pixels(std::uint8_t* dst, std::size_t dst_stride, const std::uint8_t* coverage,
                        std::size_t coverage_stride, std::size_t cols, std::size_t rows,
                        const Source& s) {
  for (std::size_t row = 0; row < rows; ++row, dst += dst_stride, coverage += coverage_stride) {
    for (std::size_t i = 0; i < cols; ++i) {
      if (coverage[i] != 0) blend_pixel(dst + i * 4, coverage[i], s);
    }
  }
}

void blend_block_pixels(std::uint8_t* dst, std::size_t dst_stride, const CoverageQuads& quads,
                        const Source& s) {
  for (const CoverageQuads::Pair& pair : quads.pairs) {
    for (int q = 0; q < 2; ++q) {
      std::uint8_t* d = quad_at(dst, dst_stride, pair, q);
      const std::uint32_t k4 = quad_coverage(pair, q);
      for (int i = 0; i < 4; ++i) {
        const std::uint32_t k = (k4 >> (8 * i)) & 0xFF;
        if (k != 0) blend_pixel(d + i * 4, k, s);
      }
    }
  }
}

}  // namespace

CoverageQuads make_coverage_quads(std::span<const std::uint8_t> coverage, std::uint32_t width,
                                  std::uint32_t height) {
  CoverageQuads out;
  constexpr std::uint32_t kLimit = 0x10000;  // positions below it fit 16 bits
  if (width == 0 || height == 0 || width > kLimit || height > kLimit ||
      coverage.size() / width < height) {
    return out;
  }
  out.columns = (width + 3) & ~3u;
  out.rows = height;
  struct Quad {
    std::uint32_t coverage;
    std::uint16_t row, col;
  };
  const auto pair_of = [](const Quad& a, const Quad& b) {
    return CoverageQuads::Pair{
        a.coverage | (std::uint64_t{b.coverage} << 32), {a.row, b.row}, {a.col, b.col}};
  };
  std::vector<Quad> alone;
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::uint8_t* line = coverage.data() + std::size_t{row} * width;
    // The quad just before in this row, while it waits for a neighbour.
    std::optional<Quad> open;
    for (std::uint32_t col = 0; col < width; col += 4) {
      std::uint32_t k = 0;
      for (std::uint32_t j = 0; j < 4 && col + j < width; ++j) {
        k |= std::uint32_t{line[col + j]} << (8 * j);
      }
      const Quad quad{k, static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(col)};
      if (k == 0) {
        if (open) alone.push_back(*open);
        open.reset();
      } else if (open) {
        out.pairs.push_back(pair_of(*open, quad));
        open.reset();
      } else {
        open = quad;
      }
    }
    if (open) alone.push_back(*open);
  }
  out.side_by_side = out.pairs.size();
  for (std::size_t i = 0; i < alone.size(); i += 2) {
    const Quad& a = alone[i];
    out.pairs.push_back(pair_of(a, i + 1 < alone.size() ? alone[i + 1] : Quad{0, a.row, a.col}));
  }
  return out;
}

namespace coverage_kernels {

bool available(Width width) {
  switch (width) {
    case Width::Pixel:
      return true;
    case Width::Four:
#if defined(QUOREL_PIXEL_VECTORS)
      return true;
#else
      return false;
#endif
    case Width::Eight:
#if defined(QUOREL_COVERAGE_AVX2)
      return has_avx2_and_fma();
#else
      return false;
#endif
  }
  return false;
}

namespace {

// The kernel of `width` for either form of a block (its rows and columns, or
// its quads), or nothing where the build has no such kernel.
template <class... Args>
void run_kernel(Width width, std::uint32_t colour, const Args&... args) {
  const Source s(colour);
  if (s.alpha == 0) return;
  switch (width) {
    case Width::Pixel:
      return blend_block_pixels(args..., s);
    case Width::Four:
#if defined(QUOREL_PIXEL_VECTORS)
      return blend_block_vector(args..., s);
#else
      return;
#endif
    case Width::Eight:
#if defined(QUOREL_COVERAGE_AVX2)
      return blend_block_avx2(args..., s);
#else
      return;
#endif
  }
}

// The widest kernel this build and processor have.
Width widest() {
  static const Width width = available(Width::Eight)  ? Width::Eight
                             : available(Width::Four) ? Width::Four
                                                      : Width::Pixel;
  return width;
}

}  // namespace

void blend_block(Width width, std::uint8_t* dst, std::size_t dst_stride,
                 const std::uint8_t* coverage, std::size_t coverage_stride, std::size_t cols,
                 std::size_t rows, std::uint32_t colour) {
  run_kernel(width, colour, dst, dst_stride, coverage, coverage_stride, cols, rows);
}

void blend_quads(Width width, std::uint8_t* dst, std::size_t dst_stride, const CoverageQuads& quads,
                 std::uint32_t colour) {
  run_kernel(width, colour, dst, dst_stride, quads);
}

}  // namespace coverage_kernels

void blend_coverage_block(std::uint8_t* dst, std::size_t dst_stride, const std::uint8_t* coverage,
                          std::size_t coverage_stride, std::size_t cols, std::size_t rows,
                          std::uint32_t colour) {
  coverage_kernels::blend_block(coverage_kernels::widest(), dst, dst_stride, coverage,
                                coverage_stride, cols, rows, colour);
}

void blend_coverage_quads(std::uint8_t* dst, std::size_t dst_stride, const CoverageQuads& quads,
                          std::uint32_t colour) {
  coverage_kernels::blend_quads(coverage_kernels::widest(), dst, dst_stride, quads, colour);
}

}  // namespace quorel
