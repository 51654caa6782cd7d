/*
 * Checks the software renderer draw_mesh against exact pixels, depth values and checksums. The
 * cases cover the sky fill per time of day, case-insensitive texture lookup with wrapping
 * coordinates, and 8.8 fixed-point lighting and tint. They also cover near and far plane handling,
 * strict depth testing, alpha discard and blending, and malformed meshes. Most cases draw through
 * scene_test::draw with the origin camera and read single pixels. The last case compares the whole
 * image with triangles projected and rasterized by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene3d/portable_trig.h"
#include "scene3d/scene3d.h"
#include "scene_builders.h"

namespace quorel {
namespace {

using scene_test::checksum;
using scene_test::draw;
using scene_test::facing_quad;
using scene_test::origin_camera;
using scene_test::pixel_at;
using Px = std::array<std::uint8_t, 4>;

// The sky for time of day 0, also shown for an out-of-range value such as 9.
constexpr Px kDaySky{138, 182, 226, 255};
constexpr std::array<float, 4> kRed{1, 0, 0, 1};
constexpr std::array<float, 4> kGreen{0, 1, 0, 1};
constexpr std::array<float, 4> kBlue{0, 0, 1, 1};

Surface one_texel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  Surface s(1, 1);
  s.set_pixel(0, 0, rgba(r, g, b, a));
  return s;
}

// Red, green / blue, white.
Surface quadrant_texture() {
  Surface s(2, 2);
  s.set_pixel(0, 0, rgba(255, 0, 0, 255));
  s.set_pixel(1, 0, rgba(0, 255, 0, 255));
  s.set_pixel(0, 1, rgba(0, 0, 255, 255));
  s.set_pixel(1, 1, rgba(255, 255, 255, 255));
  return s;
}

// A layer with zero width or height gets no pixels, and the depth buffer is neither resized nor
// cleared.
TEST(DrawMesh, EmptyLayerIsLeftAlone) {
  for (const auto& [w, h] : {std::pair{0u, 10u}, std::pair{10u, 0u}}) {
    Surface layer(w, h);
    std::vector<float> depth{1, 2, 3};
    draw_mesh(depth, layer, {}, {}, origin_camera(), 0);
    EXPECT_TRUE(layer.pixels.empty());
    EXPECT_EQ(depth, (std::vector<float>{1, 2, 3}));
  }
}

// With nothing to draw, every pixel is that time of day's sky. The depth buffer is resized to 7 x
// 5 = 35 and cleared to 0, the 1/z of infinite distance.
TEST(DrawMesh, NoModelsGiveThePlainSky) {
  struct Case {
    std::uint8_t time_of_day;
    Px sky;
  };
  const Case cases[] = {{0, kDaySky},
                        {1, {176, 108, 78, 255}},
                        {2, {16, 22, 42, 255}},
                        {3, {168, 198, 232, 255}},
                        {4, {90, 96, 118, 255}},
                        {9, kDaySky}};
  for (const Case& c : cases) {
    Surface layer(7, 5);
    std::vector<float> depth{4};
    draw_mesh(depth, layer, {}, {}, origin_camera(), c.time_of_day);
    for (std::uint32_t y = 0; y < 5; ++y) {
      for (std::uint32_t x = 0; x < 7; ++x)
        ASSERT_EQ(pixel_at(layer, x, y), c.sky) << int(c.time_of_day);
    }
    EXPECT_EQ(depth, std::vector<float>(35, 0.0f));
  }
}

TEST(DrawMesh, TexturedQuadFacingTheCamera) {
  // The mesh names Quads.PNG while the cache key is quads.png, so the lookup ignores case.
  const TextureCache textures{{"quads.png", quadrant_texture()}};
  const std::vector<XModel> models{{facing_quad(-1, -1, 1, 1, 2, "Quads.PNG")}};
  const Surface layer = draw(models, textures, origin_camera());
  // Light for a normal facing the camera: |(0, 0, -1) . L| x 0.28 + 0.72 =
  // 0.8292, 212 in 8.8; each channel 255 -> 255 x 212 >> 8 = 211.
  EXPECT_EQ(pixel_at(layer, 26, 18), (Px{211, 0, 0, 255}));
  EXPECT_EQ(pixel_at(layer, 38, 18), (Px{0, 211, 0, 255}));
  EXPECT_EQ(pixel_at(layer, 26, 30), (Px{0, 0, 211, 255}));
  EXPECT_EQ(pixel_at(layer, 38, 30), (Px{211, 211, 211, 255}));
  EXPECT_EQ(pixel_at(layer, 5, 5), kDaySky);
  EXPECT_EQ(pixel_at(layer, 32, 40), kDaySky);
  EXPECT_EQ(pixel_at(layer, 32, 24 - 13), kDaySky);
  EXPECT_EQ(checksum(layer), 0x0054c7d36ae2ee65ull);
  // Drawing twice gives the same checksum, so the result is deterministic.
  EXPECT_EQ(checksum(draw(models, textures, origin_camera())), checksum(layer));
}

TEST(DrawMesh, MissingTexturesDrawInTheMaterialColour) {
  const std::vector<XModel> models{
      {facing_quad(-1, -1, 1, 1, 2, "absent.png", {0.5f, 1.0f, 0.25f, 1})}};
  const Surface layer = draw(models, {}, origin_camera());
  // Bytes 127, 255, 63 at full tint, times light 212.
  EXPECT_EQ(pixel_at(layer, 32, 24), (Px{105, 211, 52, 255}));
}

TEST(DrawMesh, TriangleCrossingTheNearPlaneIsCut) {
  // A floor triangle one unit below the eye with two corners behind it.
  const XMesh one_ahead = scene_test::triangle({-1, -1, -2}, {1, -1, -2}, {0, -1, 6}, kRed);
  // Only the part in front of the near plane is drawn, low in the view.
  const Surface cut = draw({{one_ahead}}, {}, origin_camera());
  // Floor normal: light 0.958, 245 in 8.8; red 255 x 245 >> 8 = 244.
  EXPECT_EQ(pixel_at(cut, 32, 46), (Px{244, 0, 0, 255}));
  EXPECT_EQ(pixel_at(cut, 20, 46), (Px{244, 0, 0, 255}));
  EXPECT_EQ(pixel_at(cut, 5, 46), kDaySky);
  EXPECT_EQ(pixel_at(cut, 32, 20), kDaySky);
  EXPECT_EQ(checksum(cut), 0xc4a6c310f0a633e5ull);

  // Two corners ahead: the cut leaves four corners, drawn as two triangles.
  const XMesh two_ahead = scene_test::triangle({-1, -1, 6}, {1, -1, 6}, {0, -1, -2}, kRed);
  const Surface quad = draw({{two_ahead}}, {}, origin_camera());
  EXPECT_EQ(pixel_at(quad, 24, 47), (Px{244, 0, 0, 255}));  // one half
  EXPECT_EQ(pixel_at(quad, 39, 47), (Px{244, 0, 0, 255}));  // the other
  EXPECT_EQ(pixel_at(quad, 2, 47), kDaySky);
  EXPECT_EQ(pixel_at(quad, 32, 28), (Px{244, 0, 0, 255}));
  EXPECT_EQ(pixel_at(quad, 32, 20), kDaySky);
  EXPECT_EQ(checksum(quad), 0xf46bb95e39242235ull);

  // Wholly behind the eye: nothing.
  const XMesh behind = scene_test::triangle({-1, -1, -2}, {1, -1, -2}, {0, 1, -0.1f}, kRed);
  EXPECT_EQ(draw({{behind}}, {}, origin_camera()), draw({}, {}, origin_camera()));
}

TEST(DrawMesh, FarPlaneSkipsOnlyWhollyDistantTriangles) {
  Camera3d camera = origin_camera();
  camera.far_plane = 10;
  const XMesh beyond = scene_test::triangle({-1, -1, 20}, {1, -1, 20}, {0, 1, 20}, kRed);
  // Every corner lies past the far plane of 10, so nothing is drawn. With one corner at 5, the
  // whole triangle is drawn, including parts past the far plane.
  EXPECT_EQ(draw({{beyond}}, {}, camera), draw({}, {}, camera));
  const XMesh across = scene_test::triangle({-1, -1, 20}, {1, -1, 20}, {0, 1, 5}, kRed);
  const Surface drawn = draw({{across}}, {}, camera);
  // This pixel lies where the triangle is about 18 units away.
  EXPECT_EQ(pixel_at(drawn, 32, 24)[0], 244);
  // A far value that is no number counts as near + 1: now all of it is beyond.
  camera.far_plane = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(draw({{across}}, {}, camera), draw({}, {}, camera));
}

TEST(DrawMesh, NearerTriangleWinsInEitherOrder) {
  // Red at depth 3 spans x from -1 to 1, and green at depth 2 spans 0 to 2. Where both cover, the
  // nearer green shows whichever mesh comes first.
  const XMesh far_red = facing_quad(-1, -1, 1, 1, 3, std::nullopt, kRed);
  const XMesh near_green = facing_quad(0, -1, 2, 1, 2, std::nullopt, kGreen);
  for (const auto& model : {XModel{far_red, near_green}, XModel{near_green, far_red}}) {
    const Surface layer = draw({model}, {}, origin_camera());
    EXPECT_EQ(pixel_at(layer, 36, 24), (Px{0, 211, 0, 255}));  // both cover it
    EXPECT_EQ(pixel_at(layer, 28, 24), (Px{211, 0, 0, 255}));  // only the red one
  }
  // At equal depth the first one drawn stays.
  const XMesh red_at_2 = facing_quad(-1, -1, 1, 1, 2, std::nullopt, kRed);
  // Both are at depth 2 there, and a later fragment replaces only when strictly nearer.
  const Surface tie = draw({{red_at_2, near_green}}, {}, origin_camera());
  EXPECT_EQ(pixel_at(tie, 36, 24), (Px{211, 0, 0, 255}));
}

TEST(DrawMesh, AlphaTestDiscardsBlendsOrReplaces) {
  struct Case {
    std::uint8_t alpha;
    Px seen;
  };
  // Behind: blue at depth 3. In front: a white texel at depth 2. Then yellow at
  // depth 2.5, which shows only where the white one wrote no depth.
  const Case cases[] = {
      {0, {211, 211, 0, 255}},     {23, {211, 211, 0, 255}},
      {24, {19, 19, 211, 255}},  // 211 x 24 / 255 over 0; blue keeps 211
      {249, {206, 206, 211, 255}}, {250, {211, 211, 211, 255}},
      {255, {211, 211, 211, 255}},
  };
  for (const Case& c : cases) {
    const TextureCache textures{{"t", one_texel(255, 255, 255, c.alpha)}};
    const XModel model{facing_quad(-1, -1, 1, 1, 3, std::nullopt, kBlue),
                       facing_quad(-1, -1, 1, 1, 2, "t"),
                       facing_quad(-1, -1, 1, 1, 2.5f, std::nullopt, {1, 1, 0, 1})};
    EXPECT_EQ(pixel_at(draw({model}, textures, origin_camera()), 32, 24), c.seen) << int(c.alpha);
  }
}

TEST(DrawMesh, TintFollowsTheTimeOfDay) {
  // A white surface lit straight along the light: light 255 in 8.8.
  const float len = std::sqrt(0.35f * 0.35f + 0.85f * 0.85f + 0.39f * 0.39f);
  const Vec3f along_light{0.35f / len, 0.85f / len, 0.39f / len};
  const std::array<Vec2f, 4> uvs{Vec2f{0, 0}, Vec2f{1, 0}, Vec2f{1, 1}, Vec2f{0, 1}};
  struct Case {
    std::uint8_t time_of_day;
    Px seen;  // untextured and textured alike
  };
  // Under full light with white texels, the pixel shows each time of day's tint, the same whether
  // the white comes from the material or a texture.
  const Case cases[] = {
      {0, {254, 254, 254, 255}}, {1, {254, 223, 197, 255}}, {2, {172, 182, 218, 255}},
      {3, {243, 248, 254, 255}}, {4, {233, 233, 243, 255}},
  };
  const TextureCache textures{{"white", one_texel(255, 255, 255, 255)}};
  for (const Case& c : cases) {
    for (const bool textured : {false, true}) {
      const XMesh quad = facing_quad(-1, -1, 1, 1, 2,
                                     textured ? std::optional<std::string>("white") : std::nullopt,
                                     {1, 1, 1, 1}, uvs, along_light);
      const Surface layer = draw({{quad}}, textures, origin_camera(), c.time_of_day);
      EXPECT_EQ(pixel_at(layer, 32, 24), c.seen) << int(c.time_of_day) << " textured " << textured;
      EXPECT_EQ(pixel_at(layer, 1, 1), sky_colour(c.time_of_day));
    }
  }
}

TEST(DrawMesh, TextureCoordinatesRepeat) {
  Surface strip(4, 1);
  for (std::uint32_t x = 0; x < 4; ++x)
    strip.set_pixel(x, 0, rgba(static_cast<std::uint8_t>(40 * (x + 1)), 0, 0, 255));
  Surface column(1, 4);
  for (std::uint32_t y = 0; y < 4; ++y)
    column.set_pixel(0, y, rgba(0, static_cast<std::uint8_t>(40 * (y + 1)), 0, 255));
  const TextureCache textures{{"strip", strip}, {"column", column}};
  struct Case {
    const char* texture;
    Vec2f uv;
    Px seen;
  };
  // Texels 40, 80, 120, 160 times light 212.
  const Case cases[] = {
      {"strip", {0.375f, 0}, {66, 0, 0, 255}},    {"strip", {1.375f, 0}, {66, 0, 0, 255}},
      {"strip", {0.625f, 0}, {99, 0, 0, 255}},    {"strip", {-0.375f, 0}, {99, 0, 0, 255}},
      {"strip", {-3.875f, 0}, {33, 0, 0, 255}},   {"column", {0, 2.875f}, {0, 132, 0, 255}},
      {"column", {0, -0.125f}, {0, 132, 0, 255}},
  };
  for (const Case& c : cases) {
    const XMesh quad =
        facing_quad(-1, -1, 1, 1, 2, c.texture, {1, 1, 1, 1}, {c.uv, c.uv, c.uv, c.uv});
    EXPECT_EQ(pixel_at(draw({{quad}}, textures, origin_camera()), 32, 24), c.seen)
        << c.texture << " " << c.uv[0] << "," << c.uv[1];
  }
}

TEST(DrawMesh, MaterialAlphaDecidesWhetherAMeshIsDrawn) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const TextureCache textures{{"t", one_texel(255, 255, 255, 255)}};
  struct Case {
    float alpha;
    bool textured;
    bool drawn;
  };
  // Material alpha below 0.05 skips the mesh, textured or not. NaN is skipped too, while values
  // above 1 still draw.
  const Case cases[] = {{0.04f, false, false}, {0.04f, true, false}, {0.05f, false, true},
                        {0.05f, true, true},   {kNaN, false, false}, {7.0f, false, true}};
  for (const Case& c : cases) {
    const XMesh quad =
        facing_quad(-1, -1, 1, 1, 2, c.textured ? std::optional<std::string>("t") : std::nullopt,
                    {1, 1, 1, c.alpha});
    const Px seen = pixel_at(draw({{quad}}, textures, origin_camera()), 32, 24);
    EXPECT_EQ(seen != kDaySky, c.drawn) << c.alpha << " textured " << c.textured;
  }
}

TEST(DrawMesh, TextureWithoutPixelsGivesGrey) {
  // A texture without pixels, whether 0 x 0 or default-built, reads as grey 200.
  const TextureCache textures{{"empty", Surface(0, 0)}, {"short", Surface()}};
  for (const char* name : {"empty", "short"}) {
    const XMesh quad = facing_quad(-1, -1, 1, 1, 2, name);
    // 200 x 212 >> 8.
    EXPECT_EQ(pixel_at(draw({{quad}}, textures, origin_camera()), 32, 24), (Px{165, 165, 165, 255}))
        << name;
  }
}

TEST(DrawMesh, MalformedMeshesAreDrawnSafely) {
  XMesh m = facing_quad(-1, -1, 1, 1, 2, std::nullopt, kRed);
  m.normals.clear();  // missing normals light as if pointing up
  m.uvs.resize(1);
  m.triangles.push_back({0, 1, 99});  // out of range: skipped
  const Surface layer = draw({{m}}, {}, origin_camera());
  // Light 244 matches the floor normal, and the mesh still draws despite too few uvs and an
  // out-of-range triangle.
  EXPECT_EQ(pixel_at(layer, 32, 24), (Px{244, 0, 0, 255}));
  XMesh empty;
  empty.triangles = {{0, 0, 0}};
  // A triangle indexing a mesh with no positions draws nothing.
  EXPECT_EQ(draw({{empty}}, {}, origin_camera()), draw({}, {}, origin_camera()));
}

TEST(DrawMesh, DepthBufferIsResizedToTheLayer) {
  Surface layer(8, 6);
  // The buffer starts at the wrong size with stale values. draw_mesh resizes it to 8 x 6 = 48 and
  // clears it, and the quad at z 2 stores 1/2.
  std::vector<float> depth(3, 9.0f);
  draw_mesh(depth, layer, std::vector<XModel>{{facing_quad(-1, -1, 1, 1, 2)}}, {}, origin_camera(),
            0);
  ASSERT_EQ(depth.size(), 48u);
  EXPECT_EQ(depth[0], 0.0f);
  EXPECT_FLOAT_EQ(depth[3 * 8 + 4], 0.5f);  // 1/z at the quad
}

// Thousands of overlapping quads, each a little nearer than the one before
// and showing its own part of a texture: the view equals their triangles
// projected by hand (the origin camera leaves view space equal to world
// space) and filled one after another in mesh order, however the drawing is
// split into bands and batches.
TEST(DrawMesh, ManyTrianglesDrawAsIfOneAfterAnother) {
  constexpr std::uint32_t kW = 64;
  constexpr std::uint32_t kH = 48;
  constexpr int kQuads = 3000;  // 6,000 triangles
  Surface tex(16, 16);
  for (std::size_t i = 0; i < tex.pixels.size(); ++i) {
    // Fills the 16 x 16 texture with a varied byte pattern, so each quad's window looks different.
    tex.pixels[i] = static_cast<std::uint8_t>(i * 131 + 7);
  }
  TextureCache textures;
  textures.emplace("t", tex);
  XModel model;
  for (int i = 0; i < kQuads; ++i) {
    // Sweeping left to right, so each batch's quads cover their own columns.
    const float x0 = static_cast<float>(i) * 2.6f / kQuads - 1.4f;
    // y steps by 53 modulo 80, scattering quads vertically between -0.9 and 0.68.
    const float y0 = static_cast<float>(i * 53 % 80) / 50.0f - 0.9f;
    // Each quad sits 0.001 nearer than the one before, so under strict depth testing later quads
    // cover earlier ones where they overlap.
    const float z = 4.0f - static_cast<float>(i) * 0.001f;
    // u picks one of 16 starting columns, and each quad shows a quarter of the texture's width and
    // half its height.
    const float u = static_cast<float>(i % 16) / 16.0f;
    model.push_back(facing_quad(x0, y0, x0 + 0.4f, y0 + 0.3f, z, "T", {1, 1, 1, 1},
                                {Vec2f{u, 0}, Vec2f{u + 0.25f, 0}, Vec2f{u + 0.25f, 0.5f},
                                 Vec2f{u, 0.5f}}));
  }
  const Camera3d camera = origin_camera();
  Surface layer(kW, kH);
  std::vector<float> depth;
  draw_mesh(depth, layer, std::vector<XModel>{model}, textures, camera, 0);

  Surface expected(kW, kH);
  for (std::size_t i = 0; i < expected.pixels.size(); i += 4) {
    std::copy(kDaySky.begin(), kDaySky.end(), expected.pixels.begin() + static_cast<long>(i));
  }
  // Depth starts at 0, as draw_mesh clears it.
  std::vector<float> expected_depth(kW * kH, 0.0f);
  const float half_w = static_cast<float>(kW) * 0.5f;
  const float half_h = static_cast<float>(kH) * 0.5f;
  // Uses half the vertical field of view in radians, with the tangent floored at 0.0001 so the
  // focal length stays finite.
  const float focal =
      half_h / std::fmax(portable_tan(camera.fov * 0.5f * 0.017453292f), 0.0001f);
  // The dot product with the light is -0.39, so 0.39 x 0.28 + 0.72 = 0.8292.
  const float light = std::fabs(-1.0f * 0.39f) * 0.28f + 0.72f;  // normal (0, 0, -1)
  for (const XMesh& mesh : model) {
    ProjectedVertex p[4];
    for (int k = 0; k < 4; ++k) {
      const Vec3f& v = mesh.positions[static_cast<std::size_t>(k)];
      const Vec2f& uv = mesh.uvs[static_cast<std::size_t>(k)];
      // Screen x and y follow a pinhole projection with y flipped toward row 0. Depth, uv and
      // light are stored divided by z for perspective-correct interpolation.
      const float q = 1.0f / v[2];
      p[k] = {half_w + v[0] * focal * q, half_h - v[1] * focal * q, q, uv[0] * q, uv[1] * q,
              light * q};
    }
    for (const auto& t : mesh.triangles) {
      // Rasterizing in mesh order with a white material and unit tint gives the image that a
      // strictly sequential draw produces.
      rasterize_triangle(expected_depth, expected.pixels, kW, kH, p[t[0]], p[t[1]], p[t[2]], &tex,
                         {255, 255, 255}, {1, 1, 1});
    }
  }
  EXPECT_EQ(layer.pixels, expected.pixels);
  EXPECT_EQ(depth, expected_depth);
}

}  // namespace
}  // namespace quorel
