// Meshes, textures and checks shared by the rasteriser's tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "formats/xmesh.h"
#include "scene3d/scene3d.h"
#include "render/surface.h"

namespace quorel::scene_test {

// The camera at the origin looking along +z, field of view 90 (focal length
// half the picture's height).
inline Camera3d origin_camera() { return Camera3d{0, 0, 0, 0, 0, 90.0f, 0.12f, 90.0f}; }

// A square facing the camera at depth z, from (x0, y0) to (x1, y1), texture
// coordinates (0, 0) at the top left to (1, 1) at the bottom right unless
// given, every normal `normal`.
XMesh facing_quad(float x0, float y0, float x1, float y1, float z,
                  std::optional<std::string> texture = std::nullopt,
                  std::array<float, 4> colour = {1, 1, 1, 1},
                  std::array<Vec2f, 4> uvs = {Vec2f{0, 0}, Vec2f{1, 0}, Vec2f{1, 1}, Vec2f{0, 1}},
                  Vec3f normal = {0, 0, -1});

XMesh triangle(const Vec3f& a, const Vec3f& b, const Vec3f& c, std::array<float, 4> colour);

// 64-bit FNV-1a over the picture's bytes.
std::uint64_t checksum(const Surface& s);

std::array<std::uint8_t, 4> pixel_at(const Surface& s, std::uint32_t x, std::uint32_t y);

// Draws into a fresh w x h picture.
Surface draw(const std::vector<XModel>& models, const TextureCache& textures,
             const Camera3d& camera, std::uint8_t time_of_day = 0, std::uint32_t w = 64,
             std::uint32_t h = 48);

// A depth buffer and picture as one inner loop leaves them.
struct DrawnPicture {
  std::vector<float> depth;
  std::vector<std::uint8_t> pixels;
};

// Gives each of the corner's texture coordinates and light x q, at even odds,
// a value no ordinary corner has: huge, infinite, NaN, tiny or just past the
// range where floats hold fractions.
void give_odd_attributes(ProjectedVertex& corner, std::mt19937& rng);

}  // namespace quorel::scene_test
