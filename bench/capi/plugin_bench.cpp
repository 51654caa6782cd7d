// The plug-in's hot hand-overs: the audio thread's pull of 256 frames (and
// the allocations it makes, which must be none), get_frame on a frame that
// did not change, at three frame sizes, get_status_json on the sample game
// (it runs under the main mutex), each beside memcpy of the same bytes, and
// input events: pointer moves and touch taps, from the slot to the runtime.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "benchmarking/timed_loop.h"
#include "capi/plugin_instance.h"
#include "capi/plugin_slots.h"
#include "fixtures/alloc/allocation_counter.h"
#include "fixtures/arc/game_dir.h"
#include "fixtures/sample_game/sample_game.h"

namespace quorel {
namespace {

constexpr std::int32_t kPullFrames = 256;

// A booted instance on an empty game of the given screen size, or on the
// sample game.
struct BenchInstance {
  fixtures::TempGameDir game;
  fixtures::TempGameDir save;
  std::string game_root;
  std::string save_root;
  QpPluginInstance* handle = nullptr;

  BenchInstance(int width, int height) {
    game.write_text("quorel.ini", "[display]\r\nwidth=" + std::to_string(width) +
                                      "\r\nheight=" + std::to_string(height) + "\r\n");
    start();
  }
  struct SampleGame {};
  explicit BenchInstance(SampleGame) {
    fixtures::write_sample_game(game.root());
    start();
  }
  ~BenchInstance() { plugin_destroy(handle); }
  EngineCore& core() const { return *instance_of(handle)->core; }

 private:
  void start() {
    game_root = game.root().string();
    save_root = save.root().string();
    QpPluginConfig config{};
    config.game_root = game_root.c_str();
    config.save_root = save_root.c_str();
    handle = plugin_create(&config, nullptr);
    plugin_boot(handle);
  }
};

void BM_RenderAudio256(benchmark::State& st) {
  BenchInstance bench(800, 600);
  AudioRing& ring = *bench.core().audio_ring;
  const std::vector<float> block(8192, 0.25f);
  std::vector<std::int16_t> out(kPullFrames * 2);
  std::uint64_t allocations = 0;
  for (auto _ : st) {
    if (ring.queued() < out.size()) {
      st.PauseTiming();
      while (ring.write_samples(block.data(), block.size()) == block.size()) {
      }
      st.ResumeTiming();
    }
    const std::uint64_t before = fixtures::allocations_so_far();
    plugin_render_audio(bench.handle, out.data(), nullptr, kPullFrames);
    allocations += fixtures::allocations_so_far() - before;
    benchmark::DoNotOptimize(out.data());
  }
  st.counters["allocations"] = static_cast<double>(allocations);
  st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(out.size() * 2));
}
BENCHMARK(BM_RenderAudio256);

void BM_MemcpyAudio256(benchmark::State& st) {
  std::vector<std::int16_t> in(kPullFrames * 2, 7);
  std::vector<std::int16_t> out(kPullFrames * 2);
  for (auto _ : st) {
    std::memcpy(out.data(), in.data(), out.size() * 2);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(out.size() * 2));
}
BENCHMARK(BM_MemcpyAudio256);

void BM_GetFrameUnchanged(benchmark::State& st) {
  BenchInstance bench(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  QpFrameInfo frame{};
  plugin_get_frame(bench.handle, &frame);
  const std::uint64_t sequence = frame.frame_sequence;
  for (auto _ : st) {
    plugin_get_frame(bench.handle, &frame);
    benchmark::DoNotOptimize(frame.pixels);
  }
  if (frame.frame_sequence != sequence) st.SkipWithError("the frame changed");
}
BENCHMARK(BM_GetFrameUnchanged)->Args({320, 240})->Args({1280, 720})->Args({1920, 1080});

void BM_MemcpyFrame(benchmark::State& st) {
  const std::size_t bytes = static_cast<std::size_t>(st.range(0) * st.range(1) * 4);
  std::vector<std::uint8_t> in(bytes, 1);
  std::vector<std::uint8_t> out(bytes);
  for (auto _ : st) {
    std::memcpy(out.data(), in.data(), bytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MemcpyFrame)->Args({320, 240})->Args({1280, 720})->Args({1920, 1080});

// Pointer moves back and forth across an empty 800 x 600 game: the canvas
// point, the runtime's pointer event and the republish check per event.
void BM_InputPointerMove(benchmark::State& st) {
  BenchInstance bench(800, 600);
  plugin_tick(bench.handle, 1.0 / 60.0);
  QpInputEvent e{QP_INPUT_POINTER_MOVE, 0, 0, 0.0f, 300.0f, 0.0f};
  float x = 0.0f;
  for (auto _ : st) {
    x = x >= 790.0f ? 0.0f : x + 7.0f;
    e.x = x;
    plugin_input_event(bench.handle, &e);
  }
}
BENCHMARK(BM_InputPointerMove);

// A touch begin and end at one point (a tap: move, press and release).
void BM_InputTouchTap(benchmark::State& st) {
  BenchInstance bench(800, 600);
  plugin_tick(bench.handle, 1.0 / 60.0);
  QpInputEvent begin{QP_INPUT_TOUCH, 0, QP_TOUCH_BEGIN, 400.0f, 300.0f, 0.0f};
  QpInputEvent end{QP_INPUT_TOUCH, 0, QP_TOUCH_END, 404.0f, 296.0f, 0.0f};
  for (auto _ : st) {
    plugin_input_event(bench.handle, &begin);
    plugin_input_event(bench.handle, &end);
  }
}
BENCHMARK(BM_InputTouchTap);

// get_status_json with the sample game at its first line: snapshot, report,
// status keys, compact text and copy, as the host asks under the main mutex;
// memcpy_ns is the copy of the document's bytes alone.
void BM_StatusJsonSampleGame(benchmark::State& st) {
  BenchInstance game{BenchInstance::SampleGame{}};
  for (int i = 0; i < 120; ++i) plugin_tick(game.handle, 1.0 / 60.0);
  std::vector<char> out(1 << 18);
  if (plugin_get_status_json(game.handle, out.data(), out.size()) != 1) {
    st.SkipWithError("no status document");
    return;
  }
  const std::size_t bytes = std::string(out.data()).size();
  for (auto _ : st) {
    benchmark::DoNotOptimize(plugin_get_status_json(game.handle, out.data(), out.size()));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(bytes));
  st.counters["document_bytes"] = static_cast<double>(bytes);
  st.counters["memcpy_ns"] = bench::memcpy_mean_seconds(bytes, 1000) * 1e9;
}
BENCHMARK(BM_StatusJsonSampleGame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorel
