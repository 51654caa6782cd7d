// Hot paths of drawing and composition at the two common canvas sizes. Each
// benchmark also times a memcpy of the same number of bytes in the same run
// and reports its own time as a multiple of it ("x_memcpy").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/memcpy_baseline.h"
#include "fixtures/render/pictures.h"
#include "render/cdib.h"
#include "render/fade_sprite.h"
#include "render/surface.h"

namespace quorel {
namespace {

using Clock = std::chrono::steady_clock;

// Runs `body` as the benchmark loop and sets the byte rate and the ratio to memcpy.
template <class F>
void run(benchmark::State& state, std::size_t bytes, F&& body) {
  const double base = bench::memcpy_ns(bytes);
  const auto t0 = Clock::now();
  std::int64_t n = 0;
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
    ++n;
  }
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.counters["x_memcpy"] = n > 0 ? (ns / static_cast<double>(n)) / base : 0;
}

std::uint32_t w_of(const benchmark::State& s) { return static_cast<std::uint32_t>(s.range(0)); }
std::uint32_t h_of(const benchmark::State& s) { return static_cast<std::uint32_t>(s.range(1)); }
std::size_t bytes_of(const benchmark::State& s) {
  return static_cast<std::size_t>(w_of(s)) * h_of(s) * 4;
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint8_t> a(bytes_of(state), 1);
  std::vector<std::uint8_t> b(bytes_of(state), 2);
  run(state, bytes_of(state), [&] { std::memcpy(b.data(), a.data(), a.size()); });
}

void BM_BlitCopy(benchmark::State& state) {
  const Surface src = fixtures::noise_surface(w_of(state), h_of(state), -1, 1);
  Surface dst = fixtures::noise_surface(w_of(state), h_of(state), 255, 2);
  BlitParams p;
  p.blend = BlendMode::Copy;
  run(state, bytes_of(state), [&] { blit_scaled(dst, src, p); });
}

void blit_normal(benchmark::State& state, int dst_alpha) {
  const Surface src = fixtures::noise_surface(w_of(state), h_of(state), -1, 3);
  const Surface start = fixtures::noise_surface(w_of(state), h_of(state), dst_alpha, 4);
  Surface dst = start;
  BlitParams p;
  run(state, bytes_of(state), [&] {
    blit_scaled(dst, src, p);
    benchmark::DoNotOptimize(dst.pixels.data());
  });
}
void BM_BlitNormalOntoOpaque(benchmark::State& state) { blit_normal(state, 255); }
void BM_BlitNormalOntoTranslucent(benchmark::State& state) { blit_normal(state, -1); }

// A drawn layer as text and sprites make it: solid discs with antialiased
// rims on a clear background, so most pixels have alpha 0 or 255.
Surface disc_layer(std::uint32_t w, std::uint32_t h) {
  Surface s = fixtures::noise_surface(w, h, 0, 15);
  const float radius = 18.0f;
  const float spacing = 48.0f;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const float fx = std::fmod(static_cast<float>(x), spacing) - spacing / 2;
      const float fy = std::fmod(static_cast<float>(y), spacing) - spacing / 2;
      const float cover = std::clamp(radius + 0.5f - std::sqrt(fx * fx + fy * fy), 0.0f, 1.0f);
      s.pixels[(static_cast<std::size_t>(y) * w + x) * 4 + 3] =
          static_cast<std::uint8_t>(cover * 255.0f + 0.5f);
    }
  }
  return s;
}

// That layer onto a work buffer of one translucency (a message window) or a
// clear one (nothing drawn yet). The buffer is restored before every blit so
// each one sees the same frame; the time includes that copy.
void blit_layer(benchmark::State& state, int dst_alpha) {
  const Surface src = disc_layer(w_of(state), h_of(state));
  const Surface start = fixtures::noise_surface(w_of(state), h_of(state), dst_alpha, 16);
  Surface dst = start;
  BlitParams p;
  run(state, bytes_of(state), [&] {
    dst.pixels = start.pixels;
    blit_scaled(dst, src, p);
    benchmark::DoNotOptimize(dst.pixels.data());
  });
}
void BM_BlitLayerOntoTranslucent(benchmark::State& state) { blit_layer(state, 160); }
void BM_BlitLayerOntoClear(benchmark::State& state) { blit_layer(state, 0); }
// The usual frame: a sprite layer onto the opaque back buffer.
void BM_BlitLayerOntoOpaque(benchmark::State& state) { blit_layer(state, 255); }

void BM_FillRectNormal(benchmark::State& state) {
  Surface dst = fixtures::noise_surface(w_of(state), h_of(state), 255, 5);
  run(state, bytes_of(state), [&] {
    fill_rect(dst, Rect{0, 0, w_of(state), h_of(state)}, rgba(10, 20, 30, 128), BlendMode::Normal);
  });
}

void BM_StoreCopyRect(benchmark::State& state) {
  CdibStore store(w_of(state), h_of(state), 4);
  (void)store.set_layer(1, fixtures::noise_surface(w_of(state), h_of(state), -1, 6));
  run(state, bytes_of(state), [&] { (void)store.copy_rect(0, 1, 0, 0, std::nullopt, true); });
}

void BM_StoreCopyRectSelfShift(benchmark::State& state) {
  CdibStore store(w_of(state), h_of(state), 4);
  (void)store.set_layer(1, fixtures::noise_surface(w_of(state), h_of(state), -1, 6));
  run(state, bytes_of(state), [&] { (void)store.copy_rect(1, 1, 1, 1, std::nullopt, true); });
}

void BM_StoreBlendAlpha(benchmark::State& state) {
  CdibStore store(w_of(state), h_of(state), 4);
  (void)store.set_layer(1, fixtures::noise_surface(w_of(state), h_of(state), -1, 7));
  run(state, bytes_of(state), [&] { (void)store.blend_rect_alpha(0, 1, 0, 0, std::nullopt); });
}

void BM_StoreBlendConst(benchmark::State& state) {
  CdibStore store(w_of(state), h_of(state), 4);
  (void)store.set_layer(1, fixtures::noise_surface(w_of(state), h_of(state), -1, 8));
  run(state, bytes_of(state), [&] { (void)store.blend_rect_const(0, 1, 0, 0, std::nullopt, 100); });
}

void BM_StoreFill(benchmark::State& state) {
  CdibStore store(w_of(state), h_of(state), 4);
  const Rect all{0, 0, w_of(state), h_of(state)};
  run(state, bytes_of(state), [&] { (void)store.fill_rect(0, all, 0x80102030u, true); });
}

void BM_StoreHalve(benchmark::State& state) {
  CdibStore store(w_of(state), h_of(state), 4);
  (void)store.set_layer(0, fixtures::noise_surface(w_of(state), h_of(state), -1, 9));
  const Rect all{0, 0, w_of(state), h_of(state)};
  run(state, bytes_of(state), [&] { (void)store.halve_rect(0, all); });
}

void BM_StoreSetAlpha(benchmark::State& state) {
  CdibStore store(w_of(state), h_of(state), 4);
  const Rect all{0, 0, w_of(state), h_of(state)};
  run(state, bytes_of(state), [&] { (void)store.set_alpha_rect(0, all, 77); });
}

void BM_ShiftSurface(benchmark::State& state) {
  const Surface src = fixtures::noise_surface(w_of(state), h_of(state), 255, 10);
  run(state, bytes_of(state), [&] {
    Surface out = shift_surface(src, 5, -3);
    benchmark::DoNotOptimize(out.pixels.data());
  });
}

void BM_CompositeWithTable(benchmark::State& state) {
  const Surface over = fixtures::noise_surface(w_of(state), h_of(state), -1, 11);
  const Surface under = fixtures::noise_surface(w_of(state), h_of(state), 255, 12);
  run(state, bytes_of(state), [&] {
    Surface out = composite_with_table(over, under);
    benchmark::DoNotOptimize(out.pixels.data());
  });
}

void fade_step(benchmark::State& state, bool masked) {
  const Surface picture = fixtures::noise_surface(w_of(state), h_of(state), -1, 13);
  std::optional<std::vector<std::uint8_t>> mask;
  if (masked) {
    const Surface noise = fixtures::noise_surface(w_of(state), h_of(state), -1, 14);
    mask.emplace(picture.pixel_count());
    for (std::size_t i = 0; i < mask->size(); ++i) (*mask)[i] = noise.pixels[i * 4];
  }
  auto sprite = FadeSprite::capture(picture, mask, 1, 32, false, false);
  if (!sprite) {
    state.SkipWithError("capture failed");
    return;
  }
  FadeSprite& f = *sprite;
  run(state, bytes_of(state), [&] {
    if (!f.step()) {
      f.progress = 0;
      f.active = true;
    }
  });
}
void BM_FadeStep(benchmark::State& state) { fade_step(state, false); }
void BM_FadeStepMasked(benchmark::State& state) { fade_step(state, true); }

#define QUOREL_SIZES ->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Memcpy) QUOREL_SIZES;
BENCHMARK(BM_BlitCopy) QUOREL_SIZES;
BENCHMARK(BM_BlitNormalOntoOpaque) QUOREL_SIZES;
BENCHMARK(BM_BlitNormalOntoTranslucent) QUOREL_SIZES;
BENCHMARK(BM_BlitLayerOntoTranslucent) QUOREL_SIZES;
BENCHMARK(BM_BlitLayerOntoClear) QUOREL_SIZES;
BENCHMARK(BM_BlitLayerOntoOpaque) QUOREL_SIZES;
BENCHMARK(BM_FillRectNormal) QUOREL_SIZES;
BENCHMARK(BM_StoreCopyRect) QUOREL_SIZES;
BENCHMARK(BM_StoreCopyRectSelfShift) QUOREL_SIZES;
BENCHMARK(BM_StoreBlendAlpha) QUOREL_SIZES;
BENCHMARK(BM_StoreBlendConst) QUOREL_SIZES;
BENCHMARK(BM_StoreFill) QUOREL_SIZES;
BENCHMARK(BM_StoreHalve) QUOREL_SIZES;
BENCHMARK(BM_StoreSetAlpha) QUOREL_SIZES;
BENCHMARK(BM_ShiftSurface) QUOREL_SIZES;
BENCHMARK(BM_CompositeWithTable) QUOREL_SIZES;
BENCHMARK(BM_FadeStep) QUOREL_SIZES;
BENCHMARK(BM_FadeStepMasked) QUOREL_SIZES;

}  // namespace
}  // namespace quorel
