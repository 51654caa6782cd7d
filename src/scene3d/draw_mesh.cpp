// The view: camera basis, per-vertex view transform and lighting, each
// triangle clipped against the near plane, projected and set up; then the
// picture is drawn in bands of rows, each cleared to the sky and filled with
// every triangle reaching it, in mesh order, while its depth and pixels are
// in cache. The depth buffer decides what is seen.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/ascii.h"
#include "scene3d/portable_trig.h"
#include "scene3d/raster_job.h"
#include "scene3d/scene3d.h"

namespace quorel {
namespace {

using scene3d_detail::RasterJob;

constexpr float kDegToRad = 0.017453292f;
// Rows per band: the band's depth and pixels (32 KiB per row at 1280 pixels)
// stay in the core's own cache.
constexpr std::uint32_t kBandRows = 32;
// Triangles set up before the bands are drawn; more are drawn in batches of
// this many, so a huge model needs no more memory than this.
constexpr std::size_t kMaxJobs = 4096;
constexpr float kMinNear = 0.05f;
constexpr float kMinAlpha = 0.05f;
// The fixed light, in world space (length 0.9985, deliberately not unit).
constexpr float kLightX = 0.35f;
constexpr float kLightY = 0.85f;
constexpr float kLightZ = 0.39f;

struct TimeOfDay {
  std::array<std::uint8_t, 4> sky;
  std::array<float, 3> tint;
};

constexpr TimeOfDay kTimesOfDay[5] = {
    {{138, 182, 226, 255}, {1.0f, 1.0f, 1.0f}},  {{176, 108, 78, 255}, {1.0f, 0.88f, 0.78f}},
    {{16, 22, 42, 255}, {0.68f, 0.72f, 0.86f}},  {{168, 198, 232, 255}, {0.96f, 0.98f, 1.0f}},
    {{90, 96, 118, 255}, {0.92f, 0.92f, 0.96f}},
};

const TimeOfDay& time_of_day_of(std::uint8_t code) { return kTimesOfDay[code < 5 ? code : 0]; }

// Clamps, taking NaN as the low end.
float clamp_or_low(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

struct Vec {
  float x, y, z;
};

float dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Basis {
  Vec forward, right, up;
};

Basis camera_basis(const Camera3d& cam) {
  const float yaw = cam.yaw * kDegToRad;
  const float pitch = cam.pitch * kDegToRad;
  const float cp = portable_cos(pitch);
  Basis b;
  b.forward = {portable_sin(yaw) * cp, portable_sin(pitch), portable_cos(yaw) * cp};
  const Vec& f = b.forward;
  const float len = std::fmax(std::sqrt(f.x * f.x + f.z * f.z), 0.000001f);
  b.right = {f.z / len, 0.0f / len, -f.x / len};
  const Vec& r = b.right;
  b.up = {f.y * r.z, f.z * r.x - f.x * r.z, -f.y * r.x};
  return b;
}

// A corner in view space: x right, y up, z ahead; texture coordinates and light.
struct ViewVertex {
  float x, y, z, u, v, light;
};

ViewVertex lerp(const ViewVertex& a, const ViewVertex& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
          a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t, a.light + (b.light - a.light) * t};
}

float vertex_light(const XMesh& mesh, std::size_t i) {
  const Vec3f n = i < mesh.normals.size() ? mesh.normals[i] : Vec3f{0.0f, 1.0f, 0.0f};
  const float d = n[0] * kLightX + n[1] * kLightY + n[2] * kLightZ;
  return clamp_or_low(std::fabs(d) * 0.28f + 0.72f, 0.45f, 1.0f);
}

struct Projection {
  float half_w, half_h, focal, near_plane, far_plane;
};

// Sutherland-Hodgman against z = near over the edges 0-1, 1-2, 2-0: gives
// 0, 3 or 4 corners.
int clip_near(const ViewVertex (&in)[3], float near_plane, ViewVertex (&out)[4]) {
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    const ViewVertex& a = in[i];
    const ViewVertex& b = in[(i + 1) % 3];
    const bool a_in = a.z >= near_plane;
    const bool b_in = b.z >= near_plane;
    if (a_in && n < 4) out[n++] = a;
    if (a_in != b_in && n < 4) out[n++] = lerp(a, b, (near_plane - a.z) / (b.z - a.z));
  }
  return n;
}

ProjectedVertex project(const ViewVertex& v, const Projection& p) {
  const float q = 1.0f / v.z;
  return {
      p.half_w + v.x * p.focal * q, p.half_h - v.y * p.focal * q, q, v.u * q, v.v * q, v.light * q};
}

// Rows [row_from, row_to) of the picture in the sky colour.
void fill_sky(Surface& layer, std::uint32_t row_from, std::uint32_t row_to,
              const std::array<std::uint8_t, 4>& sky) {
  const std::size_t row_bytes = static_cast<std::size_t>(layer.width) * 4;
  std::uint8_t* px = layer.pixels.data() + row_from * row_bytes;
  const std::size_t total = (row_to - row_from) * row_bytes;
  std::memcpy(px, sky.data(), 4);
  for (std::size_t done = 4; done < total;) {
    const std::size_t n = std::min(done, total - done);
    std::memcpy(px + done, px, n);
    done += n;
  }
}

void ascii_lower_into(std::string& out, const std::string& in) {
  out.assign(in);
  for (char& ch : out) ch = ascii_lower(ch);
}

}  // namespace

std::array<std::uint8_t, 4> sky_colour(std::uint8_t time_of_day) {
  return time_of_day_of(time_of_day).sky;
}

std::array<float, 3> light_tint(std::uint8_t time_of_day) {
  return time_of_day_of(time_of_day).tint;
}

void draw_mesh(std::vector<float>& depth, Surface& layer, std::span<const XModel> models,
               const TextureCache& textures, const Camera3d& camera, std::uint8_t time_of_day,
               RasterPath path) {
  const std::uint32_t width = layer.width;
  const std::uint32_t height = layer.height;
  if (width == 0 || height == 0) return;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  if (layer.pixels.size() != count * 4) return;  // not a well-formed picture
  depth.resize(count);  // cleared band by band below
  const TimeOfDay& tod = time_of_day_of(time_of_day);

  const Basis basis = camera_basis(camera);
  Projection proj;
  proj.half_w = static_cast<float>(width) * 0.5f;
  proj.half_h = static_cast<float>(height) * 0.5f;
  proj.focal = proj.half_h / std::fmax(portable_tan(camera.fov * 0.5f * kDegToRad), 0.0001f);
  proj.near_plane = std::fmax(camera.near_plane, kMinNear);
  proj.far_plane = std::fmax(camera.far_plane, proj.near_plane + 1.0f);
  const Vec eye{camera.eye_x, camera.eye_y, camera.eye_z};

  std::vector<ViewVertex> view;
  // Kept between views, so that drawing allocates nothing once warm.
  thread_local std::vector<RasterJob> jobs;
  jobs.clear();
  // The first batch clears each band (depth 0, the sky) right before drawing
  // into it; later batches draw over what the earlier ones left, in order.
  bool cleared = false;
  const auto draw_batch = [&] {
    for (std::uint32_t band = 0; band < height; band += kBandRows) {
      const std::uint32_t band_end = std::min(height, band + kBandRows);
      if (!cleared) {
        std::fill(depth.begin() + static_cast<std::ptrdiff_t>(band) * width,
                  depth.begin() + static_cast<std::ptrdiff_t>(band_end) * width, 0.0f);
        fill_sky(layer, band, band_end, tod.sky);
      }
      for (const RasterJob& j : jobs) {
        if (j.y0 < band_end && j.y1 >= band) {
          scene3d_detail::fill_rows(j, depth.data(), layer.pixels.data(), width, band,
                                    band_end - 1, path);
        }
      }
    }
    cleared = true;
    jobs.clear();
  };
  RasterJob job;
  std::string key;
  for (const XModel& model : models) {
    for (const XMesh& mesh : model) {
      if (mesh.positions.empty() || mesh.triangles.empty()) continue;
      const Surface* texture = nullptr;
      if (mesh.texture) {
        ascii_lower_into(key, *mesh.texture);
        const auto found = textures.find(key);
        if (found != textures.end()) texture = &found->second;
      }
      float rgba[4];
      for (int k = 0; k < 4; ++k) rgba[k] = clamp_or_low(mesh.colour[k], 0.0f, 1.0f);
      if (rgba[3] < kMinAlpha) continue;
      std::array<std::uint8_t, 3> colour{};
      for (int k = 0; k < 3; ++k) {
        colour[k] = static_cast<std::uint8_t>(rgba[k] * tod.tint[k] * 255.0f);
      }

      view.resize(mesh.positions.size());
      for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const Vec3f& p = mesh.positions[i];
        const Vec d{p[0] - eye.x, p[1] - eye.y, p[2] - eye.z};
        const Vec2f uv = i < mesh.uvs.size() ? mesh.uvs[i] : Vec2f{0.0f, 0.0f};
        view[i] = {dot(basis.right, d),  dot(basis.up, d), dot(basis.forward, d), uv[0], uv[1],
                   vertex_light(mesh, i)};
      }

      for (const auto& tri : mesh.triangles) {
        if (tri[0] >= view.size() || tri[1] >= view.size() || tri[2] >= view.size()) continue;
        const ViewVertex corners[3] = {view[tri[0]], view[tri[1]], view[tri[2]]};
        const float near_plane = proj.near_plane;
        const float far_plane = proj.far_plane;
        if (corners[0].z < near_plane && corners[1].z < near_plane && corners[2].z < near_plane) {
          continue;
        }
        if (corners[0].z > far_plane && corners[1].z > far_plane && corners[2].z > far_plane) {
          continue;
        }
        ViewVertex clipped[4];
        const int n = clip_near(corners, near_plane, clipped);
        if (n < 3) continue;
        ProjectedVertex p[4];
        for (int k = 0; k < n; ++k) p[k] = project(clipped[k], proj);
        if (scene3d_detail::prepare_triangle(p[0], p[1], p[2], width, height, texture, colour,
                                             tod.tint, job)) {
          jobs.push_back(job);
          if (jobs.size() == kMaxJobs) draw_batch();
        }
        if (n == 4 && scene3d_detail::prepare_triangle(p[0], p[2], p[3], width, height, texture,
                                                       colour, tod.tint, job)) {
          jobs.push_back(job);
          if (jobs.size() == kMaxJobs) draw_batch();
        }
      }
    }
  }

  draw_batch();
}

}  // namespace quorel
