#include "runtime/frame_pixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/blend_rows.h"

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
  blit_area(frame, picture, visible_bounds(picture), opacity);
}

void blit_area(Surface& frame, const Surface& picture, const std::optional<Rect>& area,
               std::uint8_t opacity) {
  if (!area) return;
  BlitParams params;
  params.src_rect = *area;
  params.dst_x = area->x;
  params.dst_y = area->y;
  params.opacity = opacity;
  blit_scaled(frame, picture, params);
}

namespace {

// dst takes src's size and origin (0, 0), its buffer reused when large enough.
void take_size(Surface& dst, const Surface& src) {
  dst.width = src.width;
  dst.height = src.height;
  dst.origin_x = 0;
  dst.origin_y = 0;
  dst.pixels.resize(src.pixels.size());
}

// The whole pixel words of `bytes` from `src` to `dst` (which may be the
// same) with their alpha byte 255.
void opaque_words(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
  Words alpha;
  const std::uint32_t word = 0xFF000000u;
  for (int i = 0; i < 4; ++i)
    std::memcpy(reinterpret_cast<std::uint8_t*>(&alpha) + i * 4, &word, 4);
  std::size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    Words v;
    std::memcpy(&v, src + i, 16);
    v |= alpha;
    std::memcpy(dst + i, &v, 16);
  }
  for (; i + 4 <= bytes; i += 4) {
    if (dst != src) std::memcpy(dst + i, src + i, 3);
    dst[i + 3] = 255;
  }
}

}  // namespace

void copy_surface_into(Surface& dst, const Surface& src) {
  take_size(dst, src);
  if (!src.pixels.empty()) std::memcpy(dst.pixels.data(), src.pixels.data(), src.pixels.size());
}

void copy_opaque(Surface& dst, const Surface& src) {
  take_size(dst, src);
  const std::size_t words = src.pixels.size() / 4 * 4;
  opaque_words(dst.pixels.data(), src.pixels.data(), words);
  // A trailing partial word is copied as it is, as force_opaque leaves it.
  if (words < src.pixels.size()) {
    std::memcpy(dst.pixels.data() + words, src.pixels.data() + words, src.pixels.size() - words);
  }
}

void copy_under_fill(Surface& dst, const Surface& src, std::uint32_t colour, bool opaque) {
  take_size(dst, src);
  if (src.pixels.empty()) return;
  if (src.pixels.size() / 4 < src.pixel_count()) {
    std::memcpy(dst.pixels.data(), src.pixels.data(), src.pixels.size());
    fill_rect(dst, Rect{0, 0, dst.width, dst.height}, colour, BlendMode::Normal);
    if (opaque) force_opaque(dst);
    return;
  }
  const std::size_t row_bytes = std::size_t{src.width} * 4;
  for (std::uint32_t y = 0; y < src.height; ++y) {
    pixel::fill_row_from(dst.pixels.data() + y * row_bytes, src.pixels.data() + y * row_bytes,
                         colour, src.width, opaque);
  }
  const std::size_t done = row_bytes * src.height;
  if (done < src.pixels.size()) {
    std::memcpy(dst.pixels.data() + done, src.pixels.data() + done, src.pixels.size() - done);
    if (opaque) opaque_words(dst.pixels.data() + done, dst.pixels.data() + done, (src.pixels.size() - done) / 4 * 4);
  }
}

void force_opaque(Surface& picture) {
  opaque_words(picture.pixels.data(), picture.pixels.data(), picture.pixels.size() / 4 * 4);
}

}  // namespace quorel
