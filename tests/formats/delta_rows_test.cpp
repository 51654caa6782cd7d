// The row kernels of the AKB and RMT readers take wide steps (vector lanes or
// 64-bit words, whichever the target has) and finish a row pixel by pixel.
// Every width must give the bytes of the plain per-byte rule, whichever step
// the build picked, and no byte outside the row may be read or written.
#include "formats/delta_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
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

TEST(DeltaRows, ThreeBytePixelsMatchThePerByteRuleAtEveryWidthAndAlpha) {
  for (const std::uint8_t alpha : {0x00, 0x01, 0x80, 0xFF}) {
    for (std::size_t pixels = 0; pixels <= kMaxWidth; ++pixels) {
      SCOPED_TRACE(testing::Message() << pixels << " pixels, alpha " << int{alpha});
      const Row src = noise_bytes(pixels * 3, 23 + static_cast<std::uint32_t>(pixels));
      // The row above carries alphas of its own, which must not leak through.
      const Row prev = noise_bytes(pixels * 4, 51 + static_cast<std::uint32_t>(pixels));

      Guarded first(pixels * 4);
      delta_rows::first_row3(first.data(), src.data(), pixels, alpha);
      EXPECT_EQ(first.row(), reference_row(src, nullptr, pixels, 3, alpha));
      EXPECT_TRUE(first.guards_intact());

      Guarded next(pixels * 4);
      delta_rows::next_row3(next.data(), src.data(), prev.data(), pixels, alpha);
      EXPECT_EQ(next.row(), reference_row(src, &prev, pixels, 3, alpha));
      EXPECT_TRUE(next.guards_intact());
    }
  }
}

}  // namespace
}  // namespace quorel
