// The shared helpers on hot paths, each with its ratio to a memcpy of the same
// bytes: the word-wise FNV-1a of a composed 800x600 frame (hashed on every
// refresh) and base64 of a screen-sized PNG (snapshot images).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>

#include "bench/memcpy_baseline.h"
#include "common/base64.h"
#include "common/fnv1a.h"

namespace {

using namespace quorel;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFrameBytes = 800 * 600 * 4;
constexpr std::size_t kPngBytes = 300 * 1024;

Bytes noise(std::size_t n) {
  std::mt19937 rng(11);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Runs `body` as the benchmark loop and sets the byte rate and the ratio to memcpy.
template <class F>
void run(benchmark::State& state, std::size_t bytes, F&& body) {
  const double base = bench::memcpy_ns(bytes);
  const auto t0 = Clock::now();
  std::int64_t n = 0;
  for (auto _ : state) {
    body();
    ++n;
  }
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.counters["x_memcpy"] = n > 0 ? (ns / static_cast<double>(n)) / base : 0;
}

void BM_FrameHashWords(benchmark::State& state) {
  const Bytes frame = noise(kFrameBytes);
  run(state, kFrameBytes, [&] { benchmark::DoNotOptimize(fnv1a64_words(frame)); });
}
BENCHMARK(BM_FrameHashWords);

void BM_Base64EncodePng(benchmark::State& state) {
  const Bytes png = noise(kPngBytes);
  run(state, kPngBytes, [&] { benchmark::DoNotOptimize(base64_encode(png)); });
}
BENCHMARK(BM_Base64EncodePng);

void BM_Base64DecodePng(benchmark::State& state) {
  const std::string text = base64_encode(noise(kPngBytes));
  run(state, kPngBytes, [&] { benchmark::DoNotOptimize(base64_decode_lenient(text)); });
}
BENCHMARK(BM_Base64DecodePng);

}  // namespace
