// The rasteriser against a plain per-pixel transcription of its rules, on
// every inner loop this CPU runs. The corners lie on a 1/16 grid in a small
// picture, so every edge value is exact and the order in which the lanes step
// along a row cannot matter: both must give the same bytes, whatever the
// CPU's vector unit. Some pictures give the corners texture coordinates and
// light far out of range (huge, infinite, NaN, tiny), where the loops' clamps
// and range checks take their rare branches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "scene3d/scene3d.h"
#include "scene_builders.h"

namespace quorel {
namespace {

constexpr std::uint32_t kRefWidth = 37;
constexpr std::uint32_t kRefHeight = 23;

constexpr RasterPath kPaths[] = {RasterPath::FourLanes, RasterPath::EightLanes};

float frac(float v) { return v - std::floor(v); }

std::int64_t to_i64(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18f) return INT64_MAX;
  if (v <= -9.2e18f) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

void reference(std::vector<float>& depth, std::vector<std::uint8_t>& pixels, ProjectedVertex a,
               ProjectedVertex b, ProjectedVertex c, const Surface* tex,
               std::array<std::uint8_t, 3> colour, std::array<float, 3> tint) {
  float area = (c.x - a.x) * (b.y - a.y) - (b.x - a.x) * (c.y - a.y);
  if (!(std::fabs(area) >= 0.0001f)) return;
  if (area < 0) {
    std::swap(b, c);
    area = -area;
  }
  auto e = [](const ProjectedVertex& f, const ProjectedVertex& t, float px, float py) {
    return (px - f.x) * (t.y - f.y) - (t.x - f.x) * (py - f.y);
  };
  for (std::uint32_t y = 0; y < kRefHeight; ++y) {
    for (std::uint32_t x = 0; x < kRefWidth; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float py = static_cast<float>(y) + 0.5f;
      const float ea = e(b, c, px, py), eb = e(c, a, px, py), ec = e(a, b, px, py);
      if (ea < 0 || eb < 0 || ec < 0) continue;
      const float wa = ea / area, wb = eb / area, wc = ec / area;
      const float q = wa * a.q + wb * b.q + wc * c.q;
      float& d = depth[y * kRefWidth + x];
      if (!(q > d)) continue;
      const float z = 1.0f / q;
      const float lf = (wa * a.lq + wb * b.lq + wc * c.lq) * z * 256.0f;
      const std::uint32_t light = !(lf > 0) ? 0 : lf >= 256 ? 256 : static_cast<std::uint32_t>(lf);
      std::uint8_t* out = &pixels[(y * kRefWidth + x) * 4];
      if (tex) {
        const float u = (wa * a.uq + wb * b.uq + wc * c.uq) * z;
        const float v = (wa * a.vq + wb * b.vq + wc * c.vq) * z;
        const std::int64_t tx = std::min<std::int64_t>(
            to_i64(frac(u) * static_cast<float>(tex->width)), tex->width - 1);
        const std::int64_t ty = std::min<std::int64_t>(
            to_i64(frac(v) * static_cast<float>(tex->height)), tex->height - 1);
        std::uint8_t texel[4] = {200, 200, 200, 255};
        if (tx >= 0 && ty >= 0 &&
            static_cast<std::uint64_t>(ty * tex->width + tx) * 4 + 4 <= tex->pixels.size()) {
          std::memcpy(texel, &tex->pixels[(ty * tex->width + tx) * 4], 4);
        }
        if (texel[3] < 24) continue;
        d = q;
        for (int k = 0; k < 3; ++k) {
          const auto t256 = static_cast<std::uint32_t>(std::clamp(tint[k] * 256.0f, 0.0f, 256.0f));
          const std::uint32_t value =
              std::min<std::uint32_t>((((texel[k] * t256) >> 8) * light) >> 8, 255);
          out[k] = texel[3] >= 250 ? value : (value * texel[3] + out[k] * (255 - texel[3])) / 255;
        }
      } else {
        d = q;
        for (int k = 0; k < 3; ++k) out[k] = std::min<std::uint32_t>((light * colour[k]) >> 8, 255);
      }
      out[3] = 255;
    }
  }
}

TEST(RasterizeReference, SameBytesAsThePerPixelRules) {
  std::mt19937 rng(2024);
  // Every other picture puts the corners on pixel centres, so that edges run
  // through centres and the tie at 0 decides.
  float step = 16.0f;
  auto grid = [&](float lo, float hi) {
    const float v = std::uniform_int_distribution<int>(static_cast<int>(lo * step),
                                                       static_cast<int>(hi * step))(rng) /
                    step;
    return step == 1.0f ? v + 0.5f : v;
  };
  auto real = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
  };
  Surface tex(5, 3);
  for (std::size_t i = 0; i < tex.pixels.size(); ++i)
    tex.pixels[i] = static_cast<std::uint8_t>(rng());
  for (std::size_t i = 3; i < tex.pixels.size(); i += 16)
    tex.pixels[i] = static_cast<std::uint8_t>(20 + i % 10);
  Surface empty_tex(0, 0);
  const Surface* textures[] = {nullptr, &tex, &empty_tex};

  for (int round = 0; round < 300; ++round) {
    step = round % 2 ? 1.0f : 16.0f;
    const bool odd_values = round % 3 == 2;
    std::vector<float> ref_depth(kRefWidth * kRefHeight, 0.0f);
    std::vector<std::uint8_t> ref_pixels(kRefWidth * kRefHeight * 4);
    for (auto& p : ref_pixels) p = static_cast<std::uint8_t>(rng());
    std::vector<scene_test::DrawnPicture> runs(std::size(kPaths), {ref_depth, ref_pixels});
    // A few overlapping triangles per picture, so depth and blending interact.
    for (int t = 0; t < 4; ++t) {
      ProjectedVertex v[3];
      for (auto& p : v) {
        const float q = real(0.05f, 2.0f);
        p = {grid(-8, kRefWidth + 8), grid(-8, kRefHeight + 8), q,
             real(-3, 3) * q,         real(-3, 3) * q,          real(0.3f, 1.2f) * q};
        if (odd_values) scene_test::give_odd_attributes(p, rng);
      }
      const Surface* tx = textures[rng() % 3];
      const std::array<std::uint8_t, 3> colour{static_cast<std::uint8_t>(rng()),
                                               static_cast<std::uint8_t>(rng()),
                                               static_cast<std::uint8_t>(rng())};
      const std::array<float, 3> tint{real(0.5f, 1.0f), real(0.5f, 1.0f), 1.0f};
      for (std::size_t i = 0; i < std::size(kPaths); ++i) {
        rasterize_triangle(runs[i].depth, runs[i].pixels, kRefWidth, kRefHeight, v[0], v[1], v[2],
                           tx, colour, tint, kPaths[i]);
      }
      reference(ref_depth, ref_pixels, v[0], v[1], v[2], tx, colour, tint);
    }
    // A path this CPU lacks runs four lanes: compared all the same.
    for (std::size_t i = 0; i < std::size(kPaths); ++i) {
      ASSERT_EQ(runs[i].pixels, ref_pixels) << "round " << round << " path " << i;
      ASSERT_EQ(runs[i].depth, ref_depth) << "round " << round << " path " << i;
    }
  }
}

// The same triangle again with 1/z a few units in the last place nearer or
// farther: the depth test decides at the last bit (equal depth loses),
// whatever shortcut the loop takes for blocks that cannot pass it, on the
// paths in turn.
TEST(RasterizeReference, DepthTiesDecideAtTheLastBit) {
  std::mt19937 rng(99);
  auto real = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
  };
  auto grid = [&](float lo, float hi) {
    return std::uniform_int_distribution<int>(static_cast<int>(lo * 16), static_cast<int>(hi * 16))(
               rng) /
           16.0f;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<float> depth(kRefWidth * kRefHeight, 0.0f), ref_depth(kRefWidth * kRefHeight, 0.0f);
    std::vector<std::uint8_t> pixels(kRefWidth * kRefHeight * 4, 0),
        ref_pixels(kRefWidth * kRefHeight * 4, 0);
    ProjectedVertex v[3];
    for (auto& p : v) {
      const float q = real(0.05f, 2.0f);
      p = {grid(-4, kRefWidth + 4), grid(-4, kRefHeight + 4), q, 0, 0, real(0.3f, 1.2f) * q};
    }
    for (const int ulps : {0, -1, 1, 0, -2, 2, 3}) {
      ProjectedVertex w[3] = {v[0], v[1], v[2]};
      for (auto& p : w) {
        for (int k = 0; k < std::abs(ulps); ++k) {
          p.q = std::nextafter(p.q, ulps > 0 ? 100.0f : 0.0f);
        }
      }
      const std::array<std::uint8_t, 3> colour{static_cast<std::uint8_t>(rng()),
                                               static_cast<std::uint8_t>(rng()),
                                               static_cast<std::uint8_t>(rng())};
      rasterize_triangle(depth, pixels, kRefWidth, kRefHeight, w[0], w[1], w[2], nullptr, colour,
                         {1, 1, 1}, kPaths[round % 2]);
      reference(ref_depth, ref_pixels, w[0], w[1], w[2], nullptr, colour, {1, 1, 1});
    }
    ASSERT_EQ(pixels, ref_pixels) << "round " << round << " path " << round % 2;
    ASSERT_EQ(depth, ref_depth) << "round " << round << " path " << round % 2;
  }
}

}  // namespace
}  // namespace quorel
