// A triangle set up once for filling, so that a picture can be drawn in bands
// of rows (each band's depth and pixels stay in cache while every triangle
// reaching it is filled) with the same bytes as filling each triangle whole.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "scene3d/scene3d.h"
#include "render/surface.h"

namespace quorel::scene3d_detail {

struct RasterJob {
  // Corners ordered so that the edge values are non-negative inside.
  ProjectedVertex a, b, c;
  float area = 0.0f;  // twice the triangle's area, positive
  std::int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // bounding box on the picture, inclusive
  const Surface* texture = nullptr;
  bool fast_texture = false;  // whole pixel data, sides small enough for float indices
  std::array<std::uint8_t, 3> colour{};
  std::array<std::uint16_t, 3> tint{};  // 8.8
  // Per corner an upper bound of q / area, for rejecting blocks before their
  // divisions; only where the corners allow a sound bound.
  bool early_reject = false;
  std::array<float, 3> q_over_area{};
};

// Sets up a triangle on a width x height picture; false when it draws nothing
// (no area, or its box misses the picture).
bool prepare_triangle(const ProjectedVertex& a, const ProjectedVertex& b, const ProjectedVertex& c,
                      std::uint32_t width, std::uint32_t height, const Surface* texture,
                      std::array<std::uint8_t, 3> colour, std::array<float, 3> tint,
                      RasterJob& job);

// Fills the triangle's rows from `row_from` to `row_to` (inclusive; clamped to
// its box). `depth` and `pixels` hold at least width x (box's last row + 1)
// entries.
void fill_rows(const RasterJob& job, float* depth, std::uint8_t* pixels, std::uint32_t width,
               std::int64_t row_from, std::int64_t row_to, RasterPath path);

}  // namespace quorel::scene3d_detail
