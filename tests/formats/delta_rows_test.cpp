// The row kernels that undo the pictures' byte prediction: each fast form
// (a byte shuffle where the processor has one, 64-bit words where it does
// not) against the rule for one pixel, over rows that put every byte value
// in every lane.
#include "formats/delta_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace quorel {
namespace {

// Stored pixel B, G, R plus the finished pixel above: R, G, B of the sum
// (modulo 256 each) and the given alpha.
std::uint32_t reference_pixel(const std::uint8_t* stored, std::uint32_t above, std::uint8_t alpha) {
  const std::uint32_t r = (stored[2] + (above & 0xFF)) & 0xFF;
  const std::uint32_t g = (stored[1] + ((above >> 8) & 0xFF)) & 0xFF;
  const std::uint32_t b = (stored[0] + ((above >> 16) & 0xFF)) & 0xFF;
  return r | (g << 8) | (b << 16) | (std::uint32_t{alpha} << 24);
}

using GroupKernel = void (*)(std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::size_t,
                             std::uint8_t);

// A row of `pixels` stored 3-byte pixels at the start of a buffer with room
// for the finished row after it (as the decoder lays rows out), finished in
// place by `kernel` for its groups of four.
void expect_groups_match(GroupKernel kernel, std::size_t pixels, std::mt19937& rng) {
  const std::size_t groups = pixels / 4;
  std::vector<std::uint8_t> stored(pixels * 3);
  std::vector<std::uint8_t> prev(pixels * 4);
  for (auto& b : stored) b = static_cast<std::uint8_t>(rng());
  for (auto& b : prev) b = static_cast<std::uint8_t>(rng());
  const std::uint8_t alpha = static_cast<std::uint8_t>(rng());
  // The stored bytes sit where the finished row begins, plus four spare.
  std::vector<std::uint8_t> buffer(pixels * 4 + 16, 0xEE);
  std::memcpy(buffer.data(), stored.data(), stored.size());
  kernel(buffer.data(), buffer.data(), prev.data(), groups, alpha);
  for (std::size_t i = 0; i < 4 * groups; ++i) {
    std::uint32_t above;
    std::memcpy(&above, prev.data() + 4 * i, 4);
    std::uint32_t got;
    std::memcpy(&got, buffer.data() + 4 * i, 4);
    ASSERT_EQ(got, reference_pixel(stored.data() + 3 * i, above, alpha))
        << "pixel " << i << " of " << pixels;
  }
}

std::vector<GroupKernel> group_kernels() {
  std::vector<GroupKernel> kernels = {&delta_rows::next3_groups_words, &delta_rows::next3_groups};
#if defined(__ARM_NEON) || defined(__SSSE3__)
  kernels.push_back(&delta_rows::next3_groups_shuffled);
#elif defined(__x86_64__) && defined(__GNUC__)
  if (delta_rows::have_ssse3()) kernels.push_back(&delta_rows::next3_groups_ssse3);
#endif
  return kernels;
}

TEST(DeltaRows, EveryGroupKernelFinishesRowsInPlaceByTheRule) {
  std::mt19937 rng(77);
  for (GroupKernel kernel : group_kernels()) {
    for (std::size_t pixels = 0; pixels <= 67; ++pixels) {
      for (int round = 0; round < 20; ++round) expect_groups_match(kernel, pixels, rng);
    }
  }
}

TEST(DeltaRows, WholeRowsFinishedInPlaceFromTheLastRowUp) {
  // Rows of 3-byte pixels, stored bottom row first, finished into 4-byte
  // rows of the same buffer by the decoder's order, against the rule.
  std::mt19937 rng(5);
  for (std::size_t w : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 16u, 31u}) {
    for (std::size_t h : {1u, 2u, 3u, 6u}) {
      std::vector<std::uint8_t> stored(w * h * 3);
      for (auto& b : stored) b = static_cast<std::uint8_t>(rng());
      const std::uint8_t alpha = static_cast<std::uint8_t>(rng());
      std::vector<std::uint8_t> buffer(w * h * 4);
      std::memcpy(buffer.data(), stored.data(), stored.size());
      std::uint8_t* base = buffer.data();
      delta_rows::first_row3_in_place(base + (h - 1) * w * 4, base + (h - 1) * w * 3, w, alpha);
      for (std::size_t k = h - 1; k-- > 0;) {
        delta_rows::next_row3_in_place(base + k * w * 4, base + k * w * 3, base + (k + 1) * w * 4,
                                       w, alpha);
      }
      // The rule: the last stored row adds leftwards, every other row adds
      // the finished row after it.
      std::vector<std::uint32_t> want(w * h);
      for (std::size_t k = h; k-- > 0;) {
        for (std::size_t x = 0; x < w; ++x) {
          const std::uint32_t above = k + 1 < h ? want[(k + 1) * w + x]
                                      : x > 0   ? want[k * w + x - 1]
                                                : 0;
          want[k * w + x] = reference_pixel(stored.data() + (k * w + x) * 3, above, alpha);
        }
      }
      for (std::size_t i = 0; i < w * h; ++i) {
        std::uint32_t got;
        std::memcpy(&got, buffer.data() + 4 * i, 4);
        ASSERT_EQ(got, want[i]) << w << "x" << h << " pixel " << i;
      }
    }
  }
}

}  // namespace
}  // namespace quorel
