// A full slot save and a slot load of the sample game at 1280 x 720, in
// milliseconds (the goal is under 50 ms each), beside a memcpy of the bytes
// the slot's files hold, and of one frame. And the part of a save that grows
// with the pictures: one screen-sized layer into a snapshot's base64 PNG, for
// a clear layer, smooth art and noise (the worst case), beside a memcpy of the
// layer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "benchmarking/timed_loop.h"
#include "fixtures/render/pictures.h"
#include "fixtures/runtime/scene_game.h"
#include "fixtures/sample_game/sample_game.h"
#include "runtime/runtime.h"
#include "runtime/snapshot_images.h"

namespace quorel {
namespace {

constexpr std::int32_t kSlot = 7;

// The sample game at 1280 x 720, its first line on screen after the fade.
std::unique_ptr<fixtures::SceneGame> sample_game_hd() {
  fixtures::SceneOptions options;
  options.width = 1280;
  options.height = 720;
  auto g = std::make_unique<fixtures::SceneGame>(
      fixtures::sample_game_script(), options, [](fixtures::TempGameDir& dir) {
        for (const auto& f : fixtures::sample_game_files()) {
          if (f.name == "quorel.ini") {
            std::string ini(f.bytes.begin(), f.bytes.end());
            ini += "[display]\r\nwidth=1280\r\nheight=720\r\n";
            dir.write_text(f.name, ini);
          } else {
            dir.write(f.name, f.bytes);
          }
        }
      });
  for (int i = 0; i < 240; ++i) g->rt->tick(1.0 / 60);
  return g;
}

std::uint64_t folder_bytes(const std::filesystem::path& dir) {
  std::uint64_t total = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) total += e.file_size();
  return total;
}

template <class F>
void run_ms(benchmark::State& st, F&& body) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : st) body();
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  st.counters["ms"] = spent.count() / static_cast<double>(std::max<std::int64_t>(st.iterations(), 1));
}

void report_baselines(benchmark::State& st, const fixtures::SceneGame& g) {
  const std::uint64_t bytes = folder_bytes(g.save.root());
  st.counters["slot_bytes"] = static_cast<double>(bytes);
  st.counters["memcpy_slot_ms"] = bench::memcpy_mean_seconds(bytes, 100) * 1e9 / 1e6;
  st.counters["memcpy_frame_ms"] = bench::memcpy_mean_seconds(1280ull * 720 * 4, 100) * 1e9 / 1e6;
}

void BM_SaveSlot(benchmark::State& st) {
  auto g = sample_game_hd();
  run_ms(st, [&] {
    if (!g->rt->save_slot(kSlot)) st.SkipWithError("save failed");
  });
  report_baselines(st, *g);
}
BENCHMARK(BM_SaveSlot)->Unit(benchmark::kMillisecond);

void BM_LoadSlot(benchmark::State& st) {
  auto g = sample_game_hd();
  if (!g->rt->save_slot(kSlot)) st.SkipWithError("save failed");
  run_ms(st, [&] {
    if (!g->rt->load_slot(kSlot)) st.SkipWithError("load failed");
  });
  report_baselines(st, *g);
}
BENCHMARK(BM_LoadSlot)->Unit(benchmark::kMillisecond);

Surface screen_layer(std::int64_t kind) {
  constexpr std::uint32_t kWidth = 1280;
  constexpr std::uint32_t kHeight = 720;
  switch (kind) {
    case 0: return fixtures::solid_surface(kWidth, kHeight, 0);
    case 1: return fixtures::coordinate_surface(kWidth, kHeight, 255);
    default: return fixtures::noise_surface(kWidth, kHeight, 255, 7);
  }
}

void BM_EncodeSnapshotPicture(benchmark::State& st) {
  const Surface layer = screen_layer(st.range(0));
  std::size_t text_bytes = 0;
  const double mean = bench::timed_loop(st, [&] {
    auto text = encode_png_b64(layer);
    if (!text) st.SkipWithError("encode failed");
    text_bytes = text ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  });
  st.counters["ms"] = mean * 1e3;
  st.counters["text_bytes"] = static_cast<double>(text_bytes);
  bench::set_memcpy_ratio(st, mean, layer.pixels.size());
}
BENCHMARK(BM_EncodeSnapshotPicture)
    ->ArgName("clear_smooth_noise")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorel
