/*
 * Tests for the text drawing path. blit_coverage blends one coverage byte per pixel into a Surface
 * under a half-open clip box, and clip_box_for turns an optional Rect into that box. draw_layout
 * lays segments out and stamps each glyph's shadow, outline ring and fill in that order.
 * export_glyph_boxes turns a layout into text plus per-glyph byte ranges and rectangles. The blend
 * is checked against two hand-written formulas, reference_blend and rule_pixel, and most drawing
 * tests use fixture_renderer, whose square glyphs let expected pixels be worked out by hand.
 */
#include "render/text/text_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fixtures/text/font_builder.h"
#include "fixtures/text/system_fonts.h"
#include "render/text/text_test_support.h"

namespace quorel {
namespace {

using testing::fixture_renderer;
using testing::kWhole;

// Returns a w × h surface with every pixel set to colour, giving the blend tests a known
// destination.
Surface filled(std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
  Surface s(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) s.set_pixel(x, y, colour);
  }
  return s;
}

TEST(BlitCoverage, BlendArithmetic) {
  struct Case {
    const char* name;
    std::uint32_t dst;
    std::uint8_t k;
    std::uint32_t colour;
    std::uint32_t expected;
  };
  // Each case blends one coverage byte into a 1 × 1 surface. Worked case "half coverage over
  // half-transparent": k × alpha = 128 × 255 gives a = 128, n = 127 × 128 = 16256 and out alpha
  // 128 + 64 = 192; red is (255 × 255 × 128 + 24480) / 48960 = 170 and blue is (16256 × 255 +
  // 24480) / 48960 = 85.
  const std::vector<Case> cases = {
      {"full coverage, opaque colour: exact store", rgba(1, 2, 3, 4), 255, rgba(200, 100, 50, 255),
       rgba(200, 100, 50, 255)},
      {"effective alpha 254 over nothing", 0, 255, rgba(200, 100, 50, 254),
       rgba(200, 100, 50, 254)},
      {"coverage 254 of an opaque colour is alpha 254", 0, 254, rgba(9, 8, 7, 255),
       rgba(9, 8, 7, 254)},
      {"half alpha over opaque", rgba(10, 20, 30, 255), 255, rgba(200, 100, 50, 128),
       rgba(105, 60, 40, 255)},
      {"half coverage over half-transparent", rgba(0, 0, 255, 128), 128, rgba(255, 0, 0, 255),
       rgba(170, 0, 85, 192)},
      {"k x alpha of 127 draws nothing", rgba(5, 5, 5, 5), 1, rgba(255, 255, 255, 127),
       rgba(5, 5, 5, 5)},
      {"k x alpha of 128 over nothing", 0, 1, rgba(255, 0, 0, 128), rgba(255, 0, 0, 1)},
      {"zero coverage draws nothing", rgba(5, 5, 5, 5), 0, rgba(255, 255, 255, 255),
       rgba(5, 5, 5, 5)},
      {"transparent colour draws nothing", rgba(5, 5, 5, 5), 255, rgba(255, 255, 255, 0),
       rgba(5, 5, 5, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s = filled(1, 1, c.dst);
    // The coverage byte lives in a named local so the one-element span points at storage that
    // outlives the call.
    const std::uint8_t k = c.k;
    blit_coverage(s, 1, 1, std::span(&k, 1), 0, 0, c.colour, kWhole);
    EXPECT_EQ(s.pixel(0, 0), c.expected);
  }
}

// The blend written out step by step, straight-alpha source-over with rounding.
std::uint32_t reference_blend(std::uint32_t dst, std::uint32_t k, std::uint32_t colour) {
  // Alpha is the top byte of colour, so k × alpha runs from 0 to 255 × 255 = 65025.
  const std::uint32_t alpha = colour >> 24;
  const std::uint32_t ka = k * alpha;
  // The source counts only when k × alpha rounds to at least 1/255: 127 gives (127 + 127) / 255 =
  // 0 and 128 gives 1, which is why the two k = 1 cases in BlendArithmetic differ.
  if (k == 0 || ka <= 127) return dst;
  // This range is exactly where (ka + 127) / 255 comes to 255, for example k = 255 with alpha 255;
  // the pixel then takes the source channels with alpha 255, whatever dst held.
  if (ka >= 64898 && ka <= 65152) return (colour & 0x00FFFFFFu) | 0xFF000000u;
  const std::uint32_t a = (ka + 127) / 255;
  const std::uint32_t da = dst >> 24;
  // n is the destination's remaining weight, (255 − a) × da, still scaled by 255; over a
  // transparent destination it is 0, so the source channels come through unchanged.
  const std::uint32_t n = (255 - a) * da;
  const std::uint32_t out_alpha = a + (n + 127) / 255;
  // p = 255 × out_alpha stands for the total weight 255 × a + n after rounding; a is at least 1
  // here, so p is never 0.
  const std::uint32_t p = out_alpha * 255;
  std::uint32_t out = std::min<std::uint32_t>(out_alpha, 255) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t sc = (colour >> shift) & 0xFF;
    const std::uint32_t dc = (dst >> shift) & 0xFF;
    // Each channel is the straight-alpha weighted mean of source and destination, rounded by
    // adding p / 2 and capped at 255. Half alpha over opaque: a = 128, n = 32385, out alpha 255,
    // and source 200 over 10 gives (6528000 + 323850 + 32512) / 65025 = 105.
    out |= std::min<std::uint32_t>((sc * 255 * a + n * dc + p / 2) / p, 255) << shift;
  }
  return out;
}

TEST(BlitCoverage, MatchesTheStepByStepBlendForEveryCoverage) {
  // Every coverage value over a row of destinations, for a spread of colours.
  std::vector<std::uint32_t> dsts;
  // Eleven destination alphas, including the edges 0, 1, 254 and 255, times six channel values
  // make 66 destinations, one per column.
  for (std::uint32_t da : {0u, 1u, 2u, 60u, 127u, 128u, 160u, 220u, 253u, 254u, 255u}) {
    for (std::uint32_t c : {0u, 1u, 77u, 128u, 254u, 255u}) {
      dsts.push_back(rgba(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c),
                          static_cast<std::uint8_t>(c / 2), static_cast<std::uint8_t>(da)));
    }
  }
  // Row k of the row-major coverage buffer is all k, so one blit covers every coverage value from
  // 0 to 255 over every destination.
  std::vector<std::uint8_t> coverage(256 * dsts.size());
  for (std::size_t k = 0; k < 256; ++k) {
    for (std::size_t d = 0; d < dsts.size(); ++d)
      coverage[k * dsts.size() + d] = static_cast<std::uint8_t>(k);
  }
  const auto w = static_cast<std::uint32_t>(dsts.size());
  for (std::uint32_t alpha : {1u, 2u, 64u, 127u, 128u, 160u, 200u, 220u, 254u, 255u}) {
    for (std::uint32_t rgb : {0x000000u, 0xFFFFFFu, 0x0080FFu, 0x123456u}) {
      const std::uint32_t colour = rgb | (alpha << 24);
      // Each colour gets a fresh surface, because a blit changes the pixels it blends into.
      Surface s(w, 256);
      for (std::uint32_t y = 0; y < 256; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) s.set_pixel(x, y, dsts[x]);
      }
      blit_coverage(s, w, 256, coverage, 0, 0, colour, kWhole);
      for (std::uint32_t k = 0; k < 256; ++k) {
        for (std::uint32_t x = 0; x < w; ++x) {
          // ASSERT_EQ ends the test at the first differing pixel and prints its k, colour and
          // destination.
          ASSERT_EQ(s.pixel(x, k), reference_blend(dsts[x], k, colour))
              << "k=" << k << " colour=" << std::hex << colour << " dst=" << dsts[x];
        }
      }
    }
  }
}

TEST(BlitCoverage, MatchesTheStepByStepBlendOverOpaquePixelsForAllChannels) {
  // Opaque destinations are the common case: all source and destination channels.
  Surface row(256, 1);
  // Every coverage byte equals k for one blit, so a single row tests one k against 256 destination
  // values.
  std::vector<std::uint8_t> coverage(256);
  // Alphas start at 128, so k × alpha passes 127 for every k ≥ 1 and every blit changes the row.
  for (std::uint32_t alpha : {128u, 160u, 220u, 255u}) {
    for (std::uint32_t k = 1; k < 256; ++k) {
      std::fill(coverage.begin(), coverage.end(), static_cast<std::uint8_t>(k));
      // Source values step by 3, which still reaches both 0 and 255.
      for (std::uint32_t sc = 0; sc < 256; sc += 3) {
        // The row is rewritten before each blit because the previous blit blended into it.
        for (std::uint32_t dc = 0; dc < 256; ++dc)
          row.set_pixel(dc, 0, rgba(static_cast<std::uint8_t>(dc), 0, 0, 255));
        const std::uint32_t colour = sc | (alpha << 24);
        blit_coverage(row, 256, 1, coverage, 0, 0, colour, kWhole);
        for (std::uint32_t dc = 0; dc < 256; ++dc) {
          ASSERT_EQ(row.pixel(dc, 0),
                    reference_blend(rgba(static_cast<std::uint8_t>(dc), 0, 0, 255), k, colour))
              << "k=" << k << " sc=" << sc << " dc=" << dc << " alpha=" << alpha;
        }
      }
    }
  }
}

TEST(BlitCoverage, ClipsToTheBoxAndTheSurface) {
  const std::vector<std::uint8_t> cov(9, 255);
  const std::uint32_t red = rgba(255, 0, 0, 255);
  // 3x3 at (-1, -1) on 4x4: only the 2x2 top-left corner is inside.
  Surface s(4, 4);
  // Coverage placed at (-1, -1) puts its rows and columns 1 and 2 on surface rows and columns 0
  // and 1; the negative parts are clipped away.
  blit_coverage(s, 3, 3, cov, -1, -1, red, kWhole);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(s.pixel(x, y), (x < 2 && y < 2) ? red : 0u) << x << "," << y;
    }
  }
  // A clip box of column 1 only.
  Surface t(4, 4);
  // The box is half-open: left 1 and right 2 admit only x = 1, over the full height.
  blit_coverage(t, 3, 3, cov, 0, 0, red, CoverageClip{1, 0, 2, 4});
  EXPECT_EQ(t.pixel(0, 0), 0u);
  EXPECT_EQ(t.pixel(1, 2), red);
  EXPECT_EQ(t.pixel(2, 0), 0u);
  // Far outside, and a coverage buffer that is too short, draw nothing.
  Surface u(4, 4);
  // x = 2^40 lies far outside any 32-bit coordinate, and the call must still draw nothing.
  blit_coverage(u, 3, 3, cov, 1LL << 40, 0, red, kWhole);
  // Eight bytes for a 3 × 3 glyph is one short, so nothing at all is drawn, not even the first
  // eight pixels.
  blit_coverage(u, 3, 3, std::span(cov).first(8), 0, 0, red, kWhole);
  // Comparing with a fresh 4 × 4 surface checks both calls at once.
  EXPECT_EQ(u, Surface(4, 4));
}

TEST(ClipBox, ClampsAndSaturates) {
  const Surface s(100, 50);
  struct Case {
    std::optional<Rect> clip;
    std::int64_t l, t, r, b;
  };
  // A Rect is x, y, width and height; the box is left, top, right and bottom, cut to the surface.
  // {10, 5, 20, 10} gives right 10 + 20 = 30 and bottom 5 + 10 = 15, and {-10, -10, 30, 30} keeps
  // right 20 but clamps left and top to 0. With x near the 32-bit maximum and width 0xFFFFFFFF,
  // the box comes out empty, with right equal to left and bottom equal to top.
  const std::vector<Case> cases = {
      {std::nullopt, 0, 0, 100, 50},
      {Rect{10, 5, 20, 10}, 10, 5, 30, 15},
      {Rect{-10, -10, 30, 30}, 0, 0, 20, 20},
      {Rect{90, 40, 100, 100}, 90, 40, 100, 50},
      {Rect{0x7FFFFFF0, 0, 0xFFFFFFFF, 10}, 0x7FFFFFF0, 0, 0x7FFFFFF0, 0},  // empty
  };
  for (const auto& c : cases) {
    const CoverageClip box = clip_box_for(c.clip, s);
    EXPECT_EQ(box.left, c.l);
    EXPECT_EQ(box.top, c.t);
    EXPECT_EQ(box.right, c.r);
    EXPECT_EQ(box.bottom, c.b);
  }
}

TEST(DrawLayout, PlacesTheFillOnThePixelGrid) {
  TextRenderer r = fixture_renderer();
  Surface s(30, 30);
  TextStyle style;
  style.size = 10;
  style.colour = {10, 200, 30, 255};
  const std::vector<TextSegment> segs = {{"A"}};
  // Drawing at (5, 5) offsets every glyph pixel by 5 in both directions from the layout's own
  // coordinates.
  const LayoutResult l = draw_layout(r, s, 5, 5, segs, style, std::nullopt);
  ASSERT_EQ(l.glyphs.size(), 1u);
  // Baseline 8.5 rounds to 9; the square spans columns 1..8 and rows 0..8 above it.
  const std::uint32_t fill = rgba(10, 200, 30, 255);
  for (std::uint32_t y = 0; y < 30; ++y) {
    for (std::uint32_t x = 0; x < 30; ++x) {
      // Columns run from 5 + 1 to 5 + 8, and rows from 5 + 9 − 8 = 6 up to but not including 5 + 9
      // = 14; every other pixel stays transparent.
      const bool inside = x >= 6 && x < 14 && y >= 6 && y < 14;
      ASSERT_EQ(s.pixel(x, y), inside ? fill : 0u) << x << "," << y;
    }
  }
}

TEST(DrawLayout, ShadowOutlineAndFill) {
  TextRenderer r = fixture_renderer();
  Surface s(30, 30);
  TextStyle style;
  style.size = 10;
  style.colour = {255, 255, 255, 255};
  style.shadow = 1;
  style.shadow_dx = 3;
  style.shadow_dy = 3;
  style.shadow_colour = {0, 0, 0, 160};
  style.outline = 1;
  style.outline_radius = 1;
  style.outline_colour = {0, 0, 255, 255};
  const std::vector<TextSegment> segs = {{"A"}};
  (void)draw_layout(r, s, 5, 5, segs, style, std::nullopt);
  const std::uint32_t white = rgba(255, 255, 255, 255);
  const std::uint32_t blue = rgba(0, 0, 255, 255);
  const std::uint32_t shadow = rgba(0, 0, 0, 160);
  // The fill square runs from (6, 6) to (13, 13), as in the previous test; it is drawn last and
  // stays white.
  EXPECT_EQ(s.pixel(6, 6), white);
  EXPECT_EQ(s.pixel(13, 13), white);
  // The outline disc of radius 1 takes all eight neighbours: a one-pixel ring.
  EXPECT_EQ(s.pixel(5, 5), blue);
  EXPECT_EQ(s.pixel(14, 14), blue);
  EXPECT_EQ(s.pixel(10, 5), blue);
  // Column 4 is two columns left of the fill, outside a radius-1 ring.
  EXPECT_EQ(s.pixel(4, 10), 0u);
  // The shadow (drawn first) shows beyond the outline.
  EXPECT_EQ(s.pixel(15, 15), shadow);
  // The shadow is the fill square moved by (3, 3), covering (9, 9) to (16, 16); it gets no ring of
  // its own, so (17, 17) stays empty.
  EXPECT_EQ(s.pixel(16, 16), shadow);
  EXPECT_EQ(s.pixel(17, 17), 0u);
  // (15, 9) is on the shadow's top row, outside the outline ring, and row 8 lies above the shadow.
  EXPECT_EQ(s.pixel(15, 9), shadow);
  EXPECT_EQ(s.pixel(15, 8), 0u);

  // Radius 2 reaches (2, 1) (4 + 1 <= 5) but not (2, 2).
  Surface t(30, 30);
  style.shadow = 0;
  style.outline_radius = 2;
  (void)draw_layout(r, t, 5, 5, segs, style, std::nullopt);
  // (4, 5) is two columns left of and one row above the fill corner (6, 6); (4, 4) is (2, 2) away,
  // and 8 > 5.
  EXPECT_EQ(t.pixel(4, 5), blue);
  EXPECT_EQ(t.pixel(4, 4), 0u);
  // Outline flag values other than 1 draw no outline.
  Surface u(30, 30);
  style.outline = 2;
  (void)draw_layout(r, u, 5, 5, segs, style, std::nullopt);
  EXPECT_EQ(u.pixel(5, 6), 0u);
}

// The coverage rule for one pixel, written out with plain divisions.
std::uint32_t rule_pixel(std::uint32_t dst, std::uint32_t k, std::uint32_t colour) {
  // This gives the same values as reference_blend with fewer branches: a is 0 exactly when k ×
  // alpha ≤ 127, and at a = 255, n is 0, oa is 255 and each channel (65025 × c + 32512) / 65025
  // comes out as c.
  const std::uint32_t a = (k * (colour >> 24) + 127) / 255;
  if (a == 0) return dst;
  const std::uint32_t n = (255 - a) * (dst >> 24);
  const std::uint32_t oa = a + (n + 127) / 255;
  // oa needs no cap, because a + round((255 − a) × da / 255) never passes 255.
  std::uint32_t out = oa << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t q =
        (255 * a * ((colour >> shift) & 0xFF) + n * ((dst >> shift) & 0xFF) + oa * 255 / 2) /
        (oa * 255);
    out |= std::min<std::uint32_t>(q, 255) << shift;
  }
  return out;
}

// A page of real glyphs (thin anti-aliased strokes) with shadow and outline,
// drawn onto a transparent layer, the translucent window fill and an opaque
// picture, against the rule applied pixel by pixel, stamp by stamp; whole,
// and through a clip whose edges cut glyphs.
TEST(DrawLayout, APageInTheInstalledCjkFontMatchesTheRuleExactly) {
  // The test is skipped, not failed, on machines without a CJK font, since its glyphs come from a
  // real font file.
  const auto font = fixtures::installed_cjk_font();
  if (!font) GTEST_SKIP() << "no CJK font installed";
  auto made = TextRenderer::from_file(*font);
  ASSERT_TRUE(made.ok());
  TextRenderer r = std::move(made).value();
  TextStyle style;
  style.size = 22;
  style.wrap_width = 300;
  style.outline = 1;
  style.shadow = 1;
  style.colour = {255, 250, 240, 255};
  const std::vector<TextSegment> segs = {
      {"「きょうはいい天気ですね。」あのひとはそういって、日本語のほんをよみました。"}};
  // The layout is computed once here and reused to rebuild the expected pixels for every case.
  const LayoutResult layout = layout_segments(r, segs, style);
  std::vector<std::pair<std::uint32_t, std::optional<Rect>>> cases;
  // The backgrounds are transparent, translucent, almost transparent (alpha 1) and opaque, and
  // each is drawn both whole and through a clip.
  for (const std::uint32_t background :
       {0u, rgba(16, 24, 64, 176), rgba(200, 10, 90, 1), rgba(40, 70, 110, 255)}) {
    for (const std::optional<Rect>& clip :
         {std::optional<Rect>{}, std::optional(Rect{37, 21, 201, 97})}) {
      cases.emplace_back(background, clip);
    }
  }
  for (const auto& [background, clip] : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "background " << background << std::dec
                                      << " clip at " << (clip ? clip->x : -1));
    Surface drawn = filled(340, 150, background);
    // This copy is taken before drawing; the stamps below rebuild the expected result on it.
    Surface expected = drawn;
    (void)draw_layout(r, drawn, 6, 4, segs, style, clip);
    // This is the same box draw_layout derives from the clip, so the stamps skip exactly the
    // pixels the drawing skips.
    const CoverageClip box = clip_box_for(clip, drawn);
    const auto stamp = [&](const CachedGlyph& g, std::int64_t x, std::int64_t y,
                           std::uint32_t colour) {
      for (std::uint32_t row = 0; row < g.metrics.height; ++row) {
        for (std::uint32_t col = 0; col < g.metrics.width; ++col) {
          const std::int64_t px = x + col;
          const std::int64_t py = y + row;
          // Half-open box test: pixels outside the box keep the background.
          if (px < box.left || py < box.top || px >= box.right || py >= box.bottom) continue;
          const auto ux = static_cast<std::uint32_t>(px);
          const auto uy = static_cast<std::uint32_t>(py);
          const std::uint8_t k = g.coverage[row * g.metrics.width + col];
          // Zero coverage leaves the pixel as it is, matching rule_pixel's a = 0 case.
          if (k != 0) expected.set_pixel(ux, uy, rule_pixel(expected.pixel(ux, uy), k, colour));
        }
      }
    };
    // Each glyph gets its shadow, eight outline stamps and fill before the next glyph starts, so a
    // later glyph's shadow and outline lie over earlier fills.
    for (const GlyphPlacement& p : layout.glyphs) {
      // The glyph is fetched at the quantised size from the renderer's own cache, the same bitmap
      // draw_layout stamps.
      const CachedGlyph& g = r.glyph(p.code_point, glyph_size_tenths(p.size));
      // The left edge is the draw origin 6, plus the pen position rounded to a whole pixel, plus
      // the bitmap's xmin.
      const std::int64_t x = 6 + static_cast<std::int64_t>(std::round(p.x)) + g.metrics.xmin;
      const std::int64_t y =
          4 + static_cast<std::int64_t>(std::round(p.baseline)) - g.metrics.ymin - g.metrics.height;
      // The style leaves the shadow offset and decoration colours at their defaults, and the
      // stamps spell them out: the shadow sits at (+2, +2) in black at alpha 160.
      stamp(g, x + 2, y + 2, rgba(0, 0, 0, 160));
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
          // The outline is the glyph stamped at all eight neighbouring offsets in black at alpha
          // 220, which is the radius-1 ring.
          if (dx != 0 || dy != 0) stamp(g, x + dx, y + dy, rgba(0, 0, 0, 220));
        }
      }
      // The fill is stamped last, in the style's colour.
      stamp(g, x, y, rgba(255, 250, 240, 255));
    }
    // Whole surfaces are compared, so every pixel, inside or outside the clip, must match.
    ASSERT_EQ(drawn, expected);
  }
}

TEST(DrawLayout, LaterGlyphsDecorationsCoverEarlierFills) {
  TextRenderer r = fixture_renderer();
  Surface s(40, 20);
  TextStyle style;
  style.size = 10;
  style.letter_spacing = -2;  // B's square starts right after A's last column
  style.outline = 1;
  style.outline_colour = {0, 0, 255, 255};
  const std::vector<TextSegment> segs = {{"AB"}};
  (void)draw_layout(r, s, 0, 0, segs, style, std::nullopt);
  // A covers columns 1..8, B columns 9..16; B's outline overwrites A's column 8.
  EXPECT_EQ(s.pixel(8, 4), rgba(0, 0, 255, 255));
  // Column 7 is two columns from B's square, beyond B's radius-1 ring, so A's default white fill
  // survives there.
  EXPECT_EQ(s.pixel(7, 4), rgba(255, 255, 255, 255));
}

TEST(DrawLayout, ClipLimitsDrawingButNotTheLayout) {
  TextRenderer r = fixture_renderer();
  TextStyle style;
  style.size = 10;
  const std::vector<TextSegment> segs = {{"AB"}};
  // The three clips lie off the surface, have zero width, or sit wholly above and left of the
  // surface; each leaves nothing to draw.
  for (const Rect& clip : {Rect{100, 100, 10, 10}, Rect{0, 0, 0, 5}, Rect{-20, -20, 10, 10}}) {
    Surface s(30, 30);
    const LayoutResult l = draw_layout(r, s, 0, 0, segs, style, clip);
    // The layout still places both glyphs; only the drawing is clipped.
    EXPECT_EQ(l.glyphs.size(), 2u);
    EXPECT_EQ(s, Surface(30, 30));
    EXPECT_EQ(r.glyph_cache_size(), 0u);  // nothing drawn, nothing rasterised
  }
  // The clip Rect{0, 0, 5, 30} covers columns 0 to 4, so A's square, which starts at column 1, is
  // cut after its fourth column.
  Surface s(30, 30);
  (void)draw_layout(r, s, 0, 0, segs, style, Rect{0, 0, 5, 30});
  EXPECT_EQ(s.pixel(4, 4), rgba(255, 255, 255, 255));
  EXPECT_EQ(s.pixel(5, 4), 0u);
}

TEST(DrawLayout, GlyphsAreCachedByTenthsOfAPixel) {
  TextRenderer r = fixture_renderer();
  Surface s(60, 30);
  TextStyle style;
  // Sizes 12.34 and 12.31 both quantise to 123 tenths, so the second A reuses the first A's cache
  // entry.
  const std::vector<TextSegment> segs = {{"A", std::nullopt, 12.34f}, {"A", std::nullopt, 12.31f}};
  (void)draw_layout(r, s, 0, 0, segs, style, std::nullopt);
  EXPECT_EQ(r.glyph_cache_size(), 1u);
  EXPECT_TRUE(r.glyph_cached({U'A', 123}));
}

TEST(DrawLayout, AGlyphSpanningTheCoordinateRangeDrawsNothing) {
  testing::OversizedGlyphFonts fonts;
  TextStyle style;
  style.shadow = 1;
  style.outline = 1;
  const std::vector<TextSegment> segs = {{"AЖC"}};
  const auto draw = [&](const std::filesystem::path& custom) {
    TextRenderer r = fixture_renderer();
    EXPECT_TRUE(r.set_custom_font(custom).ok());
    Surface s(70, 30);
    (void)draw_layout(r, s, 2, 2, segs, style, std::nullopt);
    // A and C at 16 px with their quads, and nothing for Ж.
    EXPECT_LT(r.glyph_cache_bytes(), std::size_t{8} << 10);
    // The default style size of 16 is keyed as 160 tenths; Ж keeps only its advance and has a
    // zero-sized bitmap.
    EXPECT_EQ(r.glyph(U'Ж', 160).metrics, (GlyphMetrics{0, 0, 0, 0, 16.0f, 0}));
    return s;
  };
  // The oversized font must draw exactly what the blank one does, and A and C must still appear.
  const Surface oversized = draw(fonts.oversized);
  EXPECT_EQ(oversized, draw(fonts.blank));
  EXPECT_NE(oversized, Surface(70, 30));
}

TEST(DrawLayout, FarOffsetsDoNotOverflow) {
  TextRenderer r = fixture_renderer();
  Surface s(10, 10);
  TextStyle style;
  style.size = 10;
  style.shadow = 1;
  // Shadow offsets of 0x7FFFFFFF added to a pen at 0x7FFFFFFF do not fit in 32 bits, yet the
  // positions must still come out off the surface.
  style.shadow_dx = 0x7FFFFFFF;
  style.shadow_dy = 0x7FFFFFFF;
  const std::vector<TextSegment> segs = {{"A"}};
  (void)draw_layout(r, s, 0x7FFFFFFF, 0x7FFFFFFF, segs, style, std::nullopt);
  (void)draw_layout(r, s, -0x7FFFFFFF - 1, 0, segs, style, std::nullopt);
  // Neither call, at the largest or at the most negative 32-bit position, may touch the surface.
  EXPECT_EQ(s, Surface(10, 10));
}

TEST(ExportGlyphBoxes, OneBoxPerBaseGlyphAndALineFeedBetweenLines) {
  TextRenderer r = fixture_renderer();
  TextStyle style;
  style.size = 10;
  style.ruby_scale = 0.5f;
  style.ruby_gap = 0.0f;
  // The second segment carries the ruby "x", which is not exported: only base glyphs get boxes and
  // text.
  const std::vector<TextSegment> segs = {{"a日\n"}, {"b", std::string("x")}};
  const LayoutResult l = layout_segments(r, segs, style);
  std::string text;
  std::vector<TextLayoutBox> boxes;
  ASSERT_TRUE(export_glyph_boxes(r, l, 100, 50, text, boxes));
  // Byte ranges index this string: a is 0..1, 日 takes the three UTF-8 bytes 1..4, the line feed
  // sits at 4, and b is 5..6.
  EXPECT_EQ(text, "a日\nb");
  // Ruby allowance 5: baselines 13.5 and 28.5; y = baseline + 50 - 8.5.
  const std::vector<TextLayoutBox> expected = {
      {0, 1, 100, 55, 10, 11.5f},
      {1, 4, 110, 55, 10, 11.5f},
      {5, 6, 100, 70, 10, 11.5f},
  };
  // Each x is the glyph's pen x plus the origin 100; the width is one em, 10, and the height 11.5
  // is 1.15 em.
  ASSERT_EQ(boxes.size(), expected.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].byte_start, expected[i].byte_start);
    EXPECT_EQ(boxes[i].byte_end, expected[i].byte_end);
    EXPECT_FLOAT_EQ(boxes[i].x, expected[i].x);
    EXPECT_FLOAT_EQ(boxes[i].y, expected[i].y);
    EXPECT_FLOAT_EQ(boxes[i].width, expected[i].width);
    EXPECT_FLOAT_EQ(boxes[i].height, expected[i].height);
  }

  // Appending to existing text: no line feed before this call's first glyph,
  // and tiny sizes still give boxes of at least 1 x 1.
  std::string more = "x";
  std::vector<TextLayoutBox> more_boxes;
  // Size 0.5 is raised to 1, which gives a 1 × 1.15 box.
  const std::vector<TextSegment> tiny = {{"c", std::nullopt, 0.5f}};
  ASSERT_TRUE(export_glyph_boxes(r, layout_segments(r, tiny, style), 0, 0, more, more_boxes));
  EXPECT_EQ(more, "xc");
  // byte_start counts from the start of the whole string, after the existing "x".
  EXPECT_EQ(more_boxes[0].byte_start, 1u);
  EXPECT_FLOAT_EQ(more_boxes[0].width, 1.0f);
  EXPECT_FLOAT_EQ(more_boxes[0].height, 1.15f);

  std::string none;
  // An empty layout returns false and leaves the text untouched.
  EXPECT_FALSE(export_glyph_boxes(r, LayoutResult{}, 0, 0, none, boxes));
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace quorel
