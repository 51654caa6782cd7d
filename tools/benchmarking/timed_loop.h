// Timing for the benchmarks, so that a ratio compares like with like: each
// iteration's work is timed alone (restoring its starting pixels or state
// happens outside the timed region), and the physical baseline, a memcpy of
// comparable bytes between two warm buffers, is timed the same way, the same
// number of times, in the same run. Benchmarks using timed_loop() are
// registered with ->UseManualTime(), so their reported time is the timed work.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorel::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Runs `reset` (untimed) and then `body` (timed) once per iteration; answers
// the mean seconds of one body.
template <class Body, class Reset>
double timed_loop(benchmark::State& state, Body&& body, Reset&& reset) {
  double total = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    reset();
    benchmark::ClobberMemory();
    const auto t0 = Clock::now();
    body();
    benchmark::ClobberMemory();
    const double s = seconds_since(t0);
    state.SetIterationTime(s);
    total += s;
    ++n;
  }
  return n > 0 ? total / static_cast<double>(n) : 0.0;
}

template <class Body>
double timed_loop(benchmark::State& state, Body&& body) {
  return timed_loop(state, static_cast<Body&&>(body), [] {});
}

// Mean seconds of one memcpy of `bytes` over `count` copies, each timed alone
// as timed_loop() times its body.
inline double memcpy_mean_seconds(std::size_t bytes, std::int64_t count) {
  std::vector<std::uint8_t> a(bytes, 1);
  std::vector<std::uint8_t> b(bytes, 2);
  std::memcpy(b.data(), a.data(), bytes);  // both buffers warm
  if (count < 1) count = 1;
  double total = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    benchmark::ClobberMemory();
    const auto t0 = Clock::now();
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
    total += seconds_since(t0);
  }
  benchmark::DoNotOptimize(b.data());
  return total / static_cast<double>(count);
}

// Sets "x_memcpy": the mean time of one iteration over the mean time of a
// memcpy of `bytes`, both measured the same number of times in this run.
inline void set_memcpy_ratio(benchmark::State& state, double mean_seconds, std::size_t bytes) {
  const double base = memcpy_mean_seconds(bytes, state.iterations());
  state.counters["x_memcpy"] = base > 0 ? mean_seconds / base : 0.0;
}

}  // namespace quorel::bench
