// Glyph coverage blending against the per-pixel rule written out plainly: the
// fast row kernels must give the same bytes for every input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "render/text/coverage_blend.h"
#include "render/text/text_draw.h"
#include "render/text/text_test_support.h"

namespace quorel {
namespace {

using testing::kWhole;

// The rule for one pixel: a = round(k x alpha / 255); a of 0 keeps the pixel,
// otherwise straight-alpha source-over with rounding, channels capped at 255.
std::uint32_t reference_pixel(std::uint32_t dst, std::uint32_t k, std::uint32_t colour) {
  const std::uint32_t a = (k * (colour >> 24) + 127) / 255;
  if (a == 0) return dst;
  const std::uint32_t da = dst >> 24;
  const std::uint32_t n = (255 - a) * da;
  const std::uint32_t out_alpha = a + (n + 127) / 255;
  const std::uint32_t divisor = out_alpha * 255;
  std::uint32_t out = out_alpha << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t sc = (colour >> shift) & 0xFF;
    const std::uint32_t dc = (dst >> shift) & 0xFF;
    const std::uint32_t q = (255 * a * sc + n * dc + divisor / 2) / divisor;
    out |= std::min<std::uint32_t>(q, 255) << shift;
  }
  return out;
}

// Row k of a 256-wide surface is drawn at coverage k; column c holds dst_of(c).
template <class DstOf>
void expect_every_coverage_matches(std::uint32_t colour, DstOf dst_of) {
  Surface s(256, 256);
  std::vector<std::uint8_t> coverage(256 * 256);
  for (std::uint32_t k = 0; k < 256; ++k) {
    std::fill_n(coverage.begin() + k * 256, 256, static_cast<std::uint8_t>(k));
    for (std::uint32_t c = 0; c < 256; ++c) s.set_pixel(c, k, dst_of(c));
  }
  blit_coverage(s, 256, 256, coverage, 0, 0, colour, kWhole);
  for (std::uint32_t k = 0; k < 256; ++k) {
    for (std::uint32_t c = 0; c < 256; ++c) {
      const std::uint32_t dst = dst_of(c);
      ASSERT_EQ(s.pixel(c, k), reference_pixel(dst, k, colour))
          << std::hex << "k=" << k << " dst=" << dst << " colour=" << colour;
    }
  }
}

std::uint8_t byte(std::uint32_t v) { return static_cast<std::uint8_t>(v); }

const std::uint32_t kAlphas[] = {1, 2, 127, 128, 129, 160, 220, 254, 255};

TEST(CoverageBlit, EveryCoverageOverEveryOpaqueChannel) {
  // Whole rows of opaque pixels: every coverage against every destination
  // channel value, for source channels across the range.
  for (std::uint32_t alpha : kAlphas) {
    for (std::uint32_t sc = 0; sc < 256; sc += 15) {
      SCOPED_TRACE(::testing::Message() << "alpha=" << alpha << " sc=" << sc);
      const std::uint32_t colour = rgba(byte(sc), byte(255 - sc), byte(sc * 7), byte(alpha));
      expect_every_coverage_matches(
          colour, [](std::uint32_t c) { return rgba(byte(c), byte(255 - c), byte(c * 13), 255); });
    }
  }
}

TEST(CoverageBlit, EveryCoverageOverTransparentPixels) {
  // Transparent pixels may still hold colour bytes; they must survive a = 0.
  for (std::uint32_t alpha : kAlphas) {
    for (std::uint32_t sc : {0u, 1u, 128u, 255u}) {
      SCOPED_TRACE(::testing::Message() << "alpha=" << alpha << " sc=" << sc);
      const std::uint32_t colour = rgba(byte(sc), byte(255 - sc), byte(sc / 3), byte(alpha));
      expect_every_coverage_matches(
          colour, [](std::uint32_t c) { return rgba(byte(c), byte(c * 5), byte(c * 11), 0); });
    }
  }
}

TEST(CoverageBlit, EveryCoverageOverEveryDestinationAlpha) {
  // Column c has alpha c, so runs mix transparent, partial and opaque pixels.
  for (std::uint32_t alpha : kAlphas) {
    for (std::uint32_t sc = 0; sc < 256; sc += 51) {
      SCOPED_TRACE(::testing::Message() << "alpha=" << alpha << " sc=" << sc);
      const std::uint32_t colour = rgba(byte(sc), byte(255 - sc), byte(sc ^ 0x5A), byte(alpha));
      expect_every_coverage_matches(colour, [](std::uint32_t c) {
        return rgba(byte(c * 29), byte(255 - c), byte(c * 3), byte(c));
      });
    }
  }
}

TEST(CoverageBlit, EveryAlphaPairOverEveryChannel) {
  // The general blend: every coverage against every destination alpha, each
  // with all destination channel values.
  for (std::uint32_t sc : {0u, 77u, 255u}) {
    for (std::uint32_t da = 0; da < 256; ++da) {
      SCOPED_TRACE(::testing::Message() << "sc=" << sc << " da=" << da);
      const std::uint32_t colour = rgba(byte(sc), byte(sc + 100), byte(sc * 3), 255);
      expect_every_coverage_matches(colour, [da](std::uint32_t c) {
        return rgba(byte(c), byte(255 - c), byte(c * 7), byte(da));
      });
    }
  }
}

TEST(CoverageBlit, BlackOverBlackPixelsOfEveryAlpha) {
  // Shadows and outlines are black, and layered over each other only the
  // alpha moves: every coverage against every destination alpha, with the
  // colour alphas of the text styles among them.
  for (std::uint32_t alpha : {1u, 127u, 160u, 220u, 254u, 255u}) {
    SCOPED_TRACE(::testing::Message() << "alpha=" << alpha);
    expect_every_coverage_matches(rgba(0, 0, 0, byte(alpha)),
                                  [](std::uint32_t c) { return rgba(0, 0, 0, byte(c)); });
    // Every fifth pixel has colour: groups of four mix black and coloured.
    expect_every_coverage_matches(rgba(0, 0, 0, byte(alpha)), [](std::uint32_t c) {
      return c % 5 == 0 ? rgba(byte(c), 1, byte(255 - c), byte(c)) : rgba(0, 0, 0, byte(c));
    });
  }
}

TEST(CoverageBlit, BlackOverEveryWindowColour) {
  // Black over translucent coloured pixels takes the general division: every
  // coverage against every destination alpha, for window colours whose
  // channels reach both ends.
  for (std::uint32_t alpha : {160u, 220u}) {
    for (std::uint32_t dc : {0u, 1u, 16u, 64u, 128u, 254u, 255u}) {
      SCOPED_TRACE(::testing::Message() << "alpha=" << alpha << " dc=" << dc);
      expect_every_coverage_matches(rgba(0, 0, 0, byte(alpha)), [dc](std::uint32_t c) {
        return rgba(byte(dc), byte(255 - dc), byte(dc ^ 0x3C), byte(c));
      });
    }
  }
}

// Random runs of transparent, opaque and partly covered pixels, so every kind
// of four-pixel run and every row-end remainder occurs.
Surface random_surface(std::mt19937& rng, std::uint32_t w, std::uint32_t h) {
  Surface s(w, h);
  std::uniform_int_distribution<std::uint32_t> any(0, 0xFFFFFFFFu);
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<int> run(1, 9);
  std::size_t i = 0;
  while (i < s.pixel_count()) {
    const int k = kind(rng);
    for (int n = run(rng); n > 0 && i < s.pixel_count(); --n, ++i) {
      std::uint32_t p = any(rng);
      if (k == 0) p &= 0x00FFFFFFu;
      if (k == 1) p |= 0xFF000000u;
      s.set_pixel(static_cast<std::uint32_t>(i % w), static_cast<std::uint32_t>(i / w), p);
    }
  }
  return s;
}

// Blank runs, full runs and anti-aliased values, as glyph masks have.
std::vector<std::uint8_t> random_mask(std::mt19937& rng, std::size_t size) {
  std::vector<std::uint8_t> mask(size);
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<int> run(1, 12);
  std::uniform_int_distribution<int> value(0, 255);
  std::size_t i = 0;
  while (i < size) {
    const int k = kind(rng);
    for (int n = run(rng); n > 0 && i < size; --n, ++i) {
      mask[i] = k == 0 ? 0 : k == 1 ? 255 : static_cast<std::uint8_t>(value(rng));
    }
  }
  return mask;
}

TEST(CoverageBlit, RandomRowsOfOddLengthsOffsetsAndClips) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<std::uint32_t> any(0, 0xFFFFFFFFu);
  std::uniform_int_distribution<std::uint32_t> size(1, 45);
  std::uniform_int_distribution<std::int64_t> pos(-12, 40);
  for (int round = 0; round < 3000; ++round) {
    const std::uint32_t sw = size(rng) + 3;
    const std::uint32_t sh = size(rng) / 3 + 1;
    const std::uint32_t w = size(rng);
    const std::uint32_t h = size(rng) / 4 + 1;
    Surface s = random_surface(rng, sw, sh);
    const std::vector<std::uint8_t> mask = random_mask(rng, std::size_t{w} * h);
    std::uint32_t colour = any(rng);
    if (round % 3 == 0) colour |= 0xFF000000u;
    const std::int64_t x = pos(rng);
    const std::int64_t y = pos(rng) / 4;
    const CoverageClip clip =
        round % 2 == 0 ? kWhole : CoverageClip{pos(rng), pos(rng) / 4, pos(rng), pos(rng)};
    const Surface before = s;
    blit_coverage(s, w, h, mask, x, y, colour, clip);

    Surface expected = before;
    for (std::uint32_t r = 0; r < h; ++r) {
      for (std::uint32_t c = 0; c < w; ++c) {
        const std::int64_t px = x + c;
        const std::int64_t py = y + r;
        if (px < std::max<std::int64_t>(clip.left, 0) || py < std::max<std::int64_t>(clip.top, 0) ||
            px >= std::min<std::int64_t>(clip.right, sw) ||
            py >= std::min<std::int64_t>(clip.bottom, sh)) {
          continue;
        }
        const auto ux = static_cast<std::uint32_t>(px);
        const auto uy = static_cast<std::uint32_t>(py);
        expected.set_pixel(ux, uy, reference_pixel(before.pixel(ux, uy), mask[r * w + c], colour));
      }
    }
    ASSERT_EQ(s, expected) << "round " << round << std::hex << " colour=" << colour;
  }
}


// A destination pixel of one of the kinds the kernels tell apart: clear,
// opaque, black at any alpha, the same translucent window colour, or any.
std::uint32_t random_destination(std::mt19937& rng, int kind) {
  const std::uint32_t any = static_cast<std::uint32_t>(rng());
  switch (kind) {
    case 0:
      return any & 0x00FFFFFFu;
    case 1:
      return any | 0xFF000000u;
    case 2:
      return any & 0xFF000000u;
    case 3:
      return rgba(16, 24, 64, 176);
    default:
      return any;
  }
}

// Text colours: the styles' black shadow and outline, opaque and clear ones,
// and any.
std::uint32_t random_colour(std::mt19937& rng) {
  const std::uint32_t any = static_cast<std::uint32_t>(rng());
  switch (rng() % 6) {
    case 0:
      return rgba(0, 0, 0, 160);
    case 1:
      return rgba(0, 0, 0, 220);
    case 2:
      return any | 0xFF000000u;
    case 3:
      return any & 0xFF000000u;
    case 4:
      return any & 0x00FFFFFFu;
    default:
      return any;
  }
}

std::uint64_t env_rounds(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(v, &end, 10);
  return *end == '\0' ? n : fallback;
}

// `start` bytes of anything, then `pixels` pixels in runs of the destination
// kinds, then `slack` bytes of anything.
std::vector<std::uint8_t> random_pixels(std::mt19937& rng, std::size_t start, std::size_t pixels,
                                        std::size_t slack) {
  std::vector<std::uint8_t> bytes(start + pixels * 4 + slack);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  for (std::size_t i = 0; i < pixels;) {
    const int kind = static_cast<int>(rng() % 5);
    for (std::size_t n = 1 + rng() % 10; n > 0 && i < pixels; --n, ++i) {
      const std::uint32_t p = random_destination(rng, kind);
      std::memcpy(bytes.data() + start + i * 4, &p, 4);
    }
  }
  return bytes;
}

// The rule applied pixel by pixel to a `cols` x `rows` block at `dst`.
void apply_rule(std::uint8_t* dst, std::size_t stride, const std::uint8_t* mask,
                std::size_t mask_stride, std::size_t cols, std::size_t rows,
                std::uint32_t colour) {
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      std::uint8_t* p = dst + r * stride + c * 4;
      std::uint32_t w;
      std::memcpy(&w, p, 4);
      w = reference_pixel(w, mask[r * mask_stride + c], colour);
      std::memcpy(p, &w, 4);
    }
  }
}

// One kernel against the rule and the one-pixel kernel on random blocks: row
// lengths of every remainder, starts at any pixel and byte offset, rows with
// gaps between them that must stay as they were, masks with blank and full
// runs, runs of each destination kind. QUOREL_COVERAGE_ROUNDS=n runs more.
void expect_kernel_matches_rule(coverage_kernels::Width width) {
  using coverage_kernels::Width;
  std::mt19937 rng(987654321);
  const std::uint64_t rounds = env_rounds("QUOREL_COVERAGE_ROUNDS", 2000);
  for (std::uint64_t round = 0; round < rounds; ++round) {
    const std::size_t cols = 1 + rng() % 41;
    const std::size_t rows = 1 + rng() % 5;
    const std::size_t gap = rng() % 3;
    const std::size_t start = (rng() % 9) * 4 + rng() % 4;
    const std::size_t stride = (cols + gap) * 4;
    const std::size_t coverage_stride = cols + rng() % 3;
    const std::uint32_t colour = random_colour(rng);

    const std::vector<std::uint8_t> before = random_pixels(rng, start, rows * (cols + gap), 8);
    const std::vector<std::uint8_t> mask = random_mask(rng, rows * coverage_stride);

    std::vector<std::uint8_t> expected = before;
    apply_rule(expected.data() + start, stride, mask.data(), coverage_stride, cols, rows, colour);
    std::vector<std::uint8_t> by_pixel = before;
    coverage_kernels::blend_block(Width::Pixel, by_pixel.data() + start, stride, mask.data(),
                                  coverage_stride, cols, rows, colour);
    std::vector<std::uint8_t> got = before;
    coverage_kernels::blend_block(width, got.data() + start, stride, mask.data(),
                                  coverage_stride, cols, rows, colour);
    ASSERT_EQ(by_pixel, expected) << "round " << round << std::hex << " colour=" << colour;
    ASSERT_EQ(got, expected) << "round " << round << std::hex << " colour=" << colour
                             << std::dec << " cols=" << cols << " rows=" << rows;
  }
}

TEST(CoverageKernels, FourWideGivesTheRulesBytes) {
  if (!coverage_kernels::available(coverage_kernels::Width::Four)) {
    GTEST_SKIP() << "no vector build on this target";
  }
  expect_kernel_matches_rule(coverage_kernels::Width::Four);
}

TEST(CoverageKernels, EightWideGivesTheRulesBytes) {
  if (!coverage_kernels::available(coverage_kernels::Width::Eight)) {
    GTEST_SKIP() << "this processor has no eight-wide kernel";
  }
  expect_kernel_matches_rule(coverage_kernels::Width::Eight);
}

// A random mask of `width` x `height`: blank rows and blank runs of any
// length among full and anti-aliased ones, so quads come alone and side by
// side, and the last quad of a row reaches past the mask's width.
std::vector<std::uint8_t> random_glyph_mask(std::mt19937& rng, std::uint32_t width,
                                            std::uint32_t height) {
  std::vector<std::uint8_t> mask = random_mask(rng, std::size_t{width} * height);
  for (std::uint32_t row = 0; row < height; ++row) {
    if (rng() % 5 == 0) std::fill_n(mask.begin() + std::size_t{row} * width, width, 0);
  }
  return mask;
}

TEST(CoverageQuads, EveryCoveredPixelIsInExactlyOneQuad) {
  std::mt19937 rng(31337);
  for (int round = 0; round < 500; ++round) {
    const std::uint32_t width = 1 + rng() % 30;
    const std::uint32_t height = 1 + rng() % 8;
    const std::vector<std::uint8_t> mask = random_glyph_mask(rng, width, height);
    const CoverageQuads quads = make_coverage_quads(mask, width, height);
    ASSERT_EQ(quads.columns, (width + 3) / 4 * 4);
    ASSERT_EQ(quads.rows, height);
    ASSERT_LE(quads.side_by_side, quads.pairs.size());
    // The coverage of each (row, column) found in a quad.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> seen;
    std::size_t alone = 0;
    for (std::size_t i = 0; i < quads.pairs.size(); ++i) {
      const CoverageQuads::Pair& p = quads.pairs[i];
      SCOPED_TRACE(::testing::Message() << "round " << round << " pair " << i);
      int count = 2;
      if (i < quads.side_by_side) {
        EXPECT_EQ(p.row[1], p.row[0]);
        EXPECT_EQ(p.col[1], p.col[0] + 4);
      } else if (p.row[1] == p.row[0] && p.col[1] == p.col[0]) {
        // A quad alone is its own second at zero coverage, and comes last.
        EXPECT_EQ(p.coverage >> 32, 0u);
        EXPECT_EQ(i + 1, quads.pairs.size());
        ++alone;
        count = 1;
      } else {
        EXPECT_FALSE(p.row[1] == p.row[0] && p.col[1] + 4 > p.col[0] && p.col[0] + 4 > p.col[1])
            << "overlapping quads";
      }
      for (int q = 0; q < count; ++q) {
        const std::uint32_t k4 = static_cast<std::uint32_t>(p.coverage >> (32 * q));
        EXPECT_NE(k4, 0u) << "a blank quad";
        EXPECT_EQ(p.col[q] % 4, 0u);
        EXPECT_LT(p.col[q], quads.columns);
        EXPECT_LT(p.row[q], height);
        for (std::uint32_t j = 0; j < 4; ++j) {
          const std::uint32_t k = (k4 >> (8 * j)) & 0xFF;
          if (k != 0) {
            EXPECT_TRUE(seen.emplace(std::pair(p.row[q], p.col[q] + j), k).second);
          }
        }
      }
    }
    EXPECT_LE(alone, 1u);
    std::size_t covered = 0;
    for (std::uint32_t row = 0; row < height; ++row) {
      for (std::uint32_t col = 0; col < width; ++col) {
        const std::uint8_t k = mask[row * width + col];
        if (k == 0) continue;
        ++covered;
        const auto it = seen.find({row, col});
        ASSERT_NE(it, seen.end()) << "round " << round << " row " << row << " col " << col;
        EXPECT_EQ(it->second, k);
      }
    }
    EXPECT_EQ(seen.size(), covered) << "round " << round;
  }
}

TEST(CoverageQuads, NoneForMasksTheyCannotHold) {
  const std::vector<std::uint8_t> mask(12, 255);
  EXPECT_EQ(make_coverage_quads(mask, 0, 3).columns, 0u);
  EXPECT_EQ(make_coverage_quads(mask, 4, 0).columns, 0u);
  EXPECT_EQ(make_coverage_quads(std::span(mask).first(11), 4, 3).columns, 0u);
  EXPECT_EQ(make_coverage_quads(mask, 0x10001, 1).columns, 0u);
  EXPECT_EQ(make_coverage_quads(mask, 1, 0x10001).columns, 0u);
  const CoverageQuads quads = make_coverage_quads(mask, 4, 3);
  EXPECT_EQ(quads.columns, 4u);
  EXPECT_EQ(quads.pairs.size(), 2u);  // three quads: one alone
}

// Random masks drawn through their quads by one kernel, against the rule
// pixel by pixel over destinations of every kind: the box may start at any
// pixel, the columns past the mask's width up to the next multiple of four
// are read and must come back as they were, and so must every other byte.
// QUOREL_COVERAGE_ROUNDS=n runs more.
void expect_quads_match_rule(coverage_kernels::Width width) {
  std::mt19937 rng(24681357);
  const std::uint64_t rounds = env_rounds("QUOREL_COVERAGE_ROUNDS", 2000);
  for (std::uint64_t round = 0; round < rounds; ++round) {
    const std::uint32_t cols = 1 + rng() % 41;
    const std::uint32_t rows = 1 + rng() % 9;
    const std::vector<std::uint8_t> mask = random_glyph_mask(rng, cols, rows);
    const CoverageQuads quads = make_coverage_quads(mask, cols, rows);
    const std::size_t row_pixels = quads.columns + rng() % 5;
    const std::size_t stride = row_pixels * 4;
    const std::size_t start = (rng() % 3) * 4;
    const std::uint32_t colour = random_colour(rng);

    const std::vector<std::uint8_t> before = random_pixels(rng, start, rows * row_pixels, 16);
    std::vector<std::uint8_t> expected = before;
    apply_rule(expected.data() + start, stride, mask.data(), cols, cols, rows, colour);
    std::vector<std::uint8_t> got = before;
    coverage_kernels::blend_quads(width, got.data() + start, stride, quads, colour);
    ASSERT_EQ(got, expected) << "round " << round << std::hex << " colour=" << colour << std::dec
                             << " cols=" << cols << " rows=" << rows;
  }
}

TEST(CoverageQuads, EveryKernelGivesTheRulesBytes) {
  using coverage_kernels::Width;
  for (Width width : {Width::Pixel, Width::Four, Width::Eight}) {
    if (!coverage_kernels::available(width)) continue;
    SCOPED_TRACE(::testing::Message() << "width " << static_cast<int>(width));
    expect_quads_match_rule(width);
  }
}

TEST(CoverageKernels, EveryWidthAgreesOnEveryAlphaPair) {
  // Every coverage against every destination alpha in one block per colour,
  // through each kernel the processor has: groups of eight mix every case.
  using coverage_kernels::Width;
  for (std::uint32_t colour : {rgba(0, 0, 0, 220), rgba(0, 0, 0, 160), rgba(250, 240, 7, 255),
                               rgba(255, 255, 255, 129)}) {
    std::vector<std::uint8_t> mask(256 * 257);
    std::vector<std::uint8_t> before(256 * 257 * 4);
    for (std::uint32_t k = 0; k < 256; ++k) {
      for (std::uint32_t da = 0; da < 257; ++da) {
        mask[k * 257 + da] = static_cast<std::uint8_t>(k);
        const std::uint32_t p = da % 3 == 0 ? rgba(0, 0, 0, byte(da))
                                            : rgba(byte(da * 7), 24, byte(255 - da), byte(da));
        std::memcpy(before.data() + (k * 257 + da) * 4, &p, 4);
      }
    }
    std::vector<std::uint8_t> expected = before;
    coverage_kernels::blend_block(Width::Pixel, expected.data(), 257 * 4, mask.data(), 257, 257,
                                  256, colour);
    for (Width width : {Width::Four, Width::Eight}) {
      if (!coverage_kernels::available(width)) continue;
      std::vector<std::uint8_t> got = before;
      coverage_kernels::blend_block(width, got.data(), 257 * 4, mask.data(), 257, 257, 256,
                                    colour);
      ASSERT_EQ(got, expected) << std::hex << "colour=" << colour << " width "
                               << static_cast<int>(width);
    }
  }
}

}  // namespace
}  // namespace quorel
