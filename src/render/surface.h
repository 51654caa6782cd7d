// The engine's picture type and the drawing primitives that work on a single
// picture: straight-alpha RGBA8 surfaces, rectangle clipping, the per-pixel
// blend modes, rectangle fills and outlines, and the scaled blit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/overwrite_buffer.h"
#include "common/result.h"
#include "render/render_error.h"

namespace quorel {

// A rectangle on a picture. Sizes are unsigned; they take part in clipping as
// signed values, so a size of 2^31 or more clips to nothing.
struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Rect&) const = default;
};

// A clipped area: columns [x0, x1) and rows [y0, y1); empty when x1 <= x0 or y1 <= y0.
struct ClipBox {
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  std::uint32_t width() const { return empty() ? 0 : static_cast<std::uint32_t>(x1 - x0); }
  std::uint32_t height() const { return empty() ? 0 : static_cast<std::uint32_t>(y1 - y0); }
  bool operator==(const ClipBox&) const = default;
};

// Clips `rect` against a canvas of `canvas_width` x `canvas_height` with
// saturating signed 32-bit edges.
ClipBox clip_rect(const Rect& rect, std::uint32_t canvas_width, std::uint32_t canvas_height);

// A colour word: R in bits 0-7, G 8-15, B 16-23, A 24-31 (its little-endian
// bytes are the pixel bytes).
constexpr std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
         (static_cast<std::uint32_t>(b) << 16) | (static_cast<std::uint32_t>(a) << 24);
}
inline constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

// A picture's bytes: made unset by size, so a maker that writes every pixel
// does not clear them first.
using PixelBytes = OverwriteBytes;

// Straight-alpha RGBA8 picture: bytes R, G, B, A per pixel, rows without gaps.
// Copying a Surface copies its pixels.
struct Surface {
  PixelBytes pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Where the picture belongs on screen when its file stores a placement.
  std::int32_t origin_x = 0;
  std::int32_t origin_y = 0;

  Surface() = default;
  // Transparent black, origin (0, 0). Callers bound the size first.
  Surface(std::uint32_t w, std::uint32_t h);
  // The same size with the pixels left unset, for a maker that writes every
  // pixel on every path that returns the picture.
  static Surface for_overwrite(std::uint32_t w, std::uint32_t h);

  // Takes `bytes` as the pixels when it holds exactly w * h * 4 bytes.
  static Result<Surface, RenderError> from_rgba(std::uint32_t w, std::uint32_t h, PixelBytes bytes);
  // Copies decoded pixels; same checks as from_rgba.
  static Result<Surface, RenderError> from_slice(std::uint32_t w, std::uint32_t h,
                                                 std::span<const std::uint8_t> bytes);
  // A copy of pixels, size and origin.
  Result<Surface, RenderError> try_clone() const;

  std::size_t pixel_count() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
  bool empty() const { return width == 0 || height == 0; }
  std::size_t offset(std::uint32_t x, std::uint32_t y) const {
    return (static_cast<std::size_t>(y) * width + x) * 4;
  }
  // Colour word of pixel (x, y); the point must lie inside.
  std::uint32_t pixel(std::uint32_t x, std::uint32_t y) const;
  void set_pixel(std::uint32_t x, std::uint32_t y, std::uint32_t colour);

  bool operator==(const Surface&) const = default;
};

enum class BlendMode : std::uint8_t {
  Normal = 0,
  Copy = 1,
  Add = 2,
  Subtract = 3,
  Multiply = 4,
  Screen = 5,
  Darken = 6,
  Lighten = 7,
  LuminanceMask = 8,
};

struct BlitParams {
  std::optional<Rect> src_rect;  // absent: the whole source
  std::optional<Rect> clip;      // absent: the whole destination
  std::int32_t dst_x = 0;
  std::int32_t dst_y = 0;
  float scale_x = 1.0f;  // negative mirrors that axis
  float scale_y = 1.0f;
  bool flip_x = false;  // combined with the sign of the scale by exclusive or
  bool flip_y = false;
  std::optional<std::array<std::uint8_t, 4>> tint;  // R, G, B, A multipliers
  BlendMode blend = BlendMode::Normal;
  std::uint8_t opacity = 255;  // extra multiplier for the source alpha
};

// The new destination colour of `dst` under `src`.
std::uint32_t blend_pixel(std::uint32_t dst, std::uint32_t src, BlendMode mode);

// Blends `colour` onto every pixel of the clipped rectangle.
void fill_rect(Surface& surface, const Rect& rect, std::uint32_t colour, BlendMode mode);

// Four bands of `thickness` inside the rectangle, corners drawn once.
void draw_rect_outline(Surface& surface, const Rect& rect, std::int32_t thickness,
                       std::uint32_t colour, BlendMode mode);

// Nearest-neighbour scaled drawing with mirroring, tint, opacity and blending.
void blit_scaled(Surface& dst, const Surface& src, const BlitParams& params);

}  // namespace quorel
