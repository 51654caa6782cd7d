/*
 * Checks rasterize_triangle on a 16 x 12 picture through Target, which holds zeroed depth and RGBA
 * buffers and fills untextured triangles at tint 1. The cases cover both windings, pixel centres
 * that lie exactly on a shared edge, the strict depth test, degenerate, off-picture, NaN and
 * overflowing corners, buffers too small for the picture, and 8.8 fixed-point light. A pixel
 * counts as drawn when its alpha byte is 255, which works only because the buffers start at zero.
 */
#include <gtest/gtest.h>

#include <limits>

#include "scene3d/scene3d.h"

namespace quorel {
namespace {

constexpr std::uint32_t kW = 16;
constexpr std::uint32_t kH = 12;

struct Target {
  // Depth starts at 0, so the first triangle with any positive q passes the depth test everywhere
  // it covers.
  std::vector<float> depth = std::vector<float>(kW * kH, 0.0f);
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kW * kH * 4, 0);

  void fill(const ProjectedVertex& a, const ProjectedVertex& b, const ProjectedVertex& c,
            std::array<std::uint8_t, 3> colour = {255, 255, 255}) {
    // The call leaves out the path argument, so it runs whatever default rasterize_triangle
    // declares.
    rasterize_triangle(depth, pixels, kW, kH, a, b, c, nullptr, colour, {1, 1, 1});
  }
  bool drawn(std::uint32_t x, std::uint32_t y) const { return pixels[(y * kW + x) * 4 + 3] == 255; }
  std::uint8_t red(std::uint32_t x, std::uint32_t y) const { return pixels[(y * kW + x) * 4]; }
  std::size_t count() const {
    std::size_t n = 0;
    for (std::uint32_t i = 0; i < kW * kH; ++i) n += pixels[i * 4 + 3] == 255;
    return n;
  }
};

// Depth 1, light 1 (q = 1, so light x q = 1).
ProjectedVertex at(float x, float y, float q = 1.0f) { return {x, y, q, 0, 0, q}; }

TEST(RasterizeTriangle, BothWindingsCoverTheSamePixels) {
  Target cw, ccw;
  cw.fill(at(1, 1), at(9, 2), at(3, 10));
  ccw.fill(at(1, 1), at(3, 10), at(9, 2));
  // A lower bound on coverage keeps the equality checks below from passing on two empty pictures.
  EXPECT_GT(cw.count(), 20u);
  EXPECT_EQ(cw.pixels, ccw.pixels);
  EXPECT_EQ(cw.depth, ccw.depth);
}

TEST(RasterizeTriangle, PixelsOnASharedEdgeAreDrawnByBoth) {
  // The diagonal of an 8 x 8 square runs through the pixel centres (k + 0.5, k + 0.5).
  Target lower, upper;
  lower.fill(at(0.5f, 0.5f), at(8.5f, 0.5f), at(8.5f, 8.5f));
  upper.fill(at(0.5f, 0.5f), at(8.5f, 8.5f), at(0.5f, 8.5f));
  for (std::uint32_t k = 0; k < 8; ++k) {
    EXPECT_TRUE(lower.drawn(k, k)) << k;
    EXPECT_TRUE(upper.drawn(k, k)) << k;
  }
  // Pixel (1, 3) has its centre at (1.5, 3.5), above the diagonal, so it lies outside the lower
  // triangle. Pixel (3, 1) lies outside the upper one. Edge ties add only the diagonal pixels.
  EXPECT_FALSE(lower.drawn(1, 3));
  EXPECT_FALSE(upper.drawn(3, 1));
}

TEST(RasterizeTriangle, EqualDepthLosesAndNearerWins) {
  Target t;
  t.fill(at(0, 0), at(12, 0), at(0, 12), {10, 0, 0});
  t.fill(at(0, 0), at(12, 0), at(0, 12), {20, 0, 0});           // same depth: stays 10
  EXPECT_EQ(t.red(2, 2), 10);                                   // light 256: the colour itself
  t.fill(at(0, 0, 2), at(12, 0, 2), at(0, 12, 2), {40, 0, 0});  // q 2 is nearer than q 1
  EXPECT_EQ(t.red(2, 2), 40);
  t.fill(at(0, 0, 1.5f), at(12, 0, 1.5f), at(0, 12, 1.5f), {50, 0, 0});  // farther again
  EXPECT_EQ(t.red(2, 2), 40);
}

TEST(RasterizeTriangle, DegenerateAndOffscreenTrianglesDrawNothing) {
  Target t;
  t.fill(at(1, 1), at(5, 5), at(9, 9));                // a line
  t.fill(at(1, 1), at(1.00001f, 1), at(1, 1.00001f));  // twice the area below 0.0001
  t.fill(at(-30, -30), at(-20, -30), at(-25, -20));    // above and left of the picture
  t.fill(at(100, 100), at(120, 100), at(110, 120));
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // A NaN corner makes the area NaN, and the triangle must still draw nothing.
  t.fill(at(kNaN, 0), at(5, 0), at(0, 5));
  EXPECT_EQ(t.count(), 0u);
}

TEST(RasterizeTriangle, HugeCornersAreClippedToThePicture) {
  Target t;
  // Corners a million pixels out contain the whole picture, so all 16 x 12 = 192 pixels are drawn.
  t.fill(at(-1e6f, -1e6f), at(1e6f, -1e6f), at(0, 1e6f));
  EXPECT_EQ(t.count(), kW * kH);
  // Areas that overflow leave no usable weights: nothing is drawn, and no fault.
  Target overflow;
  // Products of 1e30 coordinates overflow float, so the area and the weights are no longer finite.
  overflow.fill(at(-1e30f, -1e30f), at(1e30f, -1e30f), at(0, 1e30f));
  constexpr float kInf = std::numeric_limits<float>::infinity();
  overflow.fill(at(-kInf, 0), at(kInf, 0), at(0, kInf));
  EXPECT_EQ(overflow.count(), 0u);
}

TEST(RasterizeTriangle, BuffersSmallerThanThePictureAreRefused) {
  std::vector<float> depth(kW * kH - 1, 0.0f);
  std::vector<std::uint8_t> pixels(kW * kH * 4, 0);
  // The depth buffer is one float short, so the pixels must stay untouched.
  rasterize_triangle(depth, pixels, kW, kH, at(0, 0), at(16, 0), at(0, 12), nullptr, {1, 1, 1},
                     {1, 1, 1});
  EXPECT_EQ(pixels, std::vector<std::uint8_t>(kW * kH * 4, 0));
  std::vector<float> full(kW * kH, 0.0f);
  std::vector<std::uint8_t> short_pixels(kW * kH * 4 - 1, 0);
  rasterize_triangle(full, short_pixels, kW, kH, at(0, 0), at(16, 0), at(0, 12), nullptr, {1, 1, 1},
                     {1, 1, 1});
  EXPECT_EQ(full, std::vector<float>(kW * kH, 0.0f));
}

TEST(RasterizeTriangle, LightAndColourUseEightEightFixedPoint) {
  struct Case {
    float light;
    std::uint8_t colour;
    std::uint8_t red;
  };
  // With light 0.999, light becomes int(255.744) = 255 and the red is 255 x 255 >> 8 = 254. With
  // light 0.5 it is 128 x 200 >> 8 = 100.
  const Case cases[] = {
      {1.0f, 255, 255},                      // 256 x 255 >> 8
      {0.5f, 200, 100},   {2.0f, 200, 200},  // light clamps at 256
      {-1.0f, 200, 0},                       // and at 0
      {0.999f, 255, 254},
  };
  for (const Case& c : cases) {
    Target t;
    // With q = 1, lq is the light itself.
    const auto v = [&](float x, float y) { return ProjectedVertex{x, y, 1, 0, 0, c.light}; };
    t.fill(v(0, 0), v(16, 0), v(0, 12), {c.colour, 0, 0});
    EXPECT_EQ(t.red(1, 1), c.red) << c.light;
  }
}

}  // namespace
}  // namespace quorel
