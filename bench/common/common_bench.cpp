// The shared helpers on hot paths, beside a memcpy of the same bytes: the
// word-wise FNV-1a of a composed 800x600 frame (hashed on every refresh) and
// base64 of a screen-sized PNG (snapshot images).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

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

void BM_MemcpyFrameBaseline(benchmark::State& state) {
  const Bytes src = noise(kFrameBytes);
  Bytes dst(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kFrameBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_MemcpyFrameBaseline);

void BM_FrameHashWords(benchmark::State& state) {
  const Bytes frame = noise(kFrameBytes);
  for (auto _ : state) benchmark::DoNotOptimize(fnv1a64_words(frame));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_FrameHashWords);

void BM_Base64EncodePng(benchmark::State& state) {
  const Bytes png = noise(kPngBytes);
  for (auto _ : state) benchmark::DoNotOptimize(base64_encode(png));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPngBytes));
}
BENCHMARK(BM_Base64EncodePng);

void BM_Base64DecodePng(benchmark::State& state) {
  const std::string text = base64_encode(noise(kPngBytes));
  for (auto _ : state) benchmark::DoNotOptimize(base64_decode_lenient(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPngBytes));
}
BENCHMARK(BM_Base64DecodePng);

}  // namespace
