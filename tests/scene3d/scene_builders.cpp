/*
 * Builds the small meshes the rasteriser tests draw, and reads back what they draw as one pixel's
 * bytes or a 64-bit hash of the whole picture. draw gives each call a fresh surface and an empty
 * depth buffer, so no earlier draw leaks in. give_odd_attributes changes a projected corner's
 * attributes at random so the inner loop meets values no ordinary mesh produces.
 */
#include "scene_builders.h"

#include <iterator>
#include <limits>

#include "common/fnv1a.h"

namespace quorel::scene_test {

XMesh facing_quad(float x0, float y0, float x1, float y1, float z,
                  std::optional<std::string> texture, std::array<float, 4> colour,
                  std::array<Vec2f, 4> uvs, Vec3f normal) {
  XMesh m;
  // positions[i] pairs with uvs[i], so with the default uvs, (0, 0) lands on (x0, y1) and (1, 1)
  // on (x1, y0).
  m.positions = {{x0, y1, z}, {x1, y1, z}, {x1, y0, z}, {x0, y0, z}};
  m.normals.assign(4, normal);
  m.uvs.assign(uvs.begin(), uvs.end());
  // Both triangles share the diagonal from corner 0 to corner 2 and wind the same way, so the two
  // halves are treated alike.
  m.triangles = {{0, 1, 2}, {0, 2, 3}};
  m.texture = std::move(texture);
  m.colour = colour;
  return m;
}

XMesh triangle(const Vec3f& a, const Vec3f& b, const Vec3f& c, std::array<float, 4> colour) {
  XMesh m;
  m.positions = {a, b, c};
  // Every vertex gets a normal and a uv so the per-vertex arrays stay as long as positions.
  m.normals.assign(3, Vec3f{0, 1, 0});
  m.uvs.assign(3, Vec2f{0, 0});
  m.triangles = {{0, 1, 2}};
  m.colour = colour;
  return m;
}

std::uint64_t checksum(const Surface& s) { return fnv1a64(s.pixels); }

std::array<std::uint8_t, 4> pixel_at(const Surface& s, std::uint32_t x, std::uint32_t y) {
  // offset gives the pixel's first byte, and the next three follow it, so x and y must lie inside
  // the surface.
  const std::size_t at = s.offset(x, y);
  return {s.pixels[at], s.pixels[at + 1], s.pixels[at + 2], s.pixels[at + 3]};
}

Surface draw(const std::vector<XModel>& models, const TextureCache& textures,
             const Camera3d& camera, std::uint8_t time_of_day, std::uint32_t w, std::uint32_t h) {
  Surface layer(w, h);
  std::vector<float> depth;
  draw_mesh(depth, layer, models, textures, camera, time_of_day);
  return layer;
}

void give_odd_attributes(ProjectedVertex& corner, std::mt19937& rng) {
  constexpr float kOdd[] = {1e30f,
                            -1e30f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            8388608.0f,
                            -8388607.5f,
                            16777215.0f,
                            -0.0f,
                            1e-40f,
                            300.0f,
                            -2.5f};
  float* attributes[] = {&corner.uq, &corner.vq, &corner.lq};
  for (float* a : attributes) {
    // Each attribute is replaced with odds of one half, and a second draw picks one of the twelve
    // values, so a given seed reproduces the same corners only if calls come in the same order.
    if (rng() % 2) *a = kOdd[rng() % std::size(kOdd)];
  }
}

}  // namespace quorel::scene_test
