#include "common/overwrite_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace quorel {
namespace {

// The buffer grows, copies and appends its own way (one memcpy instead of the
// library's element-by-element moves); over seeded random sequences of every
// such operation it must hold what a plain vector holds after each step. New
// elements that the buffer leaves unset are written in both before comparing.
TEST(OverwriteVector, GrowsAndCopiesAsAPlainVectorDoes) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    OverwriteVector<std::uint32_t> v;
    std::vector<std::uint32_t> want;
    for (int step = 0; step < 400; ++step) {
      const unsigned op = rng() % 10;
      const std::size_t n = rng() % 3000;
      const std::uint32_t value = rng();
      switch (op) {
        case 0:
          v.push_back(value);
          want.push_back(value);
          break;
        case 1:
          if (!v.empty()) {
            // An element of the buffer itself, which growth may move.
            const std::size_t at = rng() % v.size();
            v.push_back(v[at]);
            want.push_back(want[at]);
          }
          break;
        case 2:
          v.emplace_back(value);
          want.emplace_back(value);
          break;
        case 3: {
          const std::size_t old = v.size();
          v.resize(n);
          want.resize(n);
          for (std::size_t i = old; i < n; ++i) v[i] = want[i] = value + static_cast<std::uint32_t>(i);
          break;
        }
        case 4:
          v.resize(n, value);
          want.resize(n, value);
          break;
        case 5:
          if (!v.empty()) {
            const std::size_t at = rng() % v.size();
            const std::uint32_t fill = want[at];
            v.resize(v.size() + n, v[at]);
            want.resize(want.size() + n, fill);
          }
          break;
        case 6:
          v.reserve(n);
          want.reserve(n);
          ASSERT_GE(v.capacity(), n);
          break;
        case 7: {
          const OverwriteVector<std::uint32_t> copy(v);
          v = OverwriteVector<std::uint32_t>();
          v = copy;
          break;
        }
        case 8:
          if (rng() % 8 == 0) {
            v.clear();
            want.clear();
          }
          break;
        default:
          v = OverwriteVector<std::uint32_t>::copy_of(want.data(), want.size());
          break;
      }
      ASSERT_TRUE(v == want) << "seed " << seed << " step " << step << " op " << op;
    }
  }
}

// Appending one element at a time stays amortised: the capacity at least
// doubles when it runs out.
TEST(OverwriteVector, AppendingGrowsGeometrically) {
  OverwriteBytes v;
  std::size_t growths = 0;
  std::size_t capacity = v.capacity();
  for (int i = 0; i < 100000; ++i) {
    v.push_back(static_cast<std::uint8_t>(i));
    if (v.capacity() != capacity) {
      EXPECT_GE(v.capacity(), 2 * capacity);
      capacity = v.capacity();
      ++growths;
    }
  }
  EXPECT_LE(growths, 18u);
}

}  // namespace
}  // namespace quorel
