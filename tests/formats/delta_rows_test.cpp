// The row kernels of the AKB and RMT readers take wide steps (vector lanes, a
// byte shuffle where the processor has one, or 64-bit words) and finish a row
// pixel by pixel. Every width must give the bytes of the plain per-byte rule,
// whichever step the build or the processor picked, and no byte outside the
// row may be written.
#include "formats/delta_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "fixtures/render/pictures.h"

namespace quorel {
namespace {

using Row = std::vector<std::uint8_t>;

// Stored pixels are B, G, R(, A); finished ones R, G, B, A.
constexpr int kFromStored[4] = {2, 1, 0, 3};

// `count` pseudo-random bytes from the picture fixture (every alpha random).
Row noise_bytes(std::size_t count, std::uint32_t seed) {
  const Surface s = fixtures::noise_surface(static_cast<std::uint32_t>(count / 4 + 1), 1, -1, seed);
  return Row(s.pixels.begin(), s.pixels.begin() + static_cast<std::ptrdiff_t>(count));
}

// The per-byte rule: each byte adds the same byte of the finished row above
// (`prev`), or of the pixel to its left on the first row (`prev` null).
// Three-byte pixels take `alpha` instead.
Row reference_row(const Row& src, const Row* prev, std::size_t pixels, int bytes_per_pixel,
                  std::uint8_t alpha) {
  Row out(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < 4; ++c) {
      const std::size_t at = i * 4 + static_cast<std::size_t>(c);
      if (c == 3 && bytes_per_pixel == 3) {
        out[at] = alpha;
        continue;
      }
      const std::uint8_t base = prev ? (*prev)[at] : i == 0 ? 0 : out[at - 4];
      out[at] = static_cast<std::uint8_t>(
          base + src[i * static_cast<std::size_t>(bytes_per_pixel) + kFromStored[c]]);
    }
  }
  return out;
}

// The destination sits between guard bytes that must stay untouched; the
// sources are allocated to their exact size so a sanitizer build sees any
// read past them.
struct Guarded {
  static constexpr std::size_t kGuard = 16;
  static constexpr std::uint8_t kFill = 0xC3;
  Row bytes;
  explicit Guarded(std::size_t n) : bytes(n + 2 * kGuard, kFill) {}
  std::uint8_t* data() { return bytes.data() + kGuard; }
  Row row() const {
    return Row(bytes.begin() + kGuard, bytes.end() - static_cast<std::ptrdiff_t>(kGuard));
  }
  bool guards_intact() const {
    for (std::size_t i = 0; i < kGuard; ++i) {
      if (bytes[i] != kFill || bytes[bytes.size() - 1 - i] != kFill) return false;
    }
    return true;
  }
};

// Widths from empty through several wide steps with every remainder.
constexpr std::size_t kMaxWidth = 41;

TEST(DeltaRows, FourBytePixelsMatchThePerByteRuleAtEveryWidth) {
  for (std::size_t pixels = 0; pixels <= kMaxWidth; ++pixels) {
    SCOPED_TRACE(testing::Message() << pixels << " pixels");
    const Row src = noise_bytes(pixels * 4, 11 + static_cast<std::uint32_t>(pixels));
    const Row prev = noise_bytes(pixels * 4, 97 + static_cast<std::uint32_t>(pixels));

    Guarded first(pixels * 4);
    delta_rows::first_row4(first.data(), src.data(), pixels);
    EXPECT_EQ(first.row(), reference_row(src, nullptr, pixels, 4, 0));
    EXPECT_TRUE(first.guards_intact());

    Guarded next(pixels * 4);
    delta_rows::next_row4(next.data(), src.data(), prev.data(), pixels);
    EXPECT_EQ(next.row(), reference_row(src, &prev, pixels, 4, 0));
    EXPECT_TRUE(next.guards_intact());

    // The AKB reader finishes 32-bit rows where they were unpacked.
    Row in_place = src;
    delta_rows::first_row4(in_place.data(), in_place.data(), pixels);
    EXPECT_EQ(in_place, reference_row(src, nullptr, pixels, 4, 0));
    in_place = src;
    delta_rows::next_row4(in_place.data(), in_place.data(), prev.data(), pixels);
    EXPECT_EQ(in_place, reference_row(src, &prev, pixels, 4, 0));
  }
}

// Three-byte rows are finished where they were unpacked: the stored bytes
// lie at the start of the row's four-byte room.
TEST(DeltaRows, ThreeBytePixelsMatchThePerByteRuleAtEveryWidthAndAlpha) {
  for (const std::uint8_t alpha : {0x00, 0x01, 0x80, 0xFF}) {
    for (std::size_t pixels = 0; pixels <= kMaxWidth; ++pixels) {
      SCOPED_TRACE(testing::Message() << pixels << " pixels, alpha " << int{alpha});
      const Row src = noise_bytes(pixels * 3, 23 + static_cast<std::uint32_t>(pixels));
      // The row above carries alphas of its own, which must not leak through.
      const Row prev = noise_bytes(pixels * 4, 51 + static_cast<std::uint32_t>(pixels));

      Guarded first(pixels * 4);
      std::copy(src.begin(), src.end(), first.data());
      delta_rows::first_row3_in_place(first.data(), first.data(), pixels, alpha);
      EXPECT_EQ(first.row(), reference_row(src, nullptr, pixels, 3, alpha));
      EXPECT_TRUE(first.guards_intact());

      Guarded next(pixels * 4);
      std::copy(src.begin(), src.end(), next.data());
      delta_rows::next_row3_in_place(next.data(), next.data(), prev.data(), pixels, alpha);
      EXPECT_EQ(next.row(), reference_row(src, &prev, pixels, 3, alpha));
      EXPECT_TRUE(next.guards_intact());
    }
  }
}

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
  // The stored bytes sit where the finished row begins, with spare bytes
  // after the row for the wide loads.
  std::vector<std::uint8_t> buffer(pixels * 4 + 16, 0xEE);
  std::copy(stored.begin(), stored.end(), buffer.begin());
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
