// The shared helpers on hot paths, each with its ratio to a memcpy of the same
// bytes: the word-wise FNV-1a of a composed 800x600 frame (hashed on every
// refresh) and base64 of a screen-sized PNG (snapshot images).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "benchmarking/timed_loop.h"
#include "common/base64.h"
#include "common/fnv1a.h"

namespace {

using namespace quorel;

constexpr std::size_t kFrameBytes = 800 * 600 * 4;
constexpr std::size_t kPngBytes = 300 * 1024;

Bytes noise(std::size_t n) {
  std::mt19937 rng(11);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Times `body` per iteration and sets the byte rate and the ratio to memcpy.
template <class F>
void run(benchmark::State& state, std::size_t bytes, F&& body) {
  const double mean = bench::timed_loop(state, body);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  bench::set_memcpy_ratio(state, mean, bytes);
}

void BM_FrameHashWords(benchmark::State& state) {
  const Bytes frame = noise(kFrameBytes);
  run(state, kFrameBytes, [&] { benchmark::DoNotOptimize(fnv1a64_words(frame)); });
}
BENCHMARK(BM_FrameHashWords)->UseManualTime();

void BM_Base64EncodePng(benchmark::State& state) {
  const Bytes png = noise(kPngBytes);
  run(state, kPngBytes, [&] { benchmark::DoNotOptimize(base64_encode(png)); });
}
BENCHMARK(BM_Base64EncodePng)->UseManualTime();

void BM_Base64DecodePng(benchmark::State& state) {
  const std::string text = base64_encode(noise(kPngBytes));
  run(state, kPngBytes, [&] { benchmark::DoNotOptimize(base64_decode_lenient(text)); });
}
BENCHMARK(BM_Base64DecodePng)->UseManualTime();

}  // namespace
