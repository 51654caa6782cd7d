// The "over" row kernel takes shortcuts per group of pixels and a vector
// division for the rest; every result must equal the plain integer rule bit
// for bit, including the rows' partial groups and unaligned starts.
#include "render/blend_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "render/blend_inline.h"

namespace quorel {
namespace {

std::uint32_t rgba_word(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | (g << 8) | (b << 16) | (a << 24);
}

// The per-pixel "over" rule written out with plain division: oa = sa +
// round(da * (255 - sa) / 255), each channel the rounded weighted mean
// (sc*sa*255 + dc*da*(255-sa)) / (oa*255) capped at 255; a clear source
// leaves the destination as it was.
std::uint32_t reference_over(std::uint32_t dst, std::uint32_t src) {
  const std::uint32_t sa = src >> 24;
  if (sa == 0) return dst;
  const std::uint32_t da = dst >> 24;
  const std::uint32_t oa = sa + (da * (255 - sa) + 127) / 255;
  std::uint32_t out = std::min(oa, 255u) << 24;
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t sc = (src >> (c * 8)) & 0xFF;
    const std::uint32_t dc = (dst >> (c * 8)) & 0xFF;
    const std::uint32_t n = sc * sa * 255 + dc * da * (255 - sa) + (oa * 255) / 2;
    out |= std::min(n / (oa * 255), 255u) << (c * 8);
  }
  return out;
}

std::vector<std::uint8_t> to_bytes(const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> bytes(words.size() * 4);
  if (!words.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

std::uint32_t word_at(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// Blends `src` over `dst` with blend_row at a byte offset of each buffer (so
// the kernel also sees unaligned rows) and checks every pixel, and the bytes
// around the row, against the reference.
void expect_row_matches(const std::vector<std::uint32_t>& dst,
                        const std::vector<std::uint32_t>& src, std::size_t d_off,
                        std::size_t s_off) {
  ASSERT_EQ(dst.size(), src.size());
  const std::size_t n = dst.size();
  std::vector<std::uint8_t> d(n * 4 + d_off + 8, 0xA5);
  std::vector<std::uint8_t> s(n * 4 + s_off + 8, 0x5A);
  const std::vector<std::uint8_t> db = to_bytes(dst);
  const std::vector<std::uint8_t> sb = to_bytes(src);
  std::copy(db.begin(), db.end(), d.begin() + static_cast<std::ptrdiff_t>(d_off));
  std::copy(sb.begin(), sb.end(), s.begin() + static_cast<std::ptrdiff_t>(s_off));
  pixel::blend_row(BlendMode::Normal, d.data() + d_off, s.data() + s_off, n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t want = reference_over(dst[i], src[i]);
    ASSERT_EQ(word_at(d.data() + d_off + i * 4), want)
        << "pixel " << i << " of " << n << " dst " << std::hex << dst[i] << " src " << src[i];
  }
  for (std::size_t i = 0; i < d_off; ++i) ASSERT_EQ(d[i], 0xA5) << "before the row";
  for (std::size_t i = d_off + n * 4; i < d.size(); ++i) ASSERT_EQ(d[i], 0xA5) << "after the row";
}

struct Rng {
  std::uint32_t state;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// The reference is the rule blend_pixel has always followed.
TEST(OverRule, ReferenceIsBlendPixelForEveryAlphaPair) {
  const std::uint32_t colours[][2] = {
      {0x000000, 0xFFFFFF}, {0xFFFFFF, 0xFFFFFF}, {0x7F8001, 0x01FE80}, {0x123456, 0xFEDCBA}};
  for (std::uint32_t sa = 0; sa < 256; ++sa) {
    for (std::uint32_t da = 0; da < 256; ++da) {
      for (const auto& c : colours) {
        const std::uint32_t dst = c[0] | (da << 24);
        const std::uint32_t src = c[1] | (sa << 24);
        ASSERT_EQ(blend_pixel(dst, src, BlendMode::Normal), reference_over(dst, src))
            << "sa=" << sa << " da=" << da;
      }
    }
  }
}

// Every pair of alphas, each with colours that reach both ends of every
// channel and the cap at 255, laid out in one long row.
TEST(OverRow, EveryAlphaPairMatchesTheReference) {
  const std::array<std::uint32_t, 6> colour_pairs[] = {
      {0, 0, 0, 255, 255, 255},       {255, 255, 255, 255, 255, 255},
      {255, 0, 128, 0, 255, 127},     {1, 254, 127, 254, 1, 128},
      {200, 100, 50, 10, 20, 30},     {17, 99, 201, 240, 3, 77},
      {128, 128, 128, 127, 127, 127}, {0, 0, 0, 0, 0, 0},
  };
  std::vector<std::uint32_t> dst;
  std::vector<std::uint32_t> src;
  for (std::uint32_t sa = 0; sa < 256; ++sa) {
    for (std::uint32_t da = 0; da < 256; ++da) {
      for (const auto& c : colour_pairs) {
        dst.push_back(rgba_word(c[0], c[1], c[2], da));
        src.push_back(rgba_word(c[3], c[4], c[5], sa));
      }
    }
  }
  expect_row_matches(dst, src, 0, 0);
}

// Every pair of channel values for alpha pairs at the edges of the rule:
// the smallest and largest divisors, a clear or opaque destination, and
// pairs where the weighted mean goes past 255 and is capped.
TEST(OverRow, EveryChannelPairMatchesTheReferenceForEdgeAlphas) {
  std::vector<std::array<std::uint32_t, 2>> alphas = {{1, 0},     {1, 1},     {1, 255}, {2, 1},
                                                      {127, 128}, {128, 127}, {254, 1}, {254, 254},
                                                      {254, 0},   {255, 100}, {0, 0},   {0, 200}};
  // A few pairs whose weighted mean for white over white goes past 255.
  for (std::uint32_t sa = 1; sa < 255 && alphas.size() < 16; ++sa) {
    for (std::uint32_t da = 1; da < 255 && alphas.size() < 16; da += 7) {
      const std::uint32_t oa = sa + (da * (255 - sa) + 127) / 255;
      const std::uint32_t n = 255 * sa * 255 + 255 * da * (255 - sa) + (oa * 255) / 2;
      if (n / (oa * 255) > 255) alphas.push_back({sa, da});
    }
  }
  ASSERT_EQ(alphas.size(), 16u);
  for (const auto& [sa, da] : alphas) {
    std::vector<std::uint32_t> dst;
    std::vector<std::uint32_t> src;
    for (std::uint32_t sc = 0; sc < 256; ++sc) {
      for (std::uint32_t dc = 0; dc < 256; ++dc) {
        dst.push_back(rgba_word(dc, 255 - dc, dc ^ 0x55, da));
        src.push_back(rgba_word(sc, sc ^ 0xAA, 255 - sc, sa));
      }
    }
    expect_row_matches(dst, src, 0, 0);
  }
}

// Rows of every short length at every byte offset, with alphas drawn so that
// groups of four are wholly clear, wholly solid, over clear or opaque
// destinations, or mixed, in runs as a drawn layer has them.
TEST(OverRow, RandomRowsOfOddLengthsAndOffsets) {
  Rng rng{12345};
  auto alpha = [&](std::uint32_t kind) -> std::uint32_t {
    switch (kind) {
      case 0:
        return 0;
      case 1:
        return 255;
      default:
        return rng.below(256);
    }
  };
  for (int round = 0; round < 40; ++round) {
    for (std::size_t n = 0; n <= 37; ++n) {
      std::vector<std::uint32_t> dst(n);
      std::vector<std::uint32_t> src(n);
      std::uint32_t s_kind = rng.below(3);
      std::uint32_t d_kind = rng.below(3);
      for (std::size_t i = 0; i < n; ++i) {
        if (rng.below(6) == 0) s_kind = rng.below(3);
        if (rng.below(6) == 0) d_kind = rng.below(3);
        src[i] = (rng.next() & 0x00FFFFFFu) | (alpha(s_kind) << 24);
        dst[i] = (rng.next() & 0x00FFFFFFu) | (alpha(d_kind) << 24);
      }
      expect_row_matches(dst, src, rng.below(4), rng.below(4));
    }
  }
}

// Each kind of group the kernel tells apart, alone and beside the others,
// with the colour bits under a clear alpha kept as they were.
TEST(OverRow, GroupsOfEachKindMatchTheReference) {
  struct Kind {
    const char* name;
    std::array<std::uint32_t, 4> sa;
    std::array<std::uint32_t, 4> da;
  };
  const Kind kinds[] = {
      {"clear source", {0, 0, 0, 0}, {0, 7, 128, 255}},
      {"clear source onto clear", {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"solid source", {255, 255, 255, 255}, {0, 7, 128, 255}},
      {"clear destination", {1, 128, 254, 0}, {0, 0, 0, 0}},
      {"solid or clear", {255, 0, 255, 0}, {3, 0, 200, 9}},
      {"opaque destination", {1, 128, 254, 0}, {255, 255, 255, 255}},
      {"opaque but one", {1, 128, 254, 77}, {255, 255, 254, 255}},
      {"general", {1, 128, 254, 77}, {1, 128, 254, 0}},
      {"general beside clear over clear", {0, 128, 254, 77}, {0, 128, 254, 9}},
  };
  Rng rng{777};
  for (const Kind& a : kinds) {
    for (const Kind& b : kinds) {
      std::vector<std::uint32_t> dst;
      std::vector<std::uint32_t> src;
      for (const Kind* k : {&a, &b, &a}) {
        for (int i = 0; i < 4; ++i) {
          src.push_back((rng.next() & 0x00FFFFFFu) | (k->sa[i] << 24));
          dst.push_back((rng.next() & 0x00FFFFFFu) | (k->da[i] << 24));
        }
      }
      SCOPED_TRACE(std::string(a.name) + " / " + b.name);
      expect_row_matches(dst, src, 0, 0);
      expect_row_matches(dst, src, 1, 3);
    }
  }
}

// A whole-row opaque destination takes the divisor-free loop.
TEST(OverRow, OpaqueDestinationRowsMatchTheReference) {
  Rng rng{99};
  for (std::size_t n : {1u, 4u, 5u, 31u, 256u}) {
    std::vector<std::uint32_t> dst(n);
    std::vector<std::uint32_t> src(n);
    for (std::size_t i = 0; i < n; ++i) {
      dst[i] = rng.next() | 0xFF000000u;
      src[i] = rng.next();
    }
    expect_row_matches(dst, src, 0, 0);
  }
}

// Onto an opaque row, clear groups are skipped and solid ones copied; both
// beside blended groups and at every offset of the group grid.
TEST(OverRow, OpaqueDestinationWithClearAndSolidGroups) {
  Rng rng{123};
  const std::uint32_t patterns[][4] = {
      {0, 0, 0, 0}, {255, 255, 255, 255}, {0, 255, 0, 255}, {255, 255, 255, 254}, {1, 0, 0, 0}};
  for (const auto& first : patterns) {
    for (const auto& second : patterns) {
      std::vector<std::uint32_t> dst;
      std::vector<std::uint32_t> src;
      for (const auto* p : {first, second, first}) {
        for (int i = 0; i < 4; ++i) {
          src.push_back((rng.next() & 0x00FFFFFFu) | (p[i] << 24));
          dst.push_back(rng.next() | 0xFF000000u);
        }
      }
      expect_row_matches(dst, src, 0, 0);
      expect_row_matches(dst, src, 1, 3);
    }
  }
}

// Filling a run with one colour, checked with fill_row at a byte offset
// against the reference for every pixel and for the bytes around the run.
void expect_fill_matches(const std::vector<std::uint32_t>& dst, std::uint32_t colour,
                         std::size_t d_off) {
  const std::size_t n = dst.size();
  std::vector<std::uint8_t> d(n * 4 + d_off + 8, 0xA5);
  const std::vector<std::uint8_t> db = to_bytes(dst);
  std::copy(db.begin(), db.end(), d.begin() + static_cast<std::ptrdiff_t>(d_off));
  pixel::fill_row(BlendMode::Normal, d.data() + d_off, colour, n);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(word_at(d.data() + d_off + i * 4), reference_over(dst[i], colour))
        << "pixel " << i << " of " << n << " dst " << std::hex << dst[i] << " colour " << colour;
  }
  for (std::size_t i = 0; i < d_off; ++i) ASSERT_EQ(d[i], 0xA5) << "before the run";
  for (std::size_t i = d_off + n * 4; i < d.size(); ++i) ASSERT_EQ(d[i], 0xA5) << "after the run";
}

// Every colour alpha and channel value over every channel value of an opaque
// run (the window fill of a composed frame): each channel of the colour
// meets all 256 destination values.
TEST(FillOverRow, EveryColourOverEveryOpaqueChannelMatchesTheReference) {
  std::vector<std::uint32_t> dst;
  for (std::uint32_t dc = 0; dc < 256; ++dc) dst.push_back(rgba_word(dc, dc ^ 0xA5, 255 - dc, 255));
  for (std::uint32_t sa = 0; sa < 256; ++sa) {
    for (std::uint32_t sc = 0; sc < 256; ++sc) {
      expect_fill_matches(dst, rgba_word(sc, 255 - sc, sc ^ 0x5A, sa), 0);
    }
  }
}

// Runs of every short length at every offset over destinations whose groups
// are opaque, clear, translucent or mixed.
TEST(FillOverRow, RunsOverMixedDestinationsMatchTheReference) {
  Rng rng{4242};
  const std::uint32_t alphas[] = {0, 255, 1, 128, 254};
  for (int round = 0; round < 60; ++round) {
    const std::uint32_t colour = (rng.next() & 0x00FFFFFFu) | (alphas[rng.below(5)] << 24);
    for (std::size_t n = 0; n <= 19; ++n) {
      std::vector<std::uint32_t> dst(n);
      std::uint32_t kind = rng.below(4);
      for (std::size_t i = 0; i < n; ++i) {
        if (rng.below(5) == 0) kind = rng.below(4);
        const std::uint32_t a = kind == 0 ? 255 : kind == 1 ? 0 : kind == 2 ? rng.below(256) : 200;
        dst[i] = (rng.next() & 0x00FFFFFFu) | (a << 24);
      }
      expect_fill_matches(dst, colour, rng.below(4));
    }
  }
}

#if defined(QUOREL_PIXEL_VECTORS)
// The vector division floor(n / (oa * 255)), capped at 255, for every oa and
// every numerator that some pixel can produce with it (up to
// 255 * (sa*255 + da*(255-sa)) + oa*255/2 over the alpha pairs giving oa).
TEST(OverQuotient, ExactForEveryDivisorAndReachableNumerator) {
  std::array<std::uint32_t, 256> n_max{};
  for (std::uint32_t sa = 1; sa < 256; ++sa) {
    for (std::uint32_t da = 0; da < 256; ++da) {
      const std::uint32_t oa = sa + (da * (255 - sa) + 127) / 255;
      ASSERT_LE(oa, 255u);
      const std::uint32_t n = 255 * (sa * 255 + da * (255 - sa)) + (oa * 255) / 2;
      n_max[oa] = std::max(n_max[oa], n);
    }
  }
  using pixel::F32x4;
  using pixel::U32x4;
  const F32x4 step = F32x4{} + 4.0f;
  for (std::uint32_t oa = 1; oa < 256; ++oa) {
    const std::uint32_t d = oa * 255;
    const F32x4 divisor = F32x4{} + static_cast<float>(d);
    U32x4 wrong{};
    // Numerators of one whole quotient k at a time: [k*d, (k+1)*d).
    for (std::uint32_t k = 0; k * d <= n_max[oa]; ++k) {
      const std::uint32_t lo = k * d;
      const std::uint32_t hi = std::min((k + 1) * d - 1, n_max[oa]);
      const U32x4 want = U32x4{} + std::min(k, 255u);
      std::uint32_t first = lo;
      F32x4 n = {static_cast<float>(lo), static_cast<float>(lo + 1), static_cast<float>(lo + 2),
                 static_cast<float>(lo + 3)};
      for (; first + 3 <= hi; first += 4, n += step) {
        wrong |= pixel::over_quotient(n, divisor) ^ want;
      }
      for (std::uint32_t v = first; v <= hi; ++v) {
        const U32x4 q = pixel::over_quotient(F32x4{} + static_cast<float>(v), divisor);
        ASSERT_EQ(q[0], std::min(k, 255u)) << "oa=" << oa << " n=" << v;
      }
    }
    ASSERT_EQ(wrong[0] | wrong[1] | wrong[2] | wrong[3], 0u) << "oa=" << oa;
  }
}
#endif

}  // namespace
}  // namespace quorel
