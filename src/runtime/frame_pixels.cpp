#include "runtime/frame_pixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quorel {

namespace {

// Four pixel words at a time where the compiler offers vectors; the scan is
// the same either way.
#if defined(__GNUC__)
using Words = std::uint32_t __attribute__((vector_size(16)));
#else
struct Words {
  std::uint32_t v[4];
  Words& operator|=(const Words& o) {
    for (int i = 0; i < 4; ++i) v[i] |= o.v[i];
    return *this;
  }
};
#endif

std::uint32_t lanes_or(const Words& w) {
  std::uint32_t lanes[4];
  std::memcpy(lanes, &w, sizeof lanes);
  return lanes[0] | lanes[1] | lanes[2] | lanes[3];
}

}  // namespace

std::optional<Rect> visible_bounds(const Surface& picture) {
  const std::uint32_t w = picture.width;
  const std::uint32_t h = picture.height;
  if (picture.empty() || picture.pixels.size() / 4 < picture.pixel_count()) return std::nullopt;
  // Each row's pixel words OR-ed together tell whether it shows anything; a
  // row that does is OR-ed into the columns too, from the cache it was just
  // read into, so clear rows cost one read.
  const std::size_t groups = w / 4;
  std::vector<Words> column_groups(groups, Words{});
  std::vector<std::uint32_t> columns(w, 0);
  std::uint32_t top = h;
  std::uint32_t bottom = 0;
  const std::uint8_t* p = picture.pixels.data();
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = p + std::size_t{y} * w * 4;
    Words any{};
    for (std::size_t g = 0; g < groups; ++g) {
      Words v;
      std::memcpy(&v, row + g * 16, 16);
      any |= v;
    }
    std::uint32_t any_pixel = lanes_or(any);
    for (std::size_t x = groups * 4; x < w; ++x) {
      std::uint32_t v;
      std::memcpy(&v, row + x * 4, 4);
      any_pixel |= v;
    }
    if ((any_pixel >> 24) == 0) continue;
    top = std::min(top, y);
    bottom = y + 1;
    for (std::size_t g = 0; g < groups; ++g) {
      Words v;
      std::memcpy(&v, row + g * 16, 16);
      column_groups[g] |= v;
    }
    for (std::size_t x = groups * 4; x < w; ++x) {
      std::uint32_t v;
      std::memcpy(&v, row + x * 4, 4);
      columns[x] |= v;
    }
  }
  if (top >= bottom) return std::nullopt;
  if (groups > 0) std::memcpy(columns.data(), column_groups.data(), groups * 16);
  std::uint32_t left = 0;
  while ((columns[left] >> 24) == 0) ++left;
  std::uint32_t right = w;
  while ((columns[right - 1] >> 24) == 0) --right;
  return Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), right - left,
              bottom - top};
}

void blit_visible(Surface& frame, const Surface& picture, std::uint8_t opacity) {
  const std::optional<Rect> area = visible_bounds(picture);
  if (!area) return;
  BlitParams params;
  params.src_rect = *area;
  params.dst_x = area->x;
  params.dst_y = area->y;
  params.opacity = opacity;
  blit_scaled(frame, picture, params);
}

void force_opaque(Surface& picture) {
  std::uint8_t* p = picture.pixels.data();
  const std::size_t bytes = picture.pixels.size() / 4 * 4;
  Words alpha;
  const std::uint32_t word = 0xFF000000u;
  for (int i = 0; i < 4; ++i)
    std::memcpy(reinterpret_cast<std::uint8_t*>(&alpha) + i * 4, &word, 4);
  std::size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    Words v;
    std::memcpy(&v, p + i, 16);
    v |= alpha;
    std::memcpy(p + i, &v, 16);
  }
  for (; i < bytes; i += 4) p[i + 3] = 255;
}

}  // namespace quorel
