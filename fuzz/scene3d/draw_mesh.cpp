// Draws the meshes of an arbitrary .x body from an arbitrary camera into a
// small picture. Input: a 40-byte prefix (camera, time of day, picture size,
// texture bytes), then the token stream of a plain binary .x file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "common/ascii.h"
#include "formats/xmesh.h"
#include "scene3d/scene3d.h"

namespace {

constexpr std::size_t kPrefix = 40;

float read_float(const std::uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Either the raw float (any value, NaN included) or a byte scaled into a
// range a real camera uses, so both sane and hostile cameras are explored.
float camera_value(const std::uint8_t* p, bool raw, float scale) {
  if (raw) return read_float(p);
  return static_cast<float>(static_cast<std::int8_t>(p[0])) * scale;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  if (size < kPrefix) return 0;
  const std::uint8_t flags = data[32];
  const bool raw = (flags & 1) != 0;
  Camera3d camera;
  const float scales[8] = {0.0625f, 0.0625f, 0.0625f, 3.0f, 0.75f, 1.0f, 0.01f, 1.0f};
  float* fields[8] = {&camera.eye_x, &camera.eye_y, &camera.eye_z,      &camera.yaw,
                      &camera.pitch, &camera.fov,   &camera.near_plane, &camera.far_plane};
  for (int i = 0; i < 8; ++i) *fields[i] = camera_value(data + i * 4, raw, scales[i]);
  const auto time_of_day = static_cast<std::uint8_t>(data[33] % 6);
  const std::uint32_t width = data[34] % 48;
  const std::uint32_t height = data[35] % 32;

  Bytes file(16);
  std::memcpy(file.data(), "xof 0303bin 0032", 16);
  file.insert(file.end(), data + kPrefix, data + size);
  auto model = parse_x_mesh(file);
  if (!model) return 0;

  // Every named texture exists: 2 x 2 texels from the prefix (alphas across
  // the test thresholds), except one name kept without pixels.
  TextureCache textures;
  for (const XMesh& m : *model) {
    if (!m.texture) continue;
    const std::string key = ascii_lower(*m.texture);
    Surface tex(2, 2);
    std::memcpy(tex.pixels.data(), data + 36, 4);
    for (std::size_t i = 4; i < tex.pixels.size(); ++i) tex.pixels[i] = data[(i * 7) % kPrefix];
    textures.emplace(key, (flags & 2) ? Surface() : std::move(tex));
  }
  Surface layer(width, height);
  std::vector<float> depth;
  const std::vector<XModel> models{std::move(*model)};
  draw_mesh(depth, layer, models, textures, camera, time_of_day);
  if (layer.pixels.size() != static_cast<std::size_t>(width) * height * 4) __builtin_trap();
  return 0;
}
