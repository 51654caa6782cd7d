// The frame tick's cost as a share of a 60 Hz frame (16.7 ms): an idle tick
// with four looping voices mixing into the ring, a tick that runs the VM for
// its whole budget (8 sub-steps of 1024 instructions), and a tick at 1280 x
// 720 while the player steps on the 3D map (the view drawn again, the frame
// composed with the minimap), beside a memcpy of one 800 x 600 frame, the
// least a host frame costs anyway (the map tick also as a multiple of a
// memcpy of its own frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "benchmarking/timed_loop.h"
#include "common/format.h"
#include "fixtures/arc/game_dir.h"
#include "fixtures/formats/map_scene.h"
#include "fixtures/script/mes_assembler.h"
#include "runtime/runtime.h"

namespace quorel {
namespace {

using fixtures::MesAssembler;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr std::size_t kFrameBytes = 800 * 600 * 4;

// Times the loop body and reports the share of the frame budget one
// iteration takes, in percent.
template <class F>
void run_timed(benchmark::State& st, F&& body) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : st) body();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  const double per_iteration = spent.count() / static_cast<double>(std::max<std::int64_t>(st.iterations(), 1));
  st.counters["frame_budget_%"] = 100.0 * per_iteration / kFrameSeconds;
}

struct BenchGame {
  fixtures::TempGameDir game;
  fixtures::TempGameDir save;
  std::unique_ptr<Runtime> rt;

  explicit BenchGame(const Bytes& start_script,
                     const std::function<void(fixtures::TempGameDir&)>& prepare = {}) {
    game.write("start.mes", start_script);
    if (prepare) prepare(game);
    RuntimeConfig c;
    c.game_root = game.root().string();
    c.save_root = save.root().string();
    rt = std::move(Runtime::open(c)).value();
    (void)rt->boot();
  }
};

// Three seconds of a sound whose samples all differ, so no mixing shortcut
// applies.
DecodedAudio loop_sound(float phase) {
  DecodedAudio a;
  a.sample_rate = 44100;
  a.channels = 2;
  a.samples.resize(2 * 3 * 44100);
  for (std::size_t i = 0; i < a.samples.size(); ++i) {
    const std::size_t v = (i * 7919 + static_cast<std::size_t>(phase * 100)) % 1000;
    a.samples[i] = 0.2f * static_cast<float>(v) / 1000.0f;
  }
  return a;
}

void BM_IdleTickFourVoices(benchmark::State& st) {
  MesAssembler a;
  a.args({0}).syscall(0x1F, 1);  // waits for a click for ever
  a.op(OpKind::Exit);
  BenchGame g(a.build());
  for (std::uint8_t bus = 0; bus < 4; ++bus) {
    PlayRequest req;
    req.bus = bus;
    req.loop_spec = LoopSpec::whole();
    req.volume = 0.5f;
    req.pan = bus % 2 ? -0.5f : 0.5f;
    (void)g.rt->host->audio.mixer.play(loop_sound(bus), req);
  }
  g.rt->tick(kFrameSeconds);
  run_timed(st, [&] {
    g.rt->tick(kFrameSeconds);
    g.rt->audio_ring()->discard();  // what the host's audio thread drains
  });
  if (!g.rt->vm.state.wait_state.is<WaitState::WaitKey>()) st.SkipWithError("not idle");
}
BENCHMARK(BM_IdleTickFourVoices);

void BM_VmBoundTick(benchmark::State& st) {
  // global0 = global0 + 1, for ever.
  MesAssembler a;
  a.label("top").push_int(0).op(OpKind::GetGlobal).push_int(1).op(OpKind::Add);
  a.push_int(0).op(OpKind::SetGlobal).jmp("top");
  BenchGame g(a.build());
  const std::uint64_t before = g.rt->vm.executed_count;
  run_timed(st, [&] {
    g.rt->tick(kLongestTick);  // eight sub-steps
    g.rt->audio_ring()->discard();
  });
  const std::uint64_t ran = g.rt->vm.executed_count - before;
  if (ran != st.iterations() * 8 * kVmBudgetPerSubStep) st.SkipWithError("not VM-bound");
  st.counters["ns_per_instr"] = benchmark::Counter(
      static_cast<double>(ran), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VmBoundTick);

void BM_TickDuringMapStep(benchmark::State& st) {
  constexpr std::uint32_t kWidth = 1280;
  constexpr std::uint32_t kHeight = 720;
  // 16 x 16 cells, walls cut into 3 x 3 quads: 2,244 textured triangles.
  const fixtures::SampleMap map = fixtures::build_sample_map(fixtures::large_sample_map_options());
  // Load, place on a corridor cell away from the region, show.
  MesAssembler a;
  a.push_str(map.map_file).push_int(0).syscall(0x1F, 15);
  a.push_int(0).push_int(5).push_int(1).push_int(3).syscall(0x1F, 15);
  a.push_int(1).syscall(0x1F, 15);
  a.op(OpKind::Exit);
  BenchGame g(a.build(), [&](fixtures::TempGameDir& dir) {
    // A game whose picture archive is rmt.arc is of the generation whose
    // scripts drive the map.
    dir.write_text("quorel.ini",
                   format("[display]\nwidth={}\nheight={}\n[layer]\nfile=rmt.arc\n", kWidth, kHeight));
    for (const fixtures::NamedFile& f : map.files) dir.write(f.name, f.bytes);
  });
  Runtime& rt = *g.rt;
  rt.tick(kFrameSeconds);
  if (!rt.vm.state.wait_state.is<WaitState::Wait3DMap>() || rt.frame().width != kWidth) {
    st.SkipWithError("the map is not shown");
    return;
  }
  Map3dState& walk = rt.host->map3d;
  std::int32_t direction = 1;
  std::int64_t ticks_moving = 0;
  const double baseline = bench::memcpy_mean_seconds(std::size_t{kWidth} * kHeight * 4, 100) * 1e9;
  const auto start = std::chrono::steady_clock::now();
  run_timed(st, [&] {
    // Back and forth between two cells, so every tick is inside a step.
    if (!walk.animation.active) {
      walk.step(direction);
      direction = -direction;
    }
    rt.tick(kFrameSeconds);
    rt.audio_ring()->discard();
    ticks_moving += walk.redraw_pending ? 0 : 1;
  });
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  if (ticks_moving != st.iterations()) st.SkipWithError("a tick drew no view");
  st.counters["x_memcpy"] = ns / static_cast<double>(std::max<std::int64_t>(st.iterations(), 1)) / baseline;
}
BENCHMARK(BM_TickDuringMapStep)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrameBaseline(benchmark::State& st) {
  std::vector<std::uint8_t> src(kFrameBytes, 7);
  std::vector<std::uint8_t> dst(kFrameBytes);
  run_timed(st, [&] {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  });
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                       static_cast<std::int64_t>(kFrameBytes));
}
BENCHMARK(BM_MemcpyFrameBaseline);

}  // namespace
}  // namespace quorel
