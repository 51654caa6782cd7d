/*
 * Tests the render layer's errors, pixel arithmetic, rectangle clipping, surfaces and drawing
 * calls by comparing their results with exact expected values. Small pictures come from the
 * fixtures: coordinate_surface, whose pixels store their own position in their colour bytes,
 * solid_surface and noise_surface. Drawing results are turned into comparable values by mask_of,
 * which gives one string of '#' and '.' per row, and by drawn_columns, which lists the source
 * column behind each pixel. Many blend and blit tests use blend_pixel as the reference for what
 * every other drawing path must produce.
 */
#include "render/surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/render/pictures.h"
#include "render/int_limits.h"
#include "render/pixel_math.h"

namespace quorel {
namespace {

using fixtures::coordinate_surface;
using fixtures::solid_surface;

using test_support::kMax;
using test_support::kMin;

// '#' where the pixel differs from `background`, '.' elsewhere, one string per row.
std::vector<std::string> mask_of(const Surface& s, std::uint32_t background) {
  // The whole packed 32-bit value is compared, so a pixel that differs from the background only in
  // alpha still counts as drawn.
  std::vector<std::string> rows;
  for (std::uint32_t y = 0; y < s.height; ++y) {
    std::string row;
    for (std::uint32_t x = 0; x < s.width; ++x) row += s.pixel(x, y) == background ? '.' : '#';
    rows.push_back(row);
  }
  return rows;
}

// Each factory only adds a fixed prefix to its detail text. The format case shows that the prefix
// is added even when the detail already starts with similar words.
TEST(RenderError, MessagesCarryTheirFixedTexts) {
  struct Case {
    RenderError error;
    const char* text;
  };
  const Case cases[] = {
      {RenderError::io("disk gone"), "I/O error: disk gone"},
      {RenderError::format("invalid format: x"), "format error: invalid format: x"},
      {RenderError::invalid_surface("bad"), "invalid surface dimensions or buffer size: bad"},
      {RenderError::font_load("no face"), "font load error: no face"},
      {RenderError::png_encode("zlib"), "PNG encode error: zlib"},
      {RenderError::render("missing source CDIB layer 3"),
       "render error: missing source CDIB layer 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

TEST(PixelMath, FloatConversionsSaturateAndTreatNanAsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in;
    std::int32_t out;
  };
  // The cases cover truncation toward zero (-1.75 gives -1), saturation at both ends for finite
  // and infinite input, and NaN giving 0. 2147483520 is 2^31 - 128, the largest float below 2^31,
  // so it must come through exactly and not saturate.
  const Case cases[] = {{0.0f, 0},   {-1.75f, -1}, {3e9f, kMax}, {-3e9f, kMin},
                        {inf, kMax}, {-inf, kMin}, {nan, 0},     {2147483520.0f, 2147483520}};
  for (const auto& c : cases) EXPECT_EQ(pixel::float_to_i32(c.in), c.out) << c.in;
  EXPECT_EQ(pixel::float_to_i64(nan), 0);
  EXPECT_EQ(pixel::float_to_i64(inf), std::numeric_limits<std::int64_t>::max());
}

TEST(PixelMath, RoundsHalfAwayFromZeroIntoAByte) {
  struct Case {
    float in;
    std::uint8_t out;
  };
  // 0.5, 1.5 and 2.5 all round up, which rules out round-half-to-even. Anything at or below zero,
  // including -0.5, comes out as 0, and anything above 255 comes out as 255.
  const Case cases[] = {{0.5f, 1},  {1.5f, 2},     {2.5f, 3},
                        {2.49f, 2}, {254.5f, 255}, {300.0f, 255},
                        {-0.5f, 0}, {-20.0f, 0},   {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(pixel::round_to_byte(c.in), c.out) << c.in;
  // For negative input, rounding half away from zero goes down, so -2.5 gives -3.
  EXPECT_EQ(pixel::round_half_away(-2.5f), -3.0f);
}

TEST(Rect, ClipsWithSaturatingSignedEdges) {
  struct Case {
    Rect rect;
    ClipBox box;
  };
  // The canvas is 40 x 30. Widths are unsigned but are added as signed 32-bit values, so
  // 0x80000000 acts as kMin and 0xFFFFFFFF acts as -1. The end edges saturate before they are
  // clamped to the canvas, while a start edge past the canvas is kept as it is. For example, kMax
  // - 1 plus 10 saturates to kMax and is clamped to 40, which gives a start beyond the end.
  const Case cases[] = {
      {{-10, 0, 20, 5}, {0, 0, 10, 5}},
      {{5, 1, 0x7FFFFFFFu, 2}, {5, 1, 40, 3}},  // the sum saturates: up to the edge
      {{kMax - 1, 0, 10, 5}, {kMax - 1, 0, 40, 5}},
      {{0, 0, 0x80000000u, 5}, {0, 0, kMin, 5}},  // a width of 2^31 is negative
      {{-5, -5, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0, 0, -6, -6}},
      {{kMin, kMin, 0xFFFFFFFFu, 1}, {0, 0, kMin, kMin + 1}},
      {{3, 4, 2, 2}, {3, 4, 5, 6}},
  };
  // The start of the rect is streamed so that a failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(clip_rect(c.rect, 40, 30), c.box) << c.rect.x;
  // A box whose end lies at or before its start is empty, as in the negative-width cases above.
  EXPECT_TRUE(clip_rect({0, 0, 0x80000000u, 5}, 40, 30).empty());
  EXPECT_TRUE(clip_rect({-5, -5, 0xFFFFFFFFu, 0xFFFFFFFFu}, 40, 30).empty());
  // A rect that starts exactly at the right edge (x = 40) covers no column.
  EXPECT_TRUE(clip_rect({40, 0, 5, 5}, 40, 30).empty());
  // 5 + 0x7FFFFFFF saturates and is clamped to 40, so the width is 40 - 5.
  EXPECT_EQ(clip_rect({5, 1, 0x7FFFFFFFu, 2}, 40, 30).width(), 35u);
}

TEST(Surface, NewIsTransparentWithZeroOrigin) {
  // Four bytes per pixel, so 3 x 2 needs 24 zero bytes.
  const Surface s(3, 2);
  EXPECT_EQ(s.pixels, std::vector<std::uint8_t>(24, 0));
  EXPECT_EQ(s.origin_x, 0);
  EXPECT_EQ(s.origin_y, 0);
  // A zero width or height gives an empty buffer, not an error.
  EXPECT_TRUE(Surface(0, 7).pixels.empty());
  EXPECT_TRUE(Surface(7, 0).pixels.empty());
}

TEST(Surface, FromRgbaChecksTheByteCount) {
  // 2 x 2 RGBA needs 16 bytes, and only 15 are given.
  auto bad = Surface::from_rgba(2, 2, PixelBytes(15, 0));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, RenderError::Kind::InvalidSurface);
  EXPECT_EQ(bad.error().message(),
            "invalid surface dimensions or buffer size: expected 16 bytes for 2x2 RGBA, got 15");

  // 0xFFFFFFFF squared times 4 does not fit, so the overflow is reported before the byte count of
  // the empty buffer is checked.
  auto huge = Surface::from_rgba(0xFFFFFFFFu, 0xFFFFFFFFu, {});
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), RenderError::invalid_surface("surface byte size overflow"));

  auto good = Surface::from_rgba(1, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(good);
  // With width 1, row 1 starts at byte 4. Bytes 5, 6, 7, 8 read back as 0x08070605, so pixel()
  // puts the first byte (red) in the low byte and alpha in the high byte.
  EXPECT_EQ(good->pixel(0, 1), 0x08070605u);

  auto sliced = Surface::from_slice(2, 1, std::vector<std::uint8_t>(7));
  ASSERT_FALSE(sliced);
  // detail holds only the variable text, without the kind's prefix.
  EXPECT_EQ(sliced.error().detail, "expected 8 bytes for 2x1 RGBA, got 7");
}

TEST(Surface, TryCloneCopiesPixelsAndOrigin) {
  Surface s = coordinate_surface(4, 3, 200);
  // A non-zero origin shows that the copy keeps the origin and that equality compares it too.
  s.origin_x = -7;
  s.origin_y = 12;
  auto copy = s.try_clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, s);
}

// A want of 0 marks a case whose result is computed inside the test loop instead of written out.
struct BlendCase {
  const char* name;
  BlendMode mode;
  std::uint32_t dst;
  std::uint32_t src;
  std::uint32_t want;
};

TEST(BlendPixel, ModesGiveExactResults) {
  // Normal over an opaque red: oa = 128 + (127 * 255 + 127) / 255 = 255. Red is (255 * 255 * 127 +
  // 32512) / 65025 = 127 and blue is (255 * 128 * 255 + 32512) / 65025 = 128. Multiply is blended
  // by the source alpha: red 200 * 100 / 255 ≈ 78, then 200 + (78 - 200) * 128 / 255 ≈ 139.
  const BlendCase cases[] = {
      {"normal red under half blue", BlendMode::Normal, rgba(255, 0, 0, 255), rgba(0, 0, 255, 128),
       rgba(127, 0, 128, 255)},
      {"normal onto transparent", BlendMode::Normal, rgba(9, 9, 9, 0), rgba(10, 20, 30, 128),
       rgba(10, 20, 30, 128)},
      {"normal opaque source", BlendMode::Normal, rgba(1, 2, 3, 4), rgba(5, 6, 7, 255),
       rgba(5, 6, 7, 255)},
      {"normal translucent both", BlendMode::Normal, rgba(200, 100, 0, 100), rgba(0, 50, 250, 60),
       0},  // filled in below from the integer formula
      {"copy keeps a transparent source", BlendMode::Copy, rgba(1, 2, 3, 255), rgba(9, 8, 7, 0),
       rgba(9, 8, 7, 0)},
      {"add", BlendMode::Add, rgba(10, 20, 30, 40), rgba(100, 100, 100, 128),
       rgba(60, 70, 80, 128)},
      {"add white saturates", BlendMode::Add, rgba(10, 200, 30, 40), rgba(255, 255, 255, 255),
       rgba(255, 255, 255, 255)},
      {"subtract", BlendMode::Subtract, rgba(100, 20, 30, 40), rgba(100, 100, 100, 128),
       rgba(50, 0, 0, 40)},
      {"subtract white clears colour", BlendMode::Subtract, rgba(100, 20, 30, 40),
       rgba(255, 255, 255, 255), rgba(0, 0, 0, 40)},
      {"multiply", BlendMode::Multiply, rgba(200, 100, 50, 255), rgba(100, 255, 0, 128),
       rgba(139, 100, 25, 255)},
      {"screen", BlendMode::Screen, rgba(100, 0, 255, 255), rgba(200, 0, 0, 255),
       rgba(222, 0, 255, 255)},
      {"darken", BlendMode::Darken, rgba(100, 200, 50, 100), rgba(150, 100, 50, 255),
       rgba(100, 100, 50, 255)},
      {"lighten", BlendMode::Lighten, rgba(100, 200, 50, 100), rgba(150, 100, 50, 255),
       rgba(150, 200, 50, 255)},
      {"lighten half", BlendMode::Lighten, rgba(0, 0, 0, 10), rgba(255, 0, 0, 128),
       rgba(128, 0, 0, 128)},
      {"luminance white keeps alpha", BlendMode::LuminanceMask, rgba(1, 2, 3, 200),
       rgba(255, 255, 255, 255), rgba(1, 2, 3, 200)},
      {"luminance grey halves", BlendMode::LuminanceMask, rgba(1, 2, 3, 255),
       rgba(128, 128, 128, 255), rgba(1, 2, 3, 128)},
      {"luminance black clears", BlendMode::LuminanceMask, rgba(1, 2, 3, 200), rgba(0, 0, 0, 255),
       rgba(1, 2, 3, 0)},
      {"luminance transparent clears", BlendMode::LuminanceMask, rgba(1, 2, 3, 200),
       rgba(255, 255, 255, 0), rgba(1, 2, 3, 0)},
  };
  // The loop takes each case by value so that want can be filled in for the sentinel case without
  // touching the const array.
  for (auto c : cases) {
    if (c.want == 0) {
      // oa = 60 + (100 * 195 + 127) / 255 = 136
      // oc = (sc * 60 * 255 + dc * 100 * 195 + 136 * 255 / 2) / (136 * 255)
      const std::uint32_t oa = 60 + (100 * 195 + 127) / 255;
      // Each source colour is weighted by sa * 255 and each destination colour by da * (255 - sa).
      // The total is divided by oa * 255, and half the divisor is added first so the result is
      // rounded.
      auto oc = [&](std::uint32_t s, std::uint32_t d) {
        return (s * 60 * 255 + d * 100 * 195 + oa * 255 / 2) / (oa * 255);
      };
      c.want = rgba(static_cast<std::uint8_t>(oc(0, 200)), static_cast<std::uint8_t>(oc(50, 100)),
                    static_cast<std::uint8_t>(oc(250, 0)), static_cast<std::uint8_t>(oa));
      EXPECT_EQ(oa, 136u);
    }
    EXPECT_EQ(blend_pixel(c.dst, c.src, c.mode), c.want) << c.name;
  }
}

TEST(BlendPixel, TransparentSourceLeavesDestinationForMixingModes) {
  const std::uint32_t dst = rgba(11, 22, 33, 44);
  // Copy and LuminanceMask are left out: the cases above show that Copy writes a transparent
  // source and that LuminanceMask clears the destination alpha.
  for (BlendMode m : {BlendMode::Normal, BlendMode::Add, BlendMode::Subtract, BlendMode::Multiply,
                      BlendMode::Screen, BlendMode::Darken, BlendMode::Lighten}) {
    EXPECT_EQ(blend_pixel(dst, rgba(200, 100, 50, 0), m), dst) << static_cast<int>(m);
  }
}

// The "over" blend divides by a multiply and shift; check it against plain
// division for every pair of alphas over a spread of colour values.
TEST(BlendPixel, NormalMatchesIntegerOverFormulaForAllAlphas) {
  // sa skips 0 and 255, the two values that the exact cases already cover. The colour values
  // include both ends, the middle and values next to them, so rounding errors at the edges would
  // show.
  const std::uint32_t values[] = {0, 1, 2, 63, 127, 128, 200, 254, 255};
  for (std::uint32_t sa = 1; sa < 255; ++sa) {
    for (std::uint32_t da = 0; da < 256; ++da) {
      // The output alpha is the source alpha plus the destination alpha scaled by (255 - sa),
      // rounded to nearest.
      const std::uint32_t oa = sa + ((255 - sa) * da + 127) / 255;
      for (std::uint32_t sc : values) {
        for (std::uint32_t dc : values) {
          std::uint32_t oc = (sc * sa * 255 + dc * da * (255 - sa) + (oa * 255) / 2) / (oa * 255);
          // The clamp keeps the reference inside a byte, the same range the packed result can
          // hold.
          oc = std::min(oc, 255u);
          // Only the red channel and alpha are filled in, so red is compared through the low byte
          // and alpha through the high byte.
          const std::uint32_t got =
              blend_pixel(rgba(static_cast<std::uint8_t>(dc), 0, 0, static_cast<std::uint8_t>(da)),
                          rgba(static_cast<std::uint8_t>(sc), 0, 0, static_cast<std::uint8_t>(sa)),
                          BlendMode::Normal);
          // ASSERT stops at the first mismatch. Otherwise about 254 * 256 * 81 ≈ 5.3 million
          // checks could each report a failure.
          ASSERT_EQ(got & 0xFF, oc) << "sa=" << sa << " da=" << da << " sc=" << sc << " dc=" << dc;
          ASSERT_EQ(got >> 24, std::min(oa, 255u));
        }
      }
    }
  }
}

TEST(FillRect, ClipsAtEdgesAndWithHugeWidths) {
  const std::uint32_t red = rgba(255, 0, 0, 255);
  struct Case {
    Rect rect;
    std::vector<std::string> want;
  };
  // The canvas is 6 x 2. x = -10 with width 12 leaves columns 0 and 1. A width of 0x7FFFFFFF
  // saturates and runs to the right edge. A start at kMax is past the canvas. Widths of 2^31 or
  // all ones are negative, so nothing is drawn. y = -1 with height 3 covers both rows.
  const Case cases[] = {
      {{-10, 0, 12, 1}, {"##....", "......"}},
      {{3, 1, 0x7FFFFFFFu, 1}, {"......", "...###"}},
      {{kMax, 0, 10, 2}, {"......", "......"}},
      {{0, 0, 0x80000000u, 2}, {"......", "......"}},
      {{kMin, kMin, 0xFFFFFFFFu, 0xFFFFFFFFu}, {"......", "......"}},
      {{4, -1, 1, 3}, {"....#.", "....#."}},
  };
  for (const auto& c : cases) {
    // A fresh transparent surface for each case makes mask_of(s, 0) show only this case's fill.
    Surface s(6, 2);
    fill_rect(s, c.rect, red, BlendMode::Normal);
    EXPECT_EQ(mask_of(s, 0), c.want);
  }
}

TEST(FillRect, BlendsEachPixelByTheMode) {
  Surface s = solid_surface(2, 1, rgba(255, 0, 0, 255));
  // Only pixel (0, 0) is covered, and it is blended as in the Normal case above. Pixel (1, 0) must
  // stay pure red.
  fill_rect(s, {0, 0, 1, 1}, rgba(0, 0, 255, 128), BlendMode::Normal);
  EXPECT_EQ(s.pixel(0, 0), rgba(127, 0, 128, 255));
  EXPECT_EQ(s.pixel(1, 0), rgba(255, 0, 0, 255));
  // Copy writes even a fully transparent colour, so the red pixel becomes 0.
  fill_rect(s, {0, 0, 2, 1}, rgba(0, 0, 0, 0), BlendMode::Copy);
  EXPECT_EQ(s.pixel(1, 0), 0u);
  Surface m = solid_surface(1, 1, rgba(10, 20, 30, 200));
  // A colour of 0 as a luminance mask clears the alpha but keeps the colour bytes.
  fill_rect(m, {0, 0, 1, 1}, 0, BlendMode::LuminanceMask);
  EXPECT_EQ(m.pixel(0, 0), rgba(10, 20, 30, 0));
}

TEST(DrawRectOutline, DrawsBandsWithCornersOnce) {
  struct Case {
    Rect rect;
    std::int32_t t;
    std::vector<std::string> want;
  };
  // When the thickness reaches or passes half the side, the bands cover the whole rect, as with 3
  // on a 4 x 4. A thickness of 0 or below draws nothing. The rect at -2, -2 spans -2..2, so only
  // its right column 2 and bottom row 2 are on the canvas.
  const Case cases[] = {
      {{1, 1, 4, 4}, 3, {"......", ".####.", ".####.", ".####.", ".####.", "......"}},
      {{0, 0, 5, 5}, 1, {"#####.", "#...#.", "#...#.", "#...#.", "#####.", "......"}},
      {{0, 0, 6, 6}, 2, {"######", "######", "##..##", "##..##", "######", "######"}},
      {{1, 0, 3, 6}, 0, {"......", "......", "......", "......", "......", "......"}},
      {{1, 0, 3, 6}, -2, {"......", "......", "......", "......", "......", "......"}},
      {{-2, -2, 5, 5}, 1, {"..#...", "..#...", "###...", "......", "......", "......"}},
  };
  for (const auto& c : cases) {
    Surface s(6, 6);
    draw_rect_outline(s, c.rect, c.t, rgba(1, 1, 1, 255), BlendMode::Copy);
    EXPECT_EQ(mask_of(s, 0), c.want) << c.rect.x << "," << c.rect.width << " t=" << c.t;
  }
  // A translucent outline on a 4 x 4 with thickness 3: no pixel is drawn twice.
  Surface s(4, 4);
  // Each pixel is drawn once at alpha 128 onto transparent. A pixel drawn twice would reach 128 +
  // (127 * 128 + 127) / 255 = 192.
  draw_rect_outline(s, {0, 0, 4, 4}, 3, rgba(0, 0, 0, 128), BlendMode::Normal);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(s.pixel(x, y) >> 24, 128u) << x << "," << y;
  }
  // Edges far out saturate instead of wrapping.
  Surface far(4, 4);
  // kMax - 2 plus a width of 0xFFFFFFF0 (-16 when signed) would wrap if it were not saturated.
  draw_rect_outline(far, {kMax - 2, kMax - 2, 0xFFFFFFF0u, 0xFFFFFFF0u}, 5, 0xFFFFFFFFu,
                    BlendMode::Copy);
  EXPECT_EQ(mask_of(far, 0), std::vector<std::string>(4, "...."));
}

// Source column of each drawn pixel, read back from a coordinate picture.
std::vector<int> drawn_columns(const Surface& s, std::uint32_t row) {
  // The red byte of a coordinate picture holds the source column. A transparent pixel gives -1,
  // meaning not drawn.
  std::vector<int> cols;
  for (std::uint32_t x = 0; x < s.width; ++x) {
    const std::uint32_t p = s.pixel(x, row);
    cols.push_back(p >> 24 ? static_cast<int>(p & 0xFF) : -1);
  }
  return cols;
}

TEST(BlitScaled, ScalesMirrorsAndClips) {
  // The source is 4 x 2 and each destination is 6 x 2, so only row 0 is checked.
  const Surface src = coordinate_surface(4, 2, 255);
  struct Case {
    const char* name;
    BlitParams p;
    std::vector<int> row0;
  };
  auto params = [](float sx, bool flip) {
    BlitParams p;
    p.scale_x = sx;
    p.flip_x = flip;
    return p;
  };
  BlitParams shifted = params(1, false);
  shifted.dst_x = 3;
  BlitParams clipped = params(2, false);
  clipped.clip = Rect{1, 0, 3, 1};
  BlitParams part = params(1, false);
  part.src_rect = Rect{-1, 0, 3, 2};
  BlitParams tiny = params(0.1f, false);
  tiny.scale_y = 0.1f;
  // At scale 1.5 the 4 columns become 6: 0, 0, 1, 2, 2, 3. A negative scale mirrors, and a
  // negative scale combined with flip_x cancels out. With scale 2 and a clip of columns 1..3,
  // destination columns 1, 2, 3 show source 0, 1, 1. A source rect starting at -1 is cut to
  // columns 0 and 1 of the source, which are drawn from dst_x 0.
  const Case cases[] = {
      {"identity", params(1, false), {0, 1, 2, 3, -1, -1}},
      {"mirrored by scale", params(-1, false), {3, 2, 1, 0, -1, -1}},
      {"scale and flip cancel", params(-1, true), {0, 1, 2, 3, -1, -1}},
      {"flip only", params(1, true), {3, 2, 1, 0, -1, -1}},
      {"doubled", params(1.5f, false), {0, 0, 1, 2, 2, 3}},
      {"shifted off the edge", shifted, {-1, -1, -1, 0, 1, 2}},
      {"clipped", clipped, {-1, 0, 1, 1, -1, -1}},
      {"source rect clipped to the source", part, {0, 1, -1, -1, -1, -1}},
      {"vanishing scale", params(1e-7f, false), {-1, -1, -1, -1, -1, -1}},
      {"tiny scale draws one pixel", tiny, {0, -1, -1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    // A fresh destination per case keeps earlier cases out of the result.
    Surface dst(6, 2);
    blit_scaled(dst, src, c.p);
    EXPECT_EQ(drawn_columns(dst, 0), c.row0) << c.name;
  }
}

TEST(BlitScaled, TinyScaleTakesTheTopLeftPixel) {
  const Surface src = coordinate_surface(3, 3, 255);
  Surface dst(4, 4);
  BlitParams p;
  p.scale_x = 0.1f;
  p.scale_y = 0.1f;
  p.dst_x = 1;
  p.dst_y = 2;
  blit_scaled(dst, src, p);
  // At scale 0.1 a 3 x 3 source covers less than one pixel, yet exactly one pixel is drawn at
  // dst_x, dst_y.
  EXPECT_EQ(mask_of(dst, 0), (std::vector<std::string>{"....", "....", ".#..", "...."}));
  EXPECT_EQ(dst.pixel(1, 2), src.pixel(0, 0));
}

TEST(BlitScaled, VerticalMirrorAndScaleUseTheRowRule) {
  const Surface src = coordinate_surface(1, 3, 255);
  Surface dst(1, 6);
  BlitParams p;
  p.scale_y = -2.0f;
  blit_scaled(dst, src, p);
  std::vector<int> rows;
  for (std::uint32_t y = 0; y < 6; ++y)
    rows.push_back(static_cast<int>((dst.pixel(0, y) >> 8) & 0xFF));
  // Scale -2 doubles the 3 rows to 6 and mirrors them: 2, 2, 1, 1, 0, 0.
  EXPECT_EQ(rows, (std::vector<int>{2, 2, 1, 1, 0, 0}));
}

TEST(BlitScaled, TintAndOpacityScaleTheSourceBeforeBlending) {
  const Surface src = solid_surface(1, 1, rgba(200, 100, 50, 255));
  Surface dst(1, 1);
  BlitParams p;
  // The tint is applied per channel: G 100 * 255 / 255 stays 100, B 50 * 0 becomes 0, and the
  // alpha stays 255 before opacity is applied.
  p.tint = std::array<std::uint8_t, 4>{128, 255, 0, 255};
  p.opacity = 128;
  p.blend = BlendMode::Copy;
  blit_scaled(dst, src, p);
  // R: (200*128+127)/255 = 100; alpha: 255 then (255*128+127)/255 = 128.
  EXPECT_EQ(dst.pixel(0, 0), rgba(100, 100, 0, 128));

  Surface untouched = solid_surface(1, 1, rgba(1, 2, 3, 4));
  // At opacity 0 nothing is written, even under Copy, which would otherwise overwrite the pixel.
  p.opacity = 0;
  blit_scaled(untouched, src, p);
  EXPECT_EQ(untouched.pixel(0, 0), rgba(1, 2, 3, 4));
}

TEST(BlitScaled, DegenerateInputsDrawNothing) {
  const Surface src = solid_surface(2, 2, 0xFFFFFFFFu);
  struct Case {
    const char* name;
    BlitParams p;
  };
  BlitParams far;
  far.dst_x = kMax;
  BlitParams far_neg;
  far_neg.dst_x = kMin;
  BlitParams empty_src;
  empty_src.src_rect = Rect{5, 5, 2, 2};
  BlitParams empty_clip;
  empty_clip.clip = Rect{0, 0, 0, 3};
  BlitParams nan_clip_far;
  nan_clip_far.scale_x = std::numeric_limits<float>::infinity();
  nan_clip_far.dst_x = 3;
  // The offsets at kMax and kMin test for overflow when the end column is computed. The source
  // rect at 5, 5 lies wholly outside the 2 x 2 source. The clip has zero width. An infinite scale
  // at dst_x 3 starts on the right edge of the 3 x 3 canvas.
  const Case cases[] = {{"far right", far},
                        {"far left", far_neg},
                        {"empty source rect", empty_src},
                        {"empty clip", empty_clip},
                        {"infinite scale off the canvas", nan_clip_far}};
  for (const auto& c : cases) {
    Surface dst(3, 3);
    blit_scaled(dst, src, c.p);
    EXPECT_EQ(mask_of(dst, 0), std::vector<std::string>(3, "...")) << c.name;
  }
  Surface dst(3, 3);
  // A source with zero width and non-zero height must also draw nothing.
  blit_scaled(dst, Surface(0, 4), BlitParams{});
  EXPECT_EQ(mask_of(dst, 0), std::vector<std::string>(3, "..."));
}

}  // namespace
}  // namespace quorel

namespace quorel {
namespace {

// The drawing loops use row kernels (and a vector form of "over" for opaque
// destinations); every pixel must equal blend_pixel of the original pair.
TEST(BlitScaled, EveryModeMatchesBlendPixelOnOpaqueAndTranslucentDestinations) {
  // Every mode is checked, Copy and LuminanceMask included.
  const BlendMode modes[] = {BlendMode::Normal,   BlendMode::Copy,     BlendMode::Add,
                             BlendMode::Subtract, BlendMode::Multiply, BlendMode::Screen,
                             BlendMode::Darken,   BlendMode::Lighten,  BlendMode::LuminanceMask};
  // 255 gives fully opaque destinations. -1 is passed to noise_surface in place of a fixed alpha,
  // so the second pass uses destinations with varied alpha.
  for (int dst_alpha : {255, -1}) {
    for (BlendMode mode : modes) {
      // The widths mix odd and even row lengths, from a single pixel to 33, so rows of different
      // lengths all go through the row loops.
      for (std::uint32_t width : {1u, 3u, 4u, 7u, 33u}) {
        // Different seeds for the source and the destination keep the two pictures unrelated.
        const Surface src = fixtures::noise_surface(width, 5, -1, 99 + width);
        const Surface before = fixtures::noise_surface(width, 5, dst_alpha, 7 * width);
        Surface blit = before;
        BlitParams p;
        p.blend = mode;
        blit_scaled(blit, src, p);
        Surface filled = before;
        // fill_rect is checked with one colour, the source's top-left pixel, which must blend like
        // blend_pixel at every position.
        const std::uint32_t colour = src.pixel(0, 0);
        fill_rect(filled, {0, 0, width, 5}, colour, mode);
        for (std::uint32_t y = 0; y < 5; ++y) {
          for (std::uint32_t x = 0; x < width; ++x) {
            ASSERT_EQ(blit.pixel(x, y), blend_pixel(before.pixel(x, y), src.pixel(x, y), mode))
                << "mode " << static_cast<int>(mode) << " at " << x << "," << y;
            ASSERT_EQ(filled.pixel(x, y), blend_pixel(before.pixel(x, y), colour, mode))
                << "fill mode " << static_cast<int>(mode) << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(BlitScaled, OntoItselfReadsTheOriginalPicture) {
  Surface s = fixtures::coordinate_surface(6, 1, 255);
  const Surface before = s;
  BlitParams p;
  p.dst_x = 1;
  p.blend = BlendMode::Copy;
  // The source and destination are the same surface, shifted right by one. Reading pixels already
  // written would smear pixel 0 across the row. The expected result is the original row moved by
  // one, with column 0 unchanged.
  blit_scaled(s, s, p);
  EXPECT_EQ(s.pixel(0, 0), before.pixel(0, 0));
  for (std::uint32_t x = 1; x < 6; ++x) EXPECT_EQ(s.pixel(x, 0), before.pixel(x - 1, 0)) << x;
}

}  // namespace
}  // namespace quorel

namespace quorel {
namespace {

TEST(Surface, AnUnholdableSizeIsAnAllocationFailureNotAWrappedSize) {
  // Unlike from_rgba, which reports the overflow as an error, the constructor throws for a size it
  // cannot hold instead of allocating a wrapped, smaller buffer.
  EXPECT_THROW(Surface(0xFFFFFFFFu, 0xFFFFFFFFu), std::bad_alloc);
}

}  // namespace
}  // namespace quorel
