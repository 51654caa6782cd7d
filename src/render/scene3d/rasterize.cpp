// One triangle: edge functions stepped along each row, weights from them for
// 1/z, lighting and texture coordinates, the depth test on 1/z (equal depth
// loses), then texel x tint x light in 8.8 fixed point.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/pixel_math.h"
#include "render/scene3d/scene3d.h"

namespace quorel {
namespace {

// Where the texture cannot give a texel (e.g. it has no pixels).
constexpr std::uint8_t kMissingTexel[4] = {200, 200, 200, 255};
constexpr std::uint8_t kAlphaDiscard = 24;
constexpr std::uint8_t kAlphaOpaque = 250;

// (p - from) x (to - from): non-negative inside once the corners run the right way.
struct Edge {
  float from_x, from_y, dx, dy;
  float at(float px, float py) const { return (px - from_x) * dy - dx * (py - from_y); }
};

Edge edge(const ProjectedVertex& from, const ProjectedVertex& to) {
  return {from.x, from.y, to.x - from.x, to.y - from.y};
}

// Light as 0..256, truncated; NaN as 0.
std::uint32_t light_256(float l) {
  if (!(l > 0.0f)) return 0;
  if (l >= 256.0f) return 256;
  return static_cast<std::uint32_t>(l);
}

std::uint32_t tint_256(float t) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(pixel::float_to_i64(t * 256.0f), 0, 1 << 16));
}

// Nearest texel of the repeating texture at (u, v); v is not flipped.
const std::uint8_t* sample(const Surface& tex, float u, float v) {
  const float fu = u - std::floor(u);
  const float fv = v - std::floor(v);
  const std::int64_t w = tex.width;
  const std::int64_t h = tex.height;
  const std::int64_t tx = std::min(pixel::float_to_i64(fu * static_cast<float>(tex.width)), w - 1);
  const std::int64_t ty = std::min(pixel::float_to_i64(fv * static_cast<float>(tex.height)), h - 1);
  if (tx < 0 || ty < 0) return kMissingTexel;
  const std::uint64_t at = (static_cast<std::uint64_t>(ty) * static_cast<std::uint64_t>(w) +
                            static_cast<std::uint64_t>(tx)) * 4;
  if (at + 4 > tex.pixels.size()) return kMissingTexel;
  return tex.pixels.data() + at;
}

struct Shading {
  const Surface* texture = nullptr;
  std::uint32_t colour[3] = {0, 0, 0};
  std::uint32_t tint[3] = {256, 256, 256};
};

template <bool kTextured>
void fill(std::span<float> depth, std::span<std::uint8_t> pixels, std::uint32_t width,
          const ProjectedVertex& a, const ProjectedVertex& b, const ProjectedVertex& c, float area,
          std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1, const Shading& s) {
  // The weight of each corner is the edge opposite it.
  const Edge ea = edge(b, c);
  const Edge eb = edge(c, a);
  const Edge ec = edge(a, b);
  for (std::int64_t y = y0; y <= y1; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    const float px = static_cast<float>(x0) + 0.5f;
    float wa_e = ea.at(px, py);
    float wb_e = eb.at(px, py);
    float wc_e = ec.at(px, py);
    const std::size_t row = static_cast<std::size_t>(y) * width;
    for (std::int64_t x = x0; x <= x1; ++x, wa_e += ea.dy, wb_e += eb.dy, wc_e += ec.dy) {
      if (wa_e < 0.0f || wb_e < 0.0f || wc_e < 0.0f) continue;
      const float wa = wa_e / area;
      const float wb = wb_e / area;
      const float wc = wc_e / area;
      const float q = wa * a.q + wb * b.q + wc * c.q;
      const std::size_t i = row + static_cast<std::size_t>(x);
      if (!(q > depth[i])) continue;
      const float z = 1.0f / q;
      const std::uint32_t light = light_256((wa * a.lq + wb * b.lq + wc * c.lq) * z * 256.0f);
      std::uint8_t* px_out = pixels.data() + i * 4;
      if constexpr (kTextured) {
        const float u = (wa * a.uq + wb * b.uq + wc * c.uq) * z;
        const float v = (wa * a.vq + wb * b.vq + wc * c.vq) * z;
        const std::uint8_t* t = sample(*s.texture, u, v);
        const std::uint32_t alpha = t[3];
        if (alpha < kAlphaDiscard) continue;
        depth[i] = q;
        for (int k = 0; k < 3; ++k) {
          const std::uint32_t value = std::min<std::uint32_t>((((t[k] * s.tint[k]) >> 8) * light) >> 8, 255);
          px_out[k] = alpha >= kAlphaOpaque
                          ? static_cast<std::uint8_t>(value)
                          : static_cast<std::uint8_t>((value * alpha + px_out[k] * (255 - alpha)) / 255);
        }
      } else {
        depth[i] = q;
        for (int k = 0; k < 3; ++k) {
          px_out[k] = static_cast<std::uint8_t>(std::min<std::uint32_t>((light * s.colour[k]) >> 8, 255));
        }
      }
      px_out[3] = 255;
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
  const std::int64_t x0 = std::max<std::int64_t>(pixel::float_to_i32(std::floor(min_x)), 0);
  const std::int64_t x1 = std::min<std::int64_t>(pixel::float_to_i32(std::ceil(max_x)), width - 1);
  const std::int64_t y0 = std::max<std::int64_t>(pixel::float_to_i32(std::floor(min_y)), 0);
  const std::int64_t y1 = std::min<std::int64_t>(pixel::float_to_i32(std::ceil(max_y)), height - 1);
  if (x0 > x1 || y0 > y1) return;

  Shading s;
  s.texture = texture;
  for (int k = 0; k < 3; ++k) {
    s.colour[k] = colour[k];
    s.tint[k] = tint_256(tint[k]);
  }
  if (texture) {
    fill<true>(depth, pixels, width, a, *p1, *p2, area, x0, x1, y0, y1, s);
  } else {
    fill<false>(depth, pixels, width, a, *p1, *p2, area, x0, x1, y0, y1, s);
  }
}

}  // namespace quorel
