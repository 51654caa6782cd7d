// The physical baseline every benchmark prints beside its own time: the best
// time of a memcpy of the same number of bytes between two warm buffers.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorel::bench {

// Nanoseconds for one memcpy of `bytes`.
inline double memcpy_ns(std::size_t bytes) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::uint8_t> a(bytes, 1);
  std::vector<std::uint8_t> b(bytes, 2);
  for (int i = 0; i < 3; ++i) std::memcpy(b.data(), a.data(), bytes);
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    const int reps = 20;
    const auto t0 = Clock::now();
    for (int i = 0; i < reps; ++i) {
      std::memcpy(b.data(), a.data(), bytes);
      benchmark::ClobberMemory();
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / reps;
    best = std::min(best, ns);
  }
  benchmark::DoNotOptimize(b.data());
  return best;
}

}  // namespace quorel::bench
