// Picture decoding at 1280x720. The AKB and RMT decoders are measured next to
// their LZSS unpacking alone (the delta and channel work is the difference;
// the AKB decoder reports the ratio as "x_lzss") and next to a memcpy of the
// finished picture; PNG and JPEG report megapixels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "arc/lzss.h"
#include "benchmarking/timed_loop.h"
#include "fixtures/arc/lzss_encoder.h"
#include "fixtures/formats/engine_images.h"
#include "fixtures/formats/standard_images.h"
#include "formats/akb.h"
#include "formats/rmt.h"
#include "formats/standard_image.h"

namespace quorel {
namespace {

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

// A picture like a game background: smooth gradients, a few flat panels and
// a band of fine detail, so LZSS finds both long and short matches.
const Bytes& scene_rgba() {
  static const Bytes pixels = [] {
    Bytes out(kPixels * 4);
    std::uint32_t noise = 0x12345678;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        std::uint8_t* p = &out[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const bool panel = (x / 160 + y / 120) % 5 == 0;
        const bool detail = y >= 300 && y < 420;
        p[0] = panel ? 40 : static_cast<std::uint8_t>(x * 255 / kWidth);
        p[1] = panel ? 60 : static_cast<std::uint8_t>(y * 255 / kHeight);
        p[2] = static_cast<std::uint8_t>(detail ? (noise >> 24) : 128 + ((x + y) & 31));
        p[3] = 255;
      }
    }
    return out;
  }();
  return pixels;
}

struct EngineFile {
  Bytes file;
  Bytes packed;  // the payload alone
  std::uint64_t unpacked = 0;
};

EngineFile akb_file(bool rgb24) {
  EngineFile f;
  fixtures::AkbDesc s;
  s.width = kWidth;
  s.height = kHeight;
  s.x1 = kWidth;
  s.y1 = kHeight;
  s.flags = rgb24 ? ((1u << 30) | 0xFF) : 0;
  s.stored = fixtures::akb_stored_rows(scene_rgba(), kWidth, kHeight, rgb24);
  f.unpacked = s.stored.size();
  f.packed = fixtures::lzss_encode(s.stored);
  f.file = fixtures::write_akb(s);
  return f;
}

EngineFile rmt_file() {
  EngineFile f;
  fixtures::RmtDesc s{
      0,           0, kWidth, kHeight, fixtures::rmt_stored_rows(scene_rgba(), kWidth, kHeight),
      std::nullopt};
  f.unpacked = s.stored.size();
  f.packed = fixtures::lzss_encode(s.stored);
  f.file = fixtures::write_rmt(s);
  return f;
}

void set_pixel_rate(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPixels * 4);
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(kPixels) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MemcpyFrame(benchmark::State& state) {
  const Bytes& src = scene_rgba();
  Bytes dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  set_pixel_rate(state);
}
BENCHMARK(BM_MemcpyFrame);

// The payload's unpacking alone; its bytes are what LZSS produces (3 or 4
// per pixel).
void BM_LzssOnly(benchmark::State& state, EngineFile (*make)()) {
  const EngineFile f = make();
  bench::timed_loop(state, [&] {
    auto out = lzss_decode_exact(f.packed, f.unpacked);
    benchmark::DoNotOptimize(out);
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.unpacked));
}

// Mean seconds of `count` unpackings of the payload alone, each timed alone.
double lzss_mean_seconds(const EngineFile& f, std::int64_t count) {
  double total = 0;
  for (std::int64_t i = 0; i < std::max<std::int64_t>(count, 1); ++i) {
    const auto t0 = bench::Clock::now();
    auto out = lzss_decode_exact(f.packed, f.unpacked);
    benchmark::DoNotOptimize(out);
    total += bench::seconds_since(t0);
  }
  return total / static_cast<double>(std::max<std::int64_t>(count, 1));
}

// The whole decode; "x_lzss" is its time over the unpacking alone, both
// timed the same way the same number of times in this run.
void BM_DecodeAkb(benchmark::State& state, EngineFile (*make)()) {
  const EngineFile f = make();
  const double mean = bench::timed_loop(state, [&] {
    auto img = decode_akb(f.file);
    if (!img) state.SkipWithError(img.error().message().c_str());
    benchmark::DoNotOptimize(img);
  });
  set_pixel_rate(state);
  const double lzss = lzss_mean_seconds(f, state.iterations());
  state.counters["x_lzss"] = lzss > 0 ? mean / lzss : 0.0;
  bench::set_memcpy_ratio(state, mean, kPixels * 4);
}

void BM_DecodeRmt(benchmark::State& state) {
  const EngineFile f = rmt_file();
  for (auto _ : state) {
    auto img = decode_rmt(f.file);
    if (!img) state.SkipWithError(img.error().message().c_str());
    benchmark::DoNotOptimize(img);
  }
  set_pixel_rate(state);
}

EngineFile akb32() { return akb_file(false); }
EngineFile akb24() { return akb_file(true); }

BENCHMARK_CAPTURE(BM_LzssOnly, akb32, akb32)->UseManualTime();
BENCHMARK_CAPTURE(BM_DecodeAkb, akb32, akb32)->UseManualTime();
BENCHMARK_CAPTURE(BM_LzssOnly, akb24, akb24)->UseManualTime();
BENCHMARK_CAPTURE(BM_DecodeAkb, akb24, akb24)->UseManualTime();
BENCHMARK_CAPTURE(BM_LzssOnly, rmt, rmt_file)->UseManualTime();
BENCHMARK(BM_DecodeRmt);

void BM_DecodePng(benchmark::State& state) {
  const Bytes png = fixtures::write_png({kWidth, kHeight, 6, 8, false, scene_rgba(), {}, {}});
  for (auto _ : state) {
    auto img = decode_png(png);
    if (!img) state.SkipWithError(img.error().message().c_str());
    benchmark::DoNotOptimize(img);
  }
  set_pixel_rate(state);
}
BENCHMARK(BM_DecodePng);

void BM_DecodeJpeg(benchmark::State& state) {
  Bytes rgb(kPixels * 3);
  const Bytes& rgba = scene_rgba();
  for (std::size_t i = 0; i < kPixels; ++i) std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
  const Bytes jpeg = fixtures::write_jpeg({kWidth, kHeight, 3, rgb, 90, state.range(0) != 0});
  for (auto _ : state) {
    auto img = decode_jpeg(jpeg);
    if (!img) state.SkipWithError(img.error().message().c_str());
    benchmark::DoNotOptimize(img);
  }
  set_pixel_rate(state);
}
BENCHMARK(BM_DecodeJpeg)->ArgName("progressive")->Arg(0)->Arg(1);

}  // namespace
}  // namespace quorel
