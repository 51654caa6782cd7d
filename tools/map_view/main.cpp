// Draws the sample map from its start cell and writes the view as a PNG,
// printing the picture's checksum (FNV-1a over its bytes).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/fnv1a.h"
#include "fixtures/formats/map_scene.h"
#include "formats/png_encode.h"
#include "formats/xmesh.h"
#include "scene3d/scene3d.h"

int main(int argc, char** argv) {
  using namespace quorel;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s out.png [width height time-of-day yaw]\n", argv[0]);
    return 2;
  }
  // Width and height are read only when both are given; a width alone leaves the 640x360 default.
  const std::uint32_t width = argc > 3 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 640;
  const std::uint32_t height = argc > 3 ? static_cast<std::uint32_t>(std::atoi(argv[3])) : 360;
  // Cast to 8 bits, so a time of day of 256 becomes 0.
  const auto tod = static_cast<std::uint8_t>(argc > 4 ? std::atoi(argv[4]) : 0);

  const fixtures::SampleMap map = fixtures::build_sample_map();
  std::vector<XModel> models;
  for (const char* name : {"walls.x", "floor.x", "props.x"}) {
    // Each of the three meshes must parse; the first failure prints its name and exits with 1.
    auto model = parse_x_mesh(*fixtures::find_file(map, name));
    if (!model) {
      std::fprintf(stderr, "%s: %s\n", name, model.error().message().c_str());
      return 1;
    }
    models.push_back(std::move(*model));
  }
  TextureCache textures(map.textures.begin(), map.textures.end());
  // The camera stands at the start cell plus half a unit on both map axes.
  Camera3d camera{static_cast<float>(map.start_x) + 0.5f,
                  1.5f,
                  static_cast<float>(map.start_y) + 0.5f,
                  0.0f,
                  0.0f,
                  55.0f,
                  0.12f,
                  90.0f};
  // Yaw is read only with a fifth argument; atof gives 0 for text that is not a number.
  if (argc > 5) camera.yaw = static_cast<float>(std::atof(argv[5]));

  Surface layer(width, height);
  std::vector<float> depth;
  draw_mesh(depth, layer, models, textures, camera, tod);
  auto png = encode_png(layer);
  // A failed encode exits with 1 and prints nothing.
  if (!png) return 1;
  std::ofstream(argv[1], std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  // The checksum is FNV-1a over the drawn layer's pixels, not over the PNG bytes.
  std::printf("%ux%u time of day %u: checksum %016llx\n", width, height, tod,
              static_cast<unsigned long long>(quorel::fnv1a64(layer.pixels)));
  return 0;
}
