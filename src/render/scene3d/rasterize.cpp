// One triangle, a row at a time in blocks of four pixels (eight where the CPU
// has 256-bit vectors). The three edge functions start each row evaluated at
// the centres of its first four pixels and are stepped by four pixels' worth
// per four pixels, in that order whatever the block width, so every pixel
// sees the same edge values on every path. Weights from them give 1/z,
// lighting and texture coordinates; then the depth test on 1/z (equal depth
// loses), the alpha test and texel x tint x light in 8.8 fixed point.
//
// The lanes are GCC/Clang vector types: every operation is the same IEEE
// single-precision or integer operation per lane whatever the CPU (SSE2,
// AVX2, NEON, or plain scalar code where there is none), so the picture is
// the same to the bit everywhere.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "render/pixel_math.h"
#include "render/scene3d/raster_job.h"
#include "render/scene3d/scene3d.h"

// The wide channel vectors never cross a real call (every helper taking or
// giving one is inlined), so the calling-convention note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#define QUOREL_INLINE [[gnu::always_inline]] inline

namespace quorel {
namespace {

// The edge values step by this many pixels at a time on every path.
constexpr int kStepPixels = 4;

// Vector types of N pixels: floats, integers and words per pixel, and the
// words seen as twice as many 16-bit halves.
template <int N>
struct Lanes;

template <>
struct Lanes<4> {
  using Floats = float __attribute__((vector_size(16)));
  using Ints = std::int32_t __attribute__((vector_size(16)));
  using Words = std::uint32_t __attribute__((vector_size(16)));
  using Shorts = std::uint16_t __attribute__((vector_size(16)));
  static constexpr Floats kCentres{0.5f, 1.5f, 2.5f, 3.5f};
  static constexpr Ints kIndex{0, 1, 2, 3};
  // The edge values of the next block.
  QUOREL_INLINE static Floats next_block(const Floats& v, float step) { return v + step; }
  // The first block from the edge values at its first four pixel centres.
  QUOREL_INLINE static Floats first_block(const Floats& v, float) { return v; }
};

// Wider blocks hold groups of four pixels: the first group's edge values are
// those of the four-pixel loop, each further group's are the group before
// stepped once, and a block's first group is its predecessor's last one
// stepped once.
template <>
struct Lanes<8> {
  using Floats = float __attribute__((vector_size(32)));
  using Ints = std::int32_t __attribute__((vector_size(32)));
  using Words = std::uint32_t __attribute__((vector_size(32)));
  using Shorts = std::uint16_t __attribute__((vector_size(32)));
  static constexpr Floats kCentres{0.5f, 1.5f, 2.5f, 3.5f, 0.5f, 1.5f, 2.5f, 3.5f};
  static constexpr Ints kIndex{0, 1, 2, 3, 4, 5, 6, 7};
  // `first` (its four values in every group) followed by its steps.
  QUOREL_INLINE static Floats stepped_groups(const Floats& first, float step) {
    return __builtin_shufflevector(first, first + step, 0, 1, 2, 3, 12, 13, 14, 15);
  }
  QUOREL_INLINE static Floats next_block(const Floats& v, float step) {
    return stepped_groups(__builtin_shufflevector(v, v, 4, 5, 6, 7, 4, 5, 6, 7) + step, step);
  }
  QUOREL_INLINE static Floats first_block(const Floats& v, float step) {
    return stepped_groups(v, step);
  }
};

// Where the texture cannot give a texel (e.g. it has no pixels).
constexpr std::uint32_t kMissingTexel = 0xFFC8C8C8u;  // 200, 200, 200, 255
constexpr std::uint32_t kAlphaDiscard = 24;
constexpr std::uint32_t kAlphaOpaque = 250;
// Textures below this many texels take the fast fetch: every side fits a
// float exactly and every byte offset fits 32 bits.
constexpr std::uint64_t kMaxFastTexels = std::uint64_t{1} << 24;

template <class V>
QUOREL_INLINE V splat(float v) {
  return V{} + v;
}

template <class I>
QUOREL_INLINE bool any(const I& mask) {
  std::uint64_t words[sizeof(I) / 8];
  std::memcpy(words, &mask, sizeof words);
  std::uint64_t all = 0;
  for (const std::uint64_t w : words) all |= w;
  return all != 0;
}

template <class I, class V>
QUOREL_INLINE V select(const I& mask, const V& yes, const V& no) {
  return std::bit_cast<V>((std::bit_cast<I>(yes) & mask) | (std::bit_cast<I>(no) & ~mask));
}

// v - floor(v), exactly as std::floor would give it: below 2^23 in magnitude
// truncating to an integer is exact; above it every float is already whole;
// NaN and infinities give NaN. `ordinary` tells whether every lane was below
// 2^23 (so the result lies in 0..1 and is no NaN).
template <int N>
QUOREL_INLINE typename Lanes<N>::Floats fraction(const typename Lanes<N>::Floats& v,
                                                 bool& ordinary) {
  using Floats = typename Lanes<N>::Floats;
  using Ints = typename Lanes<N>::Ints;
  const Floats magnitude = std::bit_cast<Floats>(std::bit_cast<Ints>(v) & 0x7FFFFFFF);
  const Ints small = magnitude < 8388608.0f;
  ordinary = !any(~small);
  if (ordinary) {
    const Floats whole = __builtin_convertvector(__builtin_convertvector(v, Ints), Floats);
    return v - select(whole > v, whole - 1.0f, whole);
  }
  const Floats safe = select(small, v, splat<Floats>(0.0f));
  const Floats whole = __builtin_convertvector(__builtin_convertvector(safe, Ints), Floats);
  const Floats floored = select(whole > safe, whole - 1.0f, whole);
  return select(small, v - floored, v - v);
}

// min(trunc(f x side), side - 1), NaN as 0: a texel index (-1 for side 0).
template <int N>
QUOREL_INLINE typename Lanes<N>::Ints texel_index(const typename Lanes<N>::Floats& f,
                                                  const typename Lanes<N>::Floats& side,
                                                  const typename Lanes<N>::Floats& last,
                                                  bool ordinary) {
  using Floats = typename Lanes<N>::Floats;
  using Ints = typename Lanes<N>::Ints;
  const Floats scaled = f * side;
  const Floats clean = ordinary ? scaled : select(scaled > 0.0f, scaled, splat<Floats>(0.0f));
  return __builtin_convertvector(select(clean < last, clean, last), Ints);
}

// (p - from) x (to - from): non-negative inside once the corners run the right way.
struct Edge {
  float from_x, from_y, dx, dy;
};

Edge edge(const ProjectedVertex& from, const ProjectedVertex& to) {
  return {from.x, from.y, to.x - from.x, to.y - from.y};
}

// The edge at the centres of pixels x .. x + 3 of the row whose centre is py
// (repeated over wider blocks).
template <int N>
QUOREL_INLINE typename Lanes<N>::Floats edge_at(const Edge& e, float x, float py) {
  using Floats = typename Lanes<N>::Floats;
  return (splat<Floats>(x) + Lanes<N>::kCentres - e.from_x) * e.dy - e.dx * (py - e.from_y);
}

// Tints are multipliers of 0..1: 0..256 in 8.8.
std::uint32_t tint_256(float t) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(pixel::float_to_i64(t * 256.0f), 0, 256));
}

// The texel at fractional coordinates for a texture of any shape, including
// ones whose pixel data is short or missing.
std::uint32_t texel_checked(const Surface& tex, float fu, float fv) {
  const std::int64_t w = tex.width;
  const std::int64_t h = tex.height;
  const std::int64_t tx = std::min(pixel::float_to_i64(fu * static_cast<float>(tex.width)), w - 1);
  const std::int64_t ty = std::min(pixel::float_to_i64(fv * static_cast<float>(tex.height)), h - 1);
  if (tx < 0 || ty < 0) return kMissingTexel;
  const std::uint64_t at = (static_cast<std::uint64_t>(ty) * static_cast<std::uint64_t>(w) +
                            static_cast<std::uint64_t>(tx)) *
                           4;
  if (at + 4 > tex.pixels.size()) return kMissingTexel;
  std::uint32_t word;
  std::memcpy(&word, tex.pixels.data() + at, 4);
  return word;
}

using scene3d_detail::RasterJob;

template <int N>
struct Shading {
  using Floats = typename Lanes<N>::Floats;
  using Ints = typename Lanes<N>::Ints;
  using Words = typename Lanes<N>::Words;
  const Surface* texture = nullptr;
  bool fast_texture = false;
  const std::uint8_t* texels = nullptr;
  Floats tex_w{}, tex_h{}, tex_last_x{}, tex_last_y{};
  Ints tex_row{};   // texels per row
  Words colour[3];  // R, G, B
  Words tint[3];    // 8.8 multipliers of R, G, B
  // The triangle's corner values spread over the lanes once, so the block
  // loop neither reloads them (its stores could alias them) nor spreads them
  // again.
  Floats area;
  Floats q[3], lq[3], uq[3], vq[3];
  bool early_reject = false;
  Floats q_over_area[3];
};

template <int N>
QUOREL_INLINE Shading<N> shading_of(const RasterJob& job) {
  using Floats = typename Lanes<N>::Floats;
  using Ints = typename Lanes<N>::Ints;
  using Words = typename Lanes<N>::Words;
  Shading<N> s;
  for (int k = 0; k < 3; ++k) {
    s.colour[k] = Words{} + job.colour[k];
    s.tint[k] = Words{} + job.tint[k];
  }
  s.area = splat<Floats>(job.area);
  const ProjectedVertex* v[3] = {&job.a, &job.b, &job.c};
  for (int i = 0; i < 3; ++i) {
    s.q[i] = splat<Floats>(v[i]->q);
    s.lq[i] = splat<Floats>(v[i]->lq);
    s.uq[i] = splat<Floats>(v[i]->uq);
    s.vq[i] = splat<Floats>(v[i]->vq);
    s.q_over_area[i] = splat<Floats>(job.q_over_area[i]);
  }
  s.early_reject = job.early_reject;
  if (const Surface* texture = job.texture) {
    s.texture = texture;
    s.fast_texture = job.fast_texture;
    s.texels = texture->pixels.data();
    s.tex_w = splat<Floats>(static_cast<float>(texture->width));
    s.tex_h = splat<Floats>(static_cast<float>(texture->height));
    s.tex_last_x = splat<Floats>(static_cast<float>(texture->width) - 1.0f);
    s.tex_last_y = splat<Floats>(static_cast<float>(texture->height) - 1.0f);
    s.tex_row = Ints{} + static_cast<std::int32_t>(std::min<std::uint32_t>(texture->width, 1u << 24));
  }
  return s;
}

// Lanes 0 .. count - 1 from memory (count 1..N), the rest zero; a whole
// block is one plain load.
template <class V>
QUOREL_INLINE V load_lanes(const void* from, int count) {
  V v{};
  if (count * 4 == static_cast<int>(sizeof v)) {
    std::memcpy(&v, from, sizeof v);
  } else {
    std::memcpy(&v, from, static_cast<std::size_t>(count) * 4);
  }
  return v;
}

template <class V>
QUOREL_INLINE void store_lanes(void* to, const V& v, int count) {
  if (count * 4 == static_cast<int>(sizeof v)) {
    std::memcpy(to, &v, sizeof v);
  } else {
    std::memcpy(to, &v, static_cast<std::size_t>(count) * 4);
  }
}

QUOREL_INLINE std::uint32_t load_word(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// Texel words of the lanes.
template <int N>
QUOREL_INLINE typename Lanes<N>::Words fetch_texels(const Shading<N>& s,
                                                    const typename Lanes<N>::Floats& fu,
                                                    const typename Lanes<N>::Floats& fv,
                                                    bool ordinary) {
  using Ints = typename Lanes<N>::Ints;
  typename Lanes<N>::Words out;
  if (s.fast_texture) {
    const Ints tx = texel_index<N>(fu, s.tex_w, s.tex_last_x, ordinary);
    const Ints ty = texel_index<N>(fv, s.tex_h, s.tex_last_y, ordinary);
    // Fewer than 2^24 texels: whole byte offsets fit in 32 bits.
    const Ints at = (ty * s.tex_row + tx) * 4;
    std::int32_t offsets[N];
    std::memcpy(offsets, &at, sizeof offsets);
    for (int k = 0; k < N; ++k) out[k] = load_word(s.texels + offsets[k]);
  } else {
    for (int k = 0; k < N; ++k) out[k] = texel_checked(*s.texture, fu[k], fv[k]);
  }
  return out;
}

// a x b per lane for values whose products stay below 2^16: one 16-bit
// multiply of the low halves (the high halves are 0 and stay so).
template <int N>
QUOREL_INLINE typename Lanes<N>::Words times(const typename Lanes<N>::Words& a,
                                             const typename Lanes<N>::Words& b) {
  using Shorts = typename Lanes<N>::Shorts;
  return std::bit_cast<typename Lanes<N>::Words>(std::bit_cast<Shorts>(a) *
                                                 std::bit_cast<Shorts>(b));
}

// Channel k (0 red, 1 green, 2 blue, 3 alpha) of each pixel word.
template <int k, class Words>
QUOREL_INLINE Words channel(const Words& pixels) {
  return (pixels >> (8 * k)) & 0xFF;
}

// (value x a + old x (255 - a)) / 255: the sum is at most 255 x 255, where
// (x + 1 + (x >> 8)) >> 8 is exactly x / 255.
template <int N>
QUOREL_INLINE typename Lanes<N>::Words blend(const typename Lanes<N>::Words& value,
                                             const typename Lanes<N>::Words& old,
                                             const typename Lanes<N>::Words& alpha) {
  const typename Lanes<N>::Words x = times<N>(value, alpha) + times<N>(old, 255 - alpha);
  return (x + 1 + (x >> 8)) >> 8;
}

// Where an edge crosses the rows: x = from_x + slope x (py - from_y), in
// double precision. `margin` exceeds the shift of that crossing that the
// rounding of the single-precision edge values can cause anywhere near the
// bounding box, so a span from it never leaves out a pixel they count as
// inside. An edge without a usable crossing sets no bound.
struct Crossing {
  bool bounds = false;
  bool lower = false;  // the inside lies right of the crossing
  double from_x = 0, from_y = 0, slope = 0, margin = 0;
};

Crossing crossing(const Edge& e, const RasterJob& box) {
  Crossing c;
  if (e.dy == 0.0f) return c;
  c.slope = static_cast<double>(e.dx) / e.dy;
  if (!std::isfinite(c.slope) || !std::isfinite(e.from_x) || !std::isfinite(e.from_y)) return c;
  c.bounds = true;
  c.lower = e.dy > 0.0f;
  c.from_x = e.from_x;
  c.from_y = e.from_y;
  const double reach = static_cast<double>(box.x1) + 2 * kStepPixels;
  c.margin = 1.0 + (2.0 * reach + 3.0 * std::fabs(c.from_x)) * 0x1p-18;
  return c;
}

// v rounded down, for v within a few pixels of the bounding box.
std::int64_t floor_near(double v) {
  const auto t = static_cast<std::int64_t>(v);
  return static_cast<double>(t) > v ? t - 1 : t;
}

struct Span {
  std::int64_t lo, hi;
};

// The columns of row centre `py` where the triangle may be inside.
QUOREL_INLINE Span row_span(const Crossing (&crossings)[3], double py, const RasterJob& box) {
  double lo = static_cast<double>(box.x0);
  double hi = static_cast<double>(box.x1);
  for (const Crossing& c : crossings) {
    if (!c.bounds) continue;
    // Pixel x has its centre at x + 0.5.
    const double x = c.from_x + c.slope * (py - c.from_y) - 0.5;
    if (c.lower) {
      const double from = x - c.margin;
      lo = from > lo ? from : lo;
    } else {
      const double to = x + c.margin;
      hi = to < hi ? to : hi;
    }
  }
  if (!(lo <= hi)) return {1, 0};
  // lo and hi now lie inside the bounding box.
  const std::int64_t first = floor_near(lo);
  const std::int64_t last = -floor_near(-hi);
  return {std::max(first, box.x0), std::min(last, box.x1)};
}

// Below this any rounding slip of the depth bound is absorbed.
constexpr float kBoundSlack = 1e-30f;

// One block of up to N pixels whose lanes `inside` passed the edge test.
template <int N, bool kTextured>
QUOREL_INLINE void shade_block(const Shading<N>& s, float* depth_at, std::uint8_t* pixel_at,
                               int lanes, const typename Lanes<N>::Floats& va,
                               const typename Lanes<N>::Floats& vb,
                               const typename Lanes<N>::Floats& vc, typename Lanes<N>::Ints inside) {
  using L = Lanes<N>;
  using Floats = typename L::Floats;
  using Ints = typename L::Ints;
  using Words = typename L::Words;
  const Floats old_depth = load_lanes<Floats>(depth_at, lanes);
  if (s.early_reject) {
    // An upper bound of the q below without its divisions: the block is
    // dropped when no inside lane can pass the depth test.
    const Floats bound =
        (va * s.q_over_area[0] + vb * s.q_over_area[1]) + vc * s.q_over_area[2] + kBoundSlack;
    if (!any(inside & ~(bound <= old_depth))) return;
  }
  const Floats wa = va / s.area;
  const Floats wb = vb / s.area;
  const Floats wc = vc / s.area;
  const Floats q = wa * s.q[0] + wb * s.q[1] + wc * s.q[2];
  Ints keep = inside & (q > old_depth);
  if (!any(keep)) return;
  const Floats z = 1.0f / q;
  const Floats lit = (wa * s.lq[0] + wb * s.lq[1] + wc * s.lq[2]) * z * 256.0f;
  // 0..256, truncated; NaN as 0.
  const Words light = std::bit_cast<Words>(__builtin_convertvector(
      select(lit > 0.0f, select(lit < 256.0f, lit, splat<Floats>(256.0f)), splat<Floats>(0.0f)),
      Ints));
  const Words old = load_lanes<Words>(pixel_at, lanes);
  Words drawn;
  if constexpr (kTextured) {
    bool ordinary_u = false;
    bool ordinary_v = false;
    const Floats fu = fraction<N>((wa * s.uq[0] + wb * s.uq[1] + wc * s.uq[2]) * z, ordinary_u);
    const Floats fv = fraction<N>((wa * s.vq[0] + wb * s.vq[1] + wc * s.vq[2]) * z, ordinary_v);
    const Words t = fetch_texels<N>(s, fu, fv, ordinary_u && ordinary_v);
    const Words alpha = t >> 24;
    // 0..255: signed comparisons serve.
    const Ints alpha_signed = std::bit_cast<Ints>(alpha);
    keep &= alpha_signed >= static_cast<std::int32_t>(kAlphaDiscard);
    // Tint and light are at most 256, so no channel exceeds 255.
    Words r = times<N>(times<N>(channel<0>(t), s.tint[0]) >> 8, light) >> 8;
    Words g = times<N>(times<N>(channel<1>(t), s.tint[1]) >> 8, light) >> 8;
    Words b = times<N>(times<N>(channel<2>(t), s.tint[2]) >> 8, light) >> 8;
    const Ints translucent = alpha_signed < static_cast<std::int32_t>(kAlphaOpaque);
    if (any(keep & translucent)) {
      r = select(translucent, blend<N>(r, channel<0>(old), alpha), r);
      g = select(translucent, blend<N>(g, channel<1>(old), alpha), g);
      b = select(translucent, blend<N>(b, channel<2>(old), alpha), b);
    }
    drawn = r | (g << 8) | (b << 16) | 0xFF000000u;
  } else {
    drawn = (times<N>(light, s.colour[0]) >> 8) | ((times<N>(light, s.colour[1]) >> 8) << 8) |
            ((times<N>(light, s.colour[2]) >> 8) << 16) | 0xFF000000u;
  }
  store_lanes(pixel_at, select(keep, drawn, old), lanes);
  store_lanes(depth_at, select(keep, q, old_depth), lanes);
}

template <int N, bool kTextured>
QUOREL_INLINE void fill_rows(const RasterJob& job, float* depth, std::uint8_t* pixels,
                             std::uint32_t width, std::int64_t row_from, std::int64_t row_to) {
  using L = Lanes<N>;
  using Floats = typename L::Floats;
  using Ints = typename L::Ints;
  const Shading<N> s = shading_of<N>(job);
  // The weight of each corner is the edge opposite it.
  const Edge ea = edge(job.b, job.c);
  const Edge eb = edge(job.c, job.a);
  const Edge ec = edge(job.a, job.b);
  const float step_a = ea.dy * static_cast<float>(kStepPixels);
  const float step_b = eb.dy * static_cast<float>(kStepPixels);
  const float step_c = ec.dy * static_cast<float>(kStepPixels);
  const Crossing crossings[3] = {crossing(ea, job), crossing(eb, job), crossing(ec, job)};
  const std::int64_t first_row = std::max(row_from, job.y0);
  const std::int64_t last_row = std::min(row_to, job.y1);
  for (std::int64_t y = first_row; y <= last_row; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    const Span span = row_span(crossings, py, job);
    if (span.lo > span.hi) continue;
    // Evaluated at the span's first four pixel centres, then stepped.
    const float start = static_cast<float>(span.lo);
    Floats va = L::first_block(edge_at<N>(ea, start, py), step_a);
    Floats vb = L::first_block(edge_at<N>(eb, start, py), step_b);
    Floats vc = L::first_block(edge_at<N>(ec, start, py), step_c);
    float* depth_row = depth + static_cast<std::size_t>(y) * width;
    std::uint8_t* pixel_row = pixels + static_cast<std::size_t>(y) * width * 4;
    std::int64_t x = span.lo;
    for (; x + N - 1 <= span.hi; x += N) {
      const Ints inside = (va >= 0.0f) & (vb >= 0.0f) & (vc >= 0.0f);
      if (any(inside)) {
        shade_block<N, kTextured>(s, depth_row + x, pixel_row + x * 4, N, va, vb, vc, inside);
      }
      va = L::next_block(va, step_a);
      vb = L::next_block(vb, step_b);
      vc = L::next_block(vc, step_c);
    }
    // The last block may reach past the span: within the row it is read and
    // written whole, its lanes past the span unchanged; only at the row's end
    // is it cut short.
    if (x <= span.hi) {
      const auto lanes = static_cast<std::int32_t>(span.hi - x + 1);
      const Ints inside = (va >= 0.0f) & (vb >= 0.0f) & (vc >= 0.0f) & (L::kIndex < lanes);
      if (any(inside)) {
        const int moved = x + N <= static_cast<std::int64_t>(width) ? N : lanes;
        shade_block<N, kTextured>(s, depth_row + x, pixel_row + x * 4, moved, va, vb, vc, inside);
      }
    }
  }
}

template <int N>
QUOREL_INLINE void fill(const RasterJob& job, float* depth, std::uint8_t* pixels,
                        std::uint32_t width, std::int64_t row_from, std::int64_t row_to) {
  if (job.texture) {
    fill_rows<N, true>(job, depth, pixels, width, row_from, row_to);
  } else {
    fill_rows<N, false>(job, depth, pixels, width, row_from, row_to);
  }
}

void fill_portable(const RasterJob& job, float* depth, std::uint8_t* pixels, std::uint32_t width,
                   std::int64_t row_from, std::int64_t row_to) {
  fill<4>(job, depth, pixels, width, row_from, row_to);
}

#if defined(__x86_64__)
#define QUOREL_WIDE_RASTER 1
// The same loop over eight pixels, built for AVX2 and run only where the CPU
// has it.
__attribute__((target("avx2"))) void fill_avx2(const RasterJob& job, float* depth,
                                               std::uint8_t* pixels, std::uint32_t width,
                                               std::int64_t row_from, std::int64_t row_to) {
  fill<8>(job, depth, pixels, width, row_from, row_to);
}

bool avx2_available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

#endif

// Sound for the depth bound when every corner's q is a finite non-negative
// number of ordinary size and the area is finite: then q / area of each
// corner, rounded up by far more than the few roundings between the edge
// values and q can add, bounds q from above at every inside pixel.
void set_early_reject(RasterJob& job) {
  const ProjectedVertex* v[3] = {&job.a, &job.b, &job.c};
  job.early_reject = std::isfinite(job.area);
  for (int i = 0; i < 3; ++i) {
    const float q = v[i]->q;
    if (!(q >= 0.0f && q <= 1048576.0f)) job.early_reject = false;
    const double scaled =
        static_cast<double>(q) / static_cast<double>(job.area) * (1.0 + 0x1p-16);
    job.q_over_area[i] = static_cast<float>(scaled);
    if (!std::isfinite(job.q_over_area[i])) job.early_reject = false;
  }
}

// The path a request runs on this CPU.
RasterPath resolve(RasterPath path) {
  if (path == RasterPath::Widest) {
    if (raster_path_available(RasterPath::EightLanes)) return RasterPath::EightLanes;
    return RasterPath::FourLanes;
  }
  return raster_path_available(path) ? path : RasterPath::FourLanes;
}

}  // namespace

bool raster_path_available(RasterPath path) {
  switch (path) {
    case RasterPath::Widest:
    case RasterPath::FourLanes:
      return true;
#ifdef QUOREL_WIDE_RASTER
    case RasterPath::EightLanes:
      return avx2_available();
#endif
    default:
      return false;
  }
}

namespace scene3d_detail {

bool prepare_triangle(const ProjectedVertex& a, const ProjectedVertex& b, const ProjectedVertex& c,
                      std::uint32_t width, std::uint32_t height, const Surface* texture,
                      std::array<std::uint8_t, 3> colour, std::array<float, 3> tint,
                      RasterJob& job) {
  float area = (c.x - a.x) * (b.y - a.y) - (b.x - a.x) * (c.y - a.y);
  if (!(std::fabs(area) >= 0.0001f)) return false;  // also NaN: nothing to draw
  // Both windings are drawn: the clockwise one with two corners swapped.
  job.a = a;
  job.b = b;
  job.c = c;
  if (area < 0.0f) {
    std::swap(job.b, job.c);
    area = -area;
  }
  job.area = area;
  const float min_x = std::min({a.x, b.x, c.x});
  const float max_x = std::max({a.x, b.x, c.x});
  const float min_y = std::min({a.y, b.y, c.y});
  const float max_y = std::max({a.y, b.y, c.y});
  job.x0 = std::max<std::int64_t>(pixel::float_to_i32(std::floor(min_x)), 0);
  job.x1 = std::min<std::int64_t>(pixel::float_to_i32(std::ceil(max_x)), std::int64_t{width} - 1);
  job.y0 = std::max<std::int64_t>(pixel::float_to_i32(std::floor(min_y)), 0);
  job.y1 = std::min<std::int64_t>(pixel::float_to_i32(std::ceil(max_y)), std::int64_t{height} - 1);
  if (job.x0 > job.x1 || job.y0 > job.y1) return false;

  job.texture = texture;
  job.fast_texture = false;
  job.colour = colour;
  for (int k = 0; k < 3; ++k) job.tint[k] = static_cast<std::uint16_t>(tint_256(tint[k]));
  if (texture) {
    const std::uint64_t texels = static_cast<std::uint64_t>(texture->width) * texture->height;
    job.fast_texture = texture->width > 0 && texture->height > 0 && texels < kMaxFastTexels &&
                       texture->pixels.size() / 4 >= texels;
  }
  set_early_reject(job);
  return true;
}

void fill_rows(const RasterJob& job, float* depth, std::uint8_t* pixels, std::uint32_t width,
               std::int64_t row_from, std::int64_t row_to, RasterPath path) {
  switch (resolve(path)) {
#ifdef QUOREL_WIDE_RASTER
    case RasterPath::EightLanes:
      fill_avx2(job, depth, pixels, width, row_from, row_to);
      return;
#endif
    default:
      fill_portable(job, depth, pixels, width, row_from, row_to);
      return;
  }
}

}  // namespace scene3d_detail

void rasterize_triangle(std::span<float> depth, std::span<std::uint8_t> pixels, std::uint32_t width,
                        std::uint32_t height, const ProjectedVertex& a, const ProjectedVertex& b,
                        const ProjectedVertex& c, const Surface* texture,
                        std::array<std::uint8_t, 3> colour, std::array<float, 3> tint,
                        RasterPath path) {
  const std::uint64_t count = static_cast<std::uint64_t>(width) * height;
  if (count == 0 || depth.size() < count || pixels.size() / 4 < count) return;
  RasterJob job;
  if (!scene3d_detail::prepare_triangle(a, b, c, width, height, texture, colour, tint, job)) return;
  scene3d_detail::fill_rows(job, depth.data(), pixels.data(), width, job.y0, job.y1, path);
}

}  // namespace quorel
