// The frame path at 1280 x 720 against the least it can cost: a memcpy of the
// frame's bytes, timed in the same run. Reported as memcpy-equivalents:
//   changed frame    a tick that recomposes a changed frame with the text
//                    layer, the portrait and a half-dark curtain whose
//                    opacity steps as a curtain fade does (goal: 6);
//                    without the curtain, the last pixel of layer 0 changes
//                    instead, so everything is drawn again
//   unchanged frame  a tick after a pointer move over a menu that lights no
//                    other button (goal: 2)
//   redraw request   a tick after a script asked for a redraw that changes
//                    nothing: nothing is composed
//   idle tick        a tick with nothing changed, for comparison
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "fixtures/runtime/frame_scenes.h"

namespace quorel {
namespace {

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
constexpr double kTick = 1.0 / 60.0;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of a few rounds of memcpy of one frame, in seconds.
double memcpy_seconds() {
  std::vector<std::uint8_t> src(std::size_t{kWidth} * kHeight * 4, 7);
  std::vector<std::uint8_t> dst(src.size());
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    constexpr int kCopies = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCopies; ++i) {
      std::memcpy(dst.data(), src.data(), src.size());
      benchmark::DoNotOptimize(dst.data());
      benchmark::ClobberMemory();
    }
    best = std::min(best, seconds_since(start) / kCopies);
  }
  return best;
}

// The dialogue scene at 1280 x 720 with the portrait shown and, when asked,
// the curtain half down.
std::unique_ptr<fixtures::SceneGame> busy_scene(bool curtain = true) {
  fixtures::SceneOptions o;
  o.width = kWidth;
  o.height = kHeight;
  auto g = fixtures::build_scene(fixtures::FrameScene::Dialogue, o);
  RuntimeHost& h = *g->rt->host;
  h.portrait_command(PortraitCommand{PortraitCommand::Load{"chara.png"}});
  h.portrait_command(PortraitCommand{PortraitCommand::ShowNow{}});
  if (curtain) {
    h.scene.curtain.restore(h.scene.curtain.get().screen_curtain_shown,
                            h.scene.curtain.get().screen_curtain_color, 128);
  }
  g->rt->tick(kTick);
  return g;
}

template <class F>
void run_against_memcpy(benchmark::State& st, F&& body) {
  const double copy = memcpy_seconds();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : st) body();
  const double per =
      seconds_since(start) / static_cast<double>(std::max<std::int64_t>(st.iterations(), 1));
  st.counters["memcpy_equivalents"] = per / copy;
  st.counters["memcpy_us"] = copy * 1e6;
}

void BM_DirtyFrame1280x720(benchmark::State& st) {
  const bool curtain = st.range(0) != 0;
  auto g = busy_scene(curtain);
  Runtime& rt = *g->rt;
  std::uint8_t alpha = 128;
  const std::uint64_t generation = rt.frame_generation();
  run_against_memcpy(st, [&] {
    // Every frame differs from the one before.
    alpha = alpha == 128 ? 127 : 128;
    if (curtain) {
      const Curtain& now = rt.host->scene.curtain.get();
      rt.host->scene.curtain.restore(now.screen_curtain_shown, now.screen_curtain_color, alpha);
    } else {
      rt.host->scene.layers.back_buffer().set_pixel(kWidth - 1, kHeight - 1,
                                                    rgba(alpha == 128 ? 255 : 0, 0, 0, 255));
    }
    rt.tick(kTick);
    rt.audio_ring()->discard();
  });
  if (rt.frame_generation() - generation != static_cast<std::uint64_t>(st.iterations())) {
    st.SkipWithError("a frame did not change");
  }
}
BENCHMARK(BM_DirtyFrame1280x720)->ArgName("curtain")->Arg(1)->Arg(0);

void BM_UnchangedFrame1280x720(benchmark::State& st) {
  fixtures::SceneOptions o;
  o.width = kWidth;
  o.height = kHeight;
  auto g = fixtures::build_scene(fixtures::FrameScene::Choices, o);
  Runtime& rt = *g->rt;
  if (rt.host->screens.choice_regions.empty()) {
    st.SkipWithError("no choice buttons");
    return;
  }
  // Back and forth inside the first button.
  const HitRegion& button = rt.host->screens.choice_regions.front();
  const float x = static_cast<float>(button.x + button.width / 2);
  const float y = static_cast<float>(button.y + button.height / 2);
  PointerEvent move;
  move.kind = PointerEvent::Kind::Move;
  move.x = x;
  move.y = y;
  rt.handle_pointer(move);
  rt.tick(kTick);
  const std::uint64_t generation = rt.frame_generation();
  bool right = false;
  run_against_memcpy(st, [&] {
    right = !right;
    move.x = right ? x + 1 : x;
    rt.handle_pointer(move);
    rt.tick(kTick);
    rt.audio_ring()->discard();
  });
  if (rt.frame_generation() != generation) st.SkipWithError("the frame changed");
}
BENCHMARK(BM_UnchangedFrame1280x720);

void BM_RedrawRequestUnchanged1280x720(benchmark::State& st) {
  auto g = busy_scene();
  Runtime& rt = *g->rt;
  const std::uint64_t generation = rt.frame_generation();
  run_against_memcpy(st, [&] {
    rt.host->request_redraw();
    rt.tick(kTick);
    rt.audio_ring()->discard();
  });
  if (rt.frame_generation() != generation) st.SkipWithError("the frame changed");
}
BENCHMARK(BM_RedrawRequestUnchanged1280x720);

void BM_IdleTick1280x720(benchmark::State& st) {
  auto g = busy_scene();
  Runtime& rt = *g->rt;
  run_against_memcpy(st, [&] {
    rt.tick(kTick);
    rt.audio_ring()->discard();
  });
}
BENCHMARK(BM_IdleTick1280x720);

}  // namespace
}  // namespace quorel
