// The software rasteriser of the 3D map view: clears a picture to the sky of
// the time of day and draws .x meshes into it from a camera, with a 1/z depth
// buffer, perspective-correct texturing, a fixed light, an alpha test and a
// per-time-of-day tint. Deterministic to the bit on every platform.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/xmesh.h"
#include "render/surface.h"

namespace quorel {

struct Camera3d {
  float eye_x = 0.0f;
  float eye_y = 0.0f;  // height
  float eye_z = 0.0f;
  float yaw = 0.0f;    // degrees; 0 looks along +z, 90 along +x
  float pitch = 0.0f;  // degrees; positive looks up
  float fov = 0.0f;    // vertical field of view, degrees
  float near_plane = 0.0f;
  float far_plane = 0.0f;
  bool operator==(const Camera3d&) const = default;
};

// Textures by ASCII-lower-cased name.
using TextureCache = std::unordered_map<std::string, Surface>;

// Sky colour (R, G, B, A) and tint multipliers (R, G, B) of a time-of-day code
// 0..4 (day, evening, night, morning, overcast); other codes read as 0.
std::array<std::uint8_t, 4> sky_colour(std::uint8_t time_of_day);
std::array<float, 3> light_tint(std::uint8_t time_of_day);

// A corner ready for rasterising: screen x, y, q = 1/z, and u, v and light
// each multiplied by q.
struct ProjectedVertex {
  float x = 0.0f;
  float y = 0.0f;
  float q = 0.0f;
  float uq = 0.0f;
  float vq = 0.0f;
  float lq = 0.0f;
};

// The inner loop that fills triangles: the widest this CPU runs, or one of
// a given width: four pixels at a time runs everywhere, eight where the CPU
// has 256-bit vectors (AVX2). All give the same bytes.
enum class RasterPath : std::uint8_t { Widest, FourLanes, EightLanes };

// Whether this CPU runs the path; an unavailable one falls back to four lanes.
bool raster_path_available(RasterPath path);

// Draws the whole view into `layer`. The depth buffer belongs to the caller
// and is kept between frames (resized only when the layer's size changes).
// A layer of width or height 0 is left untouched.
void draw_mesh(std::vector<float>& depth, Surface& layer, std::span<const XModel> models,
               const TextureCache& textures, const Camera3d& camera, std::uint8_t time_of_day,
               RasterPath path = RasterPath::Widest);

// Fills one triangle into `pixels` (width x height RGBA) with the depth test
// on q against `depth` (width x height). Without a texture the triangle takes
// `colour`; with one, texel x tint x light, texels of alpha below 24 dropped.
void rasterize_triangle(std::span<float> depth, std::span<std::uint8_t> pixels, std::uint32_t width,
                        std::uint32_t height, const ProjectedVertex& a, const ProjectedVertex& b,
                        const ProjectedVertex& c, const Surface* texture,
                        std::array<std::uint8_t, 3> colour, std::array<float, 3> tint,
                        RasterPath path = RasterPath::Widest);

}  // namespace quorel
