// One triangle, a row at a time in blocks of four pixels (eight where the CPU
// has 256-bit vectors). The three edge functions start each row evaluated at
// the centres of its first four pixels and are stepped by four pixels' worth
// per four pixels, in that order whatever the block width, so every pixel
// sees the same edge values on every path. Weights from them give 1/z,
// lighting and texture coordinates; then the depth test on 1/z (equal depth
// loses), the alpha test and texel x tint x light in 8.8 fixed point. A block
// is dropped before its divisions when an upper bound of its 1/z, rounded up
// by more than the roundings on the way to 1/z can add, cannot pass the depth
// test, so the bound never drops a pixel the test would draw.
//
// The lanes are GCC/Clang vector types: every operation is the same IEEE
// single-precision or integer operation per lane whatever the CPU (SSE2,
// AVX2, NEON, or plain scalar code where there is none), so the picture is
// the same to the bit everywhere.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

#include "render/pixel_math.h"
#include "scene3d/raster_job.h"
#include "scene3d/scene3d.h"

// The wide channel vectors never cross a real call (every helper taking or
// giving one is inlined), so the calling-convention note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#define QUOREL_INLINE [[gnu::always_inline]] inline

namespace quorel {
namespace {

// The edge values step by this many pixels at a time on every path.
constexpr int kStepPixels = 4;

// Where the texture cannot give a texel (e.g. it has no pixels).
constexpr std::uint32_t kMissingTexel = 0xFFC8C8C8u;  // 200, 200, 200, 255
constexpr std::uint32_t kAlphaDiscard = 24;
constexpr std::uint32_t kAlphaOpaque = 250;
// Textures below this many texels take the fast fetch: every side fits a
// float exactly and every byte offset fits 32 bits.
constexpr std::uint64_t kMaxFastTexels = std::uint64_t{1} << 24;

// Tints are multipliers of 0..1: 0..256 in 8.8.
std::uint32_t tint_256(float t) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(pixel::float_to_i64(t * 256.0f), 0, 256));
}

using scene3d_detail::RasterJob;

}  // namespace

// The block loop in four lanes for every CPU and, on x86-64, in eight lanes
// in a copy built for AVX2 (run only where the CPU has it).
namespace four_lanes {
namespace {
#include "scene3d/fill_loop.inc"
}  // namespace
}  // namespace four_lanes

#if defined(__x86_64__)
#define QUOREL_WIDE_RASTER 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace eight_lanes {
namespace {
#define QUOREL_FILL_LOOP_AVX2 1
#include "scene3d/fill_loop.inc"
#undef QUOREL_FILL_LOOP_AVX2
}  // namespace
}  // namespace eight_lanes
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace {

void fill_portable(const RasterJob& job, float* depth, std::uint8_t* pixels, std::uint32_t width,
                   std::int64_t row_from, std::int64_t row_to) {
  four_lanes::fill<4>(job, depth, pixels, width, row_from, row_to);
}

#ifdef QUOREL_WIDE_RASTER
__attribute__((target("avx2"))) void fill_avx2(const RasterJob& job, float* depth,
                                               std::uint8_t* pixels, std::uint32_t width,
                                               std::int64_t row_from, std::int64_t row_to) {
  eight_lanes::fill<8>(job, depth, pixels, width, row_from, row_to);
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
