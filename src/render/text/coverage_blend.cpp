#include "render/text/coverage_blend.h"

#include <bit>
#include <cstring>

#include "render/blend_inline.h"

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
[[maybe_unused, gnu::always_inline]] inline void blend_pixel(std::uint8_t* dst, std::uint32_t k,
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
#endif

}  // namespace

void blend_coverage_block(std::uint8_t* dst, std::size_t dst_stride, const std::uint8_t* coverage,
                          std::size_t coverage_stride, std::size_t cols, std::size_t rows,
                          std::uint32_t colour) {
  const Source s(colour);
  if (s.alpha == 0) return;
#if defined(QUOREL_PIXEL_VECTORS)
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
