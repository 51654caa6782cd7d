// Every inner loop this CPU runs gives the bytes of the four-pixel one: whole
// views of the sample map from many cameras at sizes whose rows end inside a
// block, and loose triangles with corners anywhere (off the pixel grid, far
// off the picture, nearly edge-on; texture coordinates and light now and then
// far out of range), drawn over each other so that depth, blending and the
// early depth rejection all take part.
#include <gtest/gtest.h>

#include <random>

#include "fixtures/formats/map_scene.h"
#include "scene3d/scene3d.h"
#include "scene_builders.h"

namespace quorel {
namespace {

constexpr RasterPath kWider[] = {RasterPath::Widest, RasterPath::EightLanes};

struct PathScene {
  std::vector<XModel> models;
  TextureCache textures;
  float start_x = 0, start_y = 0;
};

PathScene sample_scene() {
  const fixtures::SampleMap map = fixtures::build_sample_map(fixtures::large_sample_map_options());
  PathScene s;
  s.models = fixtures::sample_models(map);
  EXPECT_EQ(s.models.size(), 3u);
  s.textures = TextureCache(map.textures.begin(), map.textures.end());
  s.start_x = static_cast<float>(map.start_x) + 0.5f;
  s.start_y = static_cast<float>(map.start_y) + 0.5f;
  return s;
}

TEST(RasterPaths, FourLanesAlwaysRun) {
  EXPECT_TRUE(raster_path_available(RasterPath::FourLanes));
  EXPECT_TRUE(raster_path_available(RasterPath::Widest));
}

TEST(RasterPaths, ViewsOfTheSampleMapAreTheSameOnEveryPath) {
  const PathScene scene = sample_scene();
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  struct Size {
    std::uint32_t w, h;
  };
  // 1280 x 720 as the game shows it; odd widths end rows inside a block.
  const Size sizes[] = {{1280, 720}, {333, 187}, {70, 41}};
  for (int round = 0; round < 12; ++round) {
    const Size size = sizes[round % 3];
    Camera3d camera{scene.start_x + (unit(rng) - 0.5f) * 6.0f,
                    1.0f + unit(rng),
                    scene.start_y + (unit(rng) - 0.5f) * 6.0f,
                    unit(rng) * 360.0f,
                    (unit(rng) - 0.5f) * 40.0f,
                    40.0f + unit(rng) * 50.0f,
                    0.12f,
                    90.0f};
    const auto time_of_day = static_cast<std::uint8_t>(round % 5);
    Surface expected(size.w, size.h);
    std::vector<float> expected_depth;
    draw_mesh(expected_depth, expected, scene.models, scene.textures, camera, time_of_day,
              RasterPath::FourLanes);
    for (const RasterPath path : kWider) {
      Surface layer(size.w, size.h);
      std::vector<float> depth;
      draw_mesh(depth, layer, scene.models, scene.textures, camera, time_of_day, path);
      ASSERT_EQ(layer.pixels, expected.pixels) << "round " << round;
      ASSERT_EQ(depth, expected_depth) << "round " << round;
    }
  }
}

TEST(RasterPaths, LooseTrianglesAreTheSameOnEveryPath) {
  constexpr std::uint32_t kW = 61;
  constexpr std::uint32_t kH = 29;
  std::mt19937 rng(4242);
  auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  Surface tex(7, 5);
  for (auto& b : tex.pixels) b = static_cast<std::uint8_t>(rng());
  Surface short_tex(4, 4);
  short_tex.pixels.resize(20);  // fewer bytes than its size says
  const Surface* textures[] = {nullptr, &tex, &short_tex};

  for (int round = 0; round < 300; ++round) {
    std::vector<float> first_depth(kW * kH, 0.0f);
    std::vector<std::uint8_t> first(kW * kH * 4);
    for (auto& p : first) p = static_cast<std::uint8_t>(rng());
    std::vector<scene_test::DrawnPicture> runs(std::size(kWider), {first_depth, first});
    for (int t = 0; t < 6; ++t) {
      ProjectedVertex v[3];
      // Mostly on and near the picture; now and then far off it or sliver thin.
      const float reach = round % 7 == 0 ? 5000.0f : 20.0f;
      for (auto& p : v) {
        const float q = real(0.01f, 3.0f);
        p = {real(-reach, kW + reach), real(-reach, kH + reach), q,
             real(-4, 4) * q,          real(-4, 4) * q,          real(0.3f, 1.2f) * q};
      }
      if (round % 5 == 0) v[2] = {v[0].x + real(-0.01f, 0.01f), v[1].y + 0.3f, v[1].q,
                                  v[1].uq, v[1].vq, v[1].lq};
      if (round % 4 == 3) {
        for (auto& p : v) scene_test::give_odd_attributes(p, rng);
      }
      const Surface* tx = textures[rng() % 3];
      const std::array<std::uint8_t, 3> colour{static_cast<std::uint8_t>(rng()),
                                               static_cast<std::uint8_t>(rng()),
                                               static_cast<std::uint8_t>(rng())};
      const std::array<float, 3> tint{real(0.5f, 1.0f), real(0.5f, 1.0f), 1.0f};
      rasterize_triangle(first_depth, first, kW, kH, v[0], v[1], v[2], tx, colour, tint,
                         RasterPath::FourLanes);
      for (std::size_t i = 0; i < std::size(kWider); ++i) {
        rasterize_triangle(runs[i].depth, runs[i].pixels, kW, kH, v[0], v[1], v[2], tx, colour,
                           tint, kWider[i]);
      }
    }
    for (const scene_test::DrawnPicture& run : runs) {
      ASSERT_EQ(run.pixels, first) << "round " << round;
      ASSERT_EQ(run.depth, first_depth) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace quorel
