// The whole pipeline on the sample map: its .x files parsed, its textures
// cached, the view from the start cell drawn. The checksums pin the picture
// to the bit; the same values hold on every platform.
#include <gtest/gtest.h>

#include "fixtures/formats/map_scene.h"
#include "scene3d/scene3d.h"
#include "scene_builders.h"

namespace quorel {
namespace {

using Px = std::array<std::uint8_t, 4>;

struct Scene {
  std::vector<XModel> models;
  TextureCache textures;
  Camera3d camera;
};

Scene load(const fixtures::SampleMapOptions& options) {
  const fixtures::SampleMap map = fixtures::build_sample_map(options);
  Scene s;
  s.models = fixtures::sample_models(map);
  EXPECT_EQ(s.models.size(), 3u);
  s.textures = TextureCache(map.textures.begin(), map.textures.end());
  s.camera = {static_cast<float>(map.start_x) + 0.5f,
              1.5f,
              static_cast<float>(map.start_y) + 0.5f,
              0.0f,
              0.0f,
              55.0f,
              0.12f,
              90.0f};
  return s;
}

TEST(SampleView, ViewFromTheStartCell) {
  const Scene scene = load({});
  const Surface day = scene_test::draw(scene.models, scene.textures, scene.camera, 0, 160, 90);
  EXPECT_EQ(scene_test::pixel_at(day, 80, 2), (Px{138, 182, 226, 255}));  // sky over the corridor
  const Px left_wall = scene_test::pixel_at(day, 4, 45);
  EXPECT_GT(left_wall[0], left_wall[2]);  // brick or mortar, never the blue sky
  EXPECT_EQ(scene_test::checksum(day), 0xc3cfb24374c22ac8ull);

  const Surface night = scene_test::draw(scene.models, scene.textures, scene.camera, 2, 160, 90);
  EXPECT_EQ(scene_test::pixel_at(night, 80, 2), (Px{16, 22, 42, 255}));
  EXPECT_EQ(scene_test::checksum(night), 0xa18393c6bf4bd231ull);

  Camera3d turned = scene.camera;
  turned.yaw = 35.0f;
  turned.pitch = -12.5f;
  EXPECT_EQ(
      scene_test::checksum(scene_test::draw(scene.models, scene.textures, turned, 1, 160, 90)),
      0x6f8fe944b740860bull);
}

TEST(SampleView, CompressedModelsDrawTheSamePicture) {
  const Scene plain = load({});
  fixtures::SampleMapOptions packed_options;
  packed_options.compressed = true;
  const Scene packed = load(packed_options);
  EXPECT_EQ(packed.models, plain.models);
}

}  // namespace
}  // namespace quorel
