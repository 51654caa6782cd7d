// One view of the textured sample map at 1280 x 720 (the goal: under 8 ms,
// half a 60 Hz frame), beside a memcpy of the same layer in the same run
// ("x_memcpy" is the view's time as a multiple of it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "benchmarking/timed_loop.h"
#include "fixtures/formats/map_scene.h"
#include "formats/xmesh.h"
#include "scene3d/scene3d.h"

namespace quorel {
namespace {

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
constexpr std::size_t kLayerBytes = std::size_t{kWidth} * kHeight * 4;

struct Scene {
  std::vector<XModel> models;
  TextureCache textures;
  Camera3d camera;
  std::size_t triangles = 0;
};

// A 16 x 16 cell map, walls cut into 3 x 3 quads: 2,244 textured triangles.
Scene sample_scene() {
  const fixtures::SampleMap map = fixtures::build_sample_map(fixtures::large_sample_map_options());
  Scene s;
  s.models = fixtures::sample_models(map);
  for (const XModel& m : s.models) {
    for (const XMesh& mesh : m) s.triangles += mesh.triangles.size();
  }
  s.textures = TextureCache(map.textures.begin(), map.textures.end());
  // From the start cell, turned a little so the view runs along the long side.
  s.camera = {static_cast<float>(map.start_x) + 0.5f,
              1.5f,
              static_cast<float>(map.start_y) + 0.5f,
              20.0f,
              -5.0f,
              55.0f,
              0.12f,
              90.0f};
  return s;
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint8_t> a(kLayerBytes, 1);
  std::vector<std::uint8_t> b(kLayerBytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kLayerBytes));
}

void draw_view(benchmark::State& state, RasterPath path) {
  const Scene scene = sample_scene();
  Surface layer(kWidth, kHeight);
  std::vector<float> depth;
  const double mean = bench::timed_loop(state, [&] {
    draw_mesh(depth, layer, scene.models, scene.textures, scene.camera, 0, path);
  });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kLayerBytes));
  state.counters["triangles"] = static_cast<double>(scene.triangles);
  state.counters["ms_per_view"] = mean * 1e3;
  bench::set_memcpy_ratio(state, mean, kLayerBytes);
}

// The widest path this processor runs (the goal), and the four-pixel one
// every processor runs (what arm64 runs).
void BM_DrawView(benchmark::State& state) { draw_view(state, RasterPath::Widest); }
void BM_DrawViewFourLanes(benchmark::State& state) { draw_view(state, RasterPath::FourLanes); }

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawView)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DrawViewFourLanes)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace quorel
