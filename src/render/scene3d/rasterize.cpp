// One triangle, four pixels of a row at a time. The three edge functions
// start each row evaluated at the centres of its first four pixels and are
// stepped by four pixels' worth per block. Weights from them give 1/z,
// lighting and texture coordinates; then the depth test on 1/z (equal depth
// loses), the alpha test and texel x tint x light in 8.8 fixed point.
//
// The lanes are GCC/Clang vector types: every operation is the same IEEE
// single-precision or integer operation per lane whatever the CPU (SSE2,
// NEON, or plain scalar code where there is neither), so the picture is the
// same to the bit everywhere.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "render/pixel_math.h"
#include "render/scene3d/scene3d.h"

// The 32-byte channel vectors never cross a real call (every helper taking
// or giving one is inlined), so the calling-convention note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quorel {
namespace {

constexpr int kLanes = 4;
using Floats = float __attribute__((vector_size(16)));
using Ints = std::int32_t __attribute__((vector_size(16)));
using Words = std::uint32_t __attribute__((vector_size(16)));
// The four pixels of a block as bytes, and those bytes widened to 16 bits
// (R, G, B, A of pixel 0, then pixel 1, ...) for the 8.8 colour arithmetic.
using PixelBytes = std::uint8_t __attribute__((vector_size(16)));
using Channels = std::uint16_t __attribute__((vector_size(32)));
using Shorts = std::uint16_t __attribute__((vector_size(16)));

constexpr Floats kLaneCentres{0.5f, 1.5f, 2.5f, 3.5f};
constexpr Ints kLaneIndex{0, 1, 2, 3};

// Where the texture cannot give a texel (e.g. it has no pixels).
constexpr std::uint32_t kMissingTexel = 0xFFC8C8C8u;  // 200, 200, 200, 255
constexpr std::uint32_t kAlphaDiscard = 24;
constexpr std::uint32_t kAlphaOpaque = 250;
// Textures below this many texels take the fast fetch: every side fits a
// float exactly and every byte offset fits 32 bits.
constexpr std::uint64_t kMaxFastTexels = std::uint64_t{1} << 24;

Floats splat(float v) { return Floats{} + v; }

[[gnu::always_inline]] inline bool any(const Ints& mask) {
  std::uint64_t halves[2];
  std::memcpy(halves, &mask, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

[[gnu::always_inline]] inline Floats select(const Ints& mask, const Floats& yes, const Floats& no) {
  return std::bit_cast<Floats>((std::bit_cast<Ints>(yes) & mask) |
                               (std::bit_cast<Ints>(no) & ~mask));
}

[[gnu::always_inline]] inline Words select(const Ints& mask, const Words& yes, const Words& no) {
  const Words m = std::bit_cast<Words>(mask);
  return (yes & m) | (no & ~m);
}

// v - floor(v), exactly as std::floor would give it: below 2^23 in magnitude
// truncating to an integer is exact; above it every float is already whole;
// NaN and infinities give NaN. `ordinary` tells whether every lane was below
// 2^23 (so the result lies in 0..1 and is no NaN).
[[gnu::always_inline]] inline Floats fraction(const Floats& v, bool& ordinary) {
  const Floats magnitude = std::bit_cast<Floats>(std::bit_cast<Ints>(v) & 0x7FFFFFFF);
  const Ints small = magnitude < 8388608.0f;
  ordinary = !any(~small);
  if (ordinary) {
    const Floats whole = __builtin_convertvector(__builtin_convertvector(v, Ints), Floats);
    return v - select(whole > v, whole - 1.0f, whole);
  }
  const Floats safe = select(small, v, splat(0.0f));
  const Floats whole = __builtin_convertvector(__builtin_convertvector(safe, Ints), Floats);
  const Floats floored = select(whole > safe, whole - 1.0f, whole);
  return select(small, v - floored, v - v);
}

// min(trunc(f x side), side - 1), NaN as 0: a texel index (-1 for side 0).
[[gnu::always_inline]] inline Ints texel_index(const Floats& f, const Floats& side,
                                               const Floats& last, bool ordinary) {
  const Floats scaled = f * side;
  const Floats clean = ordinary ? scaled : select(scaled > 0.0f, scaled, splat(0.0f));
  return __builtin_convertvector(select(clean < last, clean, last), Ints);
}

// (p - from) x (to - from): non-negative inside once the corners run the right way.
struct Edge {
  float from_x, from_y, dx, dy;
};

Edge edge(const ProjectedVertex& from, const ProjectedVertex& to) {
  return {from.x, from.y, to.x - from.x, to.y - from.y};
}

// The edge at the centres of pixels x .. x + 3 of the row whose centre is py.
[[gnu::always_inline]] inline Floats edge_at(const Edge& e, float x, float py) {
  return (splat(x) + kLaneCentres - e.from_x) * e.dy - e.dx * (py - e.from_y);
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

struct Shading {
  const Surface* texture = nullptr;
  bool fast_texture = false;  // whole pixel data, sides small enough for float indices
  const std::uint8_t* texels = nullptr;
  Floats tex_w{}, tex_h{}, tex_last_x{}, tex_last_y{};
  Ints tex_row{};   // texels per row
  Channels colour;  // R, G, B, 0 of each pixel
  Channels tint;    // 8.8 multipliers, R, G, B, 0 of each pixel
};

struct Box {
  std::int64_t x0, x1, y0, y1;
};

// Lanes 0 .. count - 1 from memory (count 1..4), the rest zero; a whole
// block is one plain load.
template <class V>
V load_lanes(const void* from, int count) {
  V v{};
  if (count == kLanes) {
    std::memcpy(&v, from, sizeof v);
  } else {
    std::memcpy(&v, from, static_cast<std::size_t>(count) * 4);
  }
  return v;
}

template <class V>
void store_lanes(void* to, const V& v, int count) {
  if (count == kLanes) {
    std::memcpy(to, &v, sizeof v);
  } else {
    std::memcpy(to, &v, static_cast<std::size_t>(count) * 4);
  }
}

std::uint32_t load_word(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// Texel words of the four lanes.
[[gnu::always_inline]] inline Words fetch_texels(const Shading& s, const Floats& fu,
                                                 const Floats& fv, bool ordinary) {
  const Surface& tex = *s.texture;
  Words out;
  if (s.fast_texture) {
    const Ints tx = texel_index(fu, s.tex_w, s.tex_last_x, ordinary);
    const Ints ty = texel_index(fv, s.tex_h, s.tex_last_y, ordinary);
    // Fewer than 2^24 texels: whole byte offsets fit in 32 bits.
    const Ints at = (ty * s.tex_row + tx) * 4;
    std::int32_t offsets[kLanes];
    std::memcpy(offsets, &at, sizeof offsets);
    for (int k = 0; k < kLanes; ++k) out[k] = load_word(s.texels + offsets[k]);
  } else {
    for (int k = 0; k < kLanes; ++k) out[k] = texel_checked(tex, fu[k], fv[k]);
  }
  return out;
}

[[gnu::always_inline]] inline Channels widen(const Words& pixels) {
  return __builtin_convertvector(std::bit_cast<PixelBytes>(pixels), Channels);
}

Words narrow(const Channels& c) {
  return std::bit_cast<Words>(__builtin_convertvector(c, PixelBytes));
}

// A value per pixel (0..65535 in the low half of each word) repeated on its four channels.
[[gnu::always_inline]] inline Channels per_pixel(const Words& v) {
  const Shorts halves = std::bit_cast<Shorts>(v);
  return __builtin_shufflevector(halves, halves, 0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6);
}

// The alpha channel of every pixel set to 255 (all channels hold 0..255).
constexpr Channels kOpaqueAlpha{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

// (value x a + old x (255 - a)) / 255 per channel: the sums stay below 2^16,
// where (x + 1 + (x >> 8)) >> 8 is exactly x / 255.
[[gnu::always_inline]] inline Channels blend(const Channels& value, const Channels& old,
                                             const Channels& alpha) {
  const Channels x = value * alpha + old * (255 - alpha);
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

Crossing crossing(const Edge& e, const Box& box) {
  Crossing c;
  if (e.dy == 0.0f) return c;
  c.slope = static_cast<double>(e.dx) / e.dy;
  if (!std::isfinite(c.slope) || !std::isfinite(e.from_x) || !std::isfinite(e.from_y)) return c;
  c.bounds = true;
  c.lower = e.dy > 0.0f;
  c.from_x = e.from_x;
  c.from_y = e.from_y;
  const double reach = static_cast<double>(box.x1) + 2 * kLanes;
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
Span row_span(const Crossing (&crossings)[3], double py, const Box& box) {
  double lo = static_cast<double>(box.x0);
  double hi = static_cast<double>(box.x1);
  for (const Crossing& c : crossings) {
    if (!c.bounds) continue;
    // Pixel x has its centre at x + 0.5.
    const double x = c.from_x + c.slope * (py - c.from_y) - 0.5;
    if (c.lower) {
      if (x - c.margin > lo) lo = x - c.margin;
    } else {
      if (x + c.margin < hi) hi = x + c.margin;
    }
  }
  if (!(lo <= hi)) return {1, 0};
  // lo and hi now lie inside the bounding box.
  const std::int64_t first = floor_near(lo);
  const std::int64_t last = -floor_near(-hi);
  return {std::max(first, box.x0), std::min(last, box.x1)};
}

struct Triangle {
  const ProjectedVertex& a;
  const ProjectedVertex& b;
  const ProjectedVertex& c;
  float area;
};

// The triangle's corner values spread over the lanes once, so the block loop
// neither reloads them (its stores could alias them) nor spreads them again.
struct Corners {
  Floats area;
  Floats q[3], lq[3], uq[3], vq[3];
};

Corners corners_of(const Triangle& tri) {
  Corners k;
  k.area = splat(tri.area);
  const ProjectedVertex* v[3] = {&tri.a, &tri.b, &tri.c};
  for (int i = 0; i < 3; ++i) {
    k.q[i] = splat(v[i]->q);
    k.lq[i] = splat(v[i]->lq);
    k.uq[i] = splat(v[i]->uq);
    k.vq[i] = splat(v[i]->vq);
  }
  return k;
}

// One block of up to four pixels whose lanes `inside` passed the edge test.
template <bool kTextured>
[[gnu::always_inline]] inline void shade_block(const Corners& k, const Shading& s, float* depth_at,
                                               std::uint8_t* pixel_at, int lanes, const Floats& va,
                                               const Floats& vb, const Floats& vc, Ints inside) {
  const Floats wa = va / k.area;
  const Floats wb = vb / k.area;
  const Floats wc = vc / k.area;
  const Floats q = wa * k.q[0] + wb * k.q[1] + wc * k.q[2];
  const Floats old_depth = load_lanes<Floats>(depth_at, lanes);
  Ints keep = inside & (q > old_depth);
  if (!any(keep)) return;
  const Floats z = 1.0f / q;
  const Floats lit = (wa * k.lq[0] + wb * k.lq[1] + wc * k.lq[2]) * z * 256.0f;
  // 0..256, truncated; NaN as 0.
  const Words light = std::bit_cast<Words>(__builtin_convertvector(
      select(lit > 0.0f, select(lit < 256.0f, lit, splat(256.0f)), splat(0.0f)), Ints));
  const Words old = load_lanes<Words>(pixel_at, lanes);
  const Channels light16 = per_pixel(light);
  Words drawn;
  if constexpr (kTextured) {
    bool ordinary_u = false;
    bool ordinary_v = false;
    const Floats fu = fraction((wa * k.uq[0] + wb * k.uq[1] + wc * k.uq[2]) * z, ordinary_u);
    const Floats fv = fraction((wa * k.vq[0] + wb * k.vq[1] + wc * k.vq[2]) * z, ordinary_v);
    const Words t = fetch_texels(s, fu, fv, ordinary_u && ordinary_v);
    const Words alpha = t >> 24;
    // 0..255: signed comparisons serve.
    const Ints alpha_signed = std::bit_cast<Ints>(alpha);
    keep &= alpha_signed >= static_cast<std::int32_t>(kAlphaDiscard);
    const Channels texel16 = widen(t);
    // Tint and light are at most 256, so no channel exceeds 255.
    Channels value = (((texel16 * s.tint) >> 8) * light16) >> 8;
    const Ints translucent = alpha_signed < static_cast<std::int32_t>(kAlphaOpaque);
    if (any(keep & translucent)) {
      const Channels alpha16 = per_pixel(alpha);
      const Channels mixed = blend(value, widen(old), alpha16);
      const Channels use_mixed = per_pixel(std::bit_cast<Words>(translucent));
      value = (mixed & use_mixed) | (value & ~use_mixed);
    }
    drawn = narrow(value | kOpaqueAlpha);
  } else {
    drawn = narrow(((light16 * s.colour) >> 8) | kOpaqueAlpha);
  }
  store_lanes(pixel_at, select(keep, drawn, old), lanes);
  store_lanes(depth_at, select(keep, q, old_depth), lanes);
}

template <bool kTextured>
void fill(std::span<float> depth, std::span<std::uint8_t> pixels, std::uint32_t width,
          const Triangle& tri, const Box& box, const Shading& s) {
  // The weight of each corner is the edge opposite it.
  const Edge edges[3] = {edge(tri.b, tri.c), edge(tri.c, tri.a), edge(tri.a, tri.b)};
  const Edge& ea = edges[0];
  const Edge& eb = edges[1];
  const Edge& ec = edges[2];
  const float step_a = ea.dy * static_cast<float>(kLanes);
  const float step_b = eb.dy * static_cast<float>(kLanes);
  const float step_c = ec.dy * static_cast<float>(kLanes);
  const Crossing crossings[3] = {crossing(ea, box), crossing(eb, box), crossing(ec, box)};
  const Corners k = corners_of(tri);
  for (std::int64_t y = box.y0; y <= box.y1; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    const Span span = row_span(crossings, py, box);
    if (span.lo > span.hi) continue;
    // Evaluated at the span's first four pixel centres, then stepped.
    const float start = static_cast<float>(span.lo);
    Floats va = edge_at(ea, start, py);
    Floats vb = edge_at(eb, start, py);
    Floats vc = edge_at(ec, start, py);
    float* depth_row = depth.data() + static_cast<std::size_t>(y) * width;
    std::uint8_t* pixel_row = pixels.data() + static_cast<std::size_t>(y) * width * 4;
    std::int64_t x = span.lo;
    for (; x + kLanes - 1 <= span.hi; x += kLanes, va += step_a, vb += step_b, vc += step_c) {
      const Ints inside = (va >= 0.0f) & (vb >= 0.0f) & (vc >= 0.0f);
      if (any(inside)) {
        shade_block<kTextured>(k, s, depth_row + x, pixel_row + x * 4, kLanes, va, vb, vc, inside);
      }
    }
    // The last block may reach past the span: only its lanes up to the end
    // are read and written.
    if (x <= span.hi) {
      const auto lanes = static_cast<std::int32_t>(span.hi - x + 1);
      const Ints inside = (va >= 0.0f) & (vb >= 0.0f) & (vc >= 0.0f) & (kLaneIndex < lanes);
      if (any(inside)) {
        shade_block<kTextured>(k, s, depth_row + x, pixel_row + x * 4, lanes, va, vb, vc, inside);
      }
    }
  }
}

}  // namespace

void rasterize_triangle(std::span<float> depth, std::span<std::uint8_t> pixels, std::uint32_t width,
                        std::uint32_t height, const ProjectedVertex& a, const ProjectedVertex& b,
                        const ProjectedVertex& c, const Surface* texture,
                        std::array<std::uint8_t, 3> colour, std::array<float, 3> tint) {
  const std::uint64_t count = static_cast<std::uint64_t>(width) * height;
  if (count == 0 || depth.size() < count || pixels.size() / 4 < count) return;
  float area = (c.x - a.x) * (b.y - a.y) - (b.x - a.x) * (c.y - a.y);
  if (!(std::fabs(area) >= 0.0001f)) return;  // also NaN: nothing to draw
  // Both windings are drawn: the clockwise one with two corners swapped.
  const ProjectedVertex* p1 = &b;
  const ProjectedVertex* p2 = &c;
  if (area < 0.0f) {
    std::swap(p1, p2);
    area = -area;
  }
  const float min_x = std::min({a.x, b.x, c.x});
  const float max_x = std::max({a.x, b.x, c.x});
  const float min_y = std::min({a.y, b.y, c.y});
  const float max_y = std::max({a.y, b.y, c.y});
  Box box;
  box.x0 = std::max<std::int64_t>(pixel::float_to_i32(std::floor(min_x)), 0);
  box.x1 = std::min<std::int64_t>(pixel::float_to_i32(std::ceil(max_x)), width - 1);
  box.y0 = std::max<std::int64_t>(pixel::float_to_i32(std::floor(min_y)), 0);
  box.y1 = std::min<std::int64_t>(pixel::float_to_i32(std::ceil(max_y)), height - 1);
  if (box.x0 > box.x1 || box.y0 > box.y1) return;

  Shading s;
  s.texture = texture;
  for (int p = 0; p < kLanes; ++p) {
    for (int k = 0; k < 3; ++k) {
      s.colour[p * 4 + k] = colour[k];
      s.tint[p * 4 + k] = static_cast<std::uint16_t>(tint_256(tint[k]));
    }
  }
  const Triangle tri{a, *p1, *p2, area};
  if (texture) {
    const std::uint64_t texels = static_cast<std::uint64_t>(texture->width) * texture->height;
    s.fast_texture = texture->width > 0 && texture->height > 0 && texels < kMaxFastTexels &&
                     texture->pixels.size() / 4 >= texels;
    s.texels = texture->pixels.data();
    s.tex_w = splat(static_cast<float>(texture->width));
    s.tex_h = splat(static_cast<float>(texture->height));
    s.tex_last_x = splat(static_cast<float>(texture->width) - 1.0f);
    s.tex_last_y = splat(static_cast<float>(texture->height) - 1.0f);
    s.tex_row =
        Ints{} + static_cast<std::int32_t>(std::min<std::uint32_t>(texture->width, 1u << 24));
    fill<true>(depth, pixels, width, tri, box, s);
  } else {
    fill<false>(depth, pixels, width, tri, box, s);
  }
}

}  // namespace quorel
