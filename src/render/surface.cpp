/*
 * Implements the picture type and its drawing primitives over a flat RGBA8 byte buffer addressed
 * through Surface::offset. The makers check that width * height * 4 fits and, when bytes are
 * supplied, that their length matches, so the drawing code can index rows directly. clip_rect
 * turns a signed rectangle into a half-open box inside the canvas. fill_rect, draw_rect_outline
 * and blit_scaled each clip first and then pass whole row runs to the pixel row helpers with the
 * chosen blend mode. blit_scaled maps each destination pixel back to a source pixel by nearest
 * neighbour, and it builds a gathered row unless it can read the source row in place.
 */
#include "render/surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "common/format.h"
#include "render/blend_inline.h"
#include "render/blend_rows.h"
#include "render/pixel_math.h"

namespace quorel {

namespace {

// Reads four pixel bytes as a colour word with byte 0 in the low bits, so the result does not
// depend on the host's byte order.
inline std::uint32_t load_word(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Inverse of load_word: writes the low byte first, keeping the R, G, B, A byte order.
inline void store_word(std::uint8_t* p, std::uint32_t w) {
  p[0] = static_cast<std::uint8_t>(w);
  p[1] = static_cast<std::uint8_t>(w >> 8);
  p[2] = static_cast<std::uint8_t>(w >> 16);
  p[3] = static_cast<std::uint8_t>(w >> 24);
}

// Largest accepted pixel count; above it, count * 4 would wrap in 64 bits.
constexpr std::uint64_t kMaxPixelProduct = (std::uint64_t{1} << 62) - 1;

}  // namespace

ClipBox clip_rect(const Rect& rect, std::uint32_t canvas_width, std::uint32_t canvas_height) {
  // Sizes take part as signed values: 2^31 and more are negative and clip to nothing.
  const auto w = static_cast<std::int32_t>(rect.width);
  const auto h = static_cast<std::int32_t>(rect.height);
  const std::int64_t cw = canvas_width;
  const std::int64_t ch = canvas_height;
  ClipBox box;
  // Example: x = -5 with width 10 on an 8-wide canvas gives x0 = 0 and x1 = min(8, 5) = 5, a box 5
  // columns wide; x = 20 gives x0 = 20 and x1 = 8, which is empty.
  box.x0 = std::max(rect.x, 0);
  box.y0 = std::max(rect.y, 0);
  box.x1 = pixel::saturate_i32(std::min<std::int64_t>(cw, pixel::add_sat(rect.x, w)));
  box.y1 = pixel::saturate_i32(std::min<std::int64_t>(ch, pixel::add_sat(rect.y, h)));
  return box;
}

namespace {

// w * h * 4 as a byte count; a size past what memory can hold is the same
// allocation failure as any other, never a wrapped, smaller count.
std::size_t checked_byte_size(std::uint32_t w, std::uint32_t h) {
  // Multiplied in 64 bits so that two 32-bit sizes cannot wrap before the check; where size_t is
  // 32 bits, this caps a surface at 2^30 - 1 pixels.
  const std::uint64_t count = static_cast<std::uint64_t>(w) * h;
  if (count > std::numeric_limits<std::size_t>::max() / 4) throw std::bad_alloc();
  return static_cast<std::size_t>(count) * 4;
}

}  // namespace

// Zero-filled pixels, unlike for_overwrite; throws std::bad_alloc when the byte size does not fit.
Surface::Surface(std::uint32_t w, std::uint32_t h)
    : pixels(checked_byte_size(w, h), 0), width(w), height(h) {}

Surface Surface::for_overwrite(std::uint32_t w, std::uint32_t h) {
  Surface s;
  s.pixels = PixelBytes(checked_byte_size(w, h));
  s.width = w;
  s.height = h;
  return s;
}

Result<Surface, RenderError> Surface::from_rgba(std::uint32_t w, std::uint32_t h,
                                                PixelBytes bytes) {
  // Example: a 3 x 2 surface expects exactly 24 bytes; any other length is an error.
  const std::uint64_t count = static_cast<std::uint64_t>(w) * h;
  if (count > kMaxPixelProduct) {
    return Err(RenderError::invalid_surface("surface byte size overflow"));
  }
  const std::uint64_t expected = count * 4;
  if (bytes.size() != expected) {
    const std::size_t got = bytes.size();
    // Empties the passed buffer before the error is built and returned, so its bytes are not kept
    // alive by this call.
    bytes = {};
    return Err(RenderError::invalid_surface(
        format("expected {} bytes for {}x{} RGBA, got {}", expected, w, h, got)));
  }
  Surface s;
  s.pixels = std::move(bytes);
  s.width = w;
  s.height = h;
  return s;
}

Result<Surface, RenderError> Surface::from_slice(std::uint32_t w, std::uint32_t h,
                                                 std::span<const std::uint8_t> bytes) {
  const std::uint64_t count = static_cast<std::uint64_t>(w) * h;
  if (count > kMaxPixelProduct) {
    return Err(RenderError::invalid_surface("surface byte size overflow"));
  }
  // Checked before copying, so a slice of the wrong length is rejected without allocating;
  // from_rgba then checks the copy again.
  if (bytes.size() != count * 4) {
    return Err(RenderError::invalid_surface(
        format("expected {} bytes for {}x{} RGBA, got {}", count * 4, w, h, bytes.size())));
  }
  return from_rgba(w, h, PixelBytes::copy_of(bytes.data(), bytes.size()));
}

Result<Surface, RenderError> Surface::try_clone() const {
  // from_rgba takes its bytes by value, so pixels is copied here; the origin is set afterwards
  // because from_rgba leaves it at (0, 0).
  QUOREL_TRY(Surface copy, from_rgba(width, height, pixels));
  copy.origin_x = origin_x;
  copy.origin_y = origin_y;
  return copy;
}

std::uint32_t Surface::pixel(std::uint32_t x, std::uint32_t y) const {
  return load_word(pixels.data() + offset(x, y));
}

void Surface::set_pixel(std::uint32_t x, std::uint32_t y, std::uint32_t colour) {
  store_word(pixels.data() + offset(x, y), colour);
}

std::uint32_t blend_pixel(std::uint32_t dst, std::uint32_t src, BlendMode mode) {
  return pixel::blend_word(dst, src, mode);
}

void fill_rect(Surface& surface, const Rect& rect, std::uint32_t colour, BlendMode mode) {
  // Draws nothing when the buffer holds fewer than width * height pixels, so every row reached
  // through offset lies inside it.
  if (surface.pixels.size() / 4 < surface.pixel_count()) return;
  const ClipBox box = clip_rect(rect, surface.width, surface.height);
  if (box.empty()) return;
  for (std::int32_t y = box.y0; y < box.y1; ++y) {
    std::uint8_t* row = surface.pixels.data() + surface.offset(static_cast<std::uint32_t>(box.x0),
                                                               static_cast<std::uint32_t>(y));
    pixel::fill_row(mode, row, colour, box.width());
  }
}

void draw_rect_outline(Surface& surface, const Rect& rect, std::int32_t thickness,
                       std::uint32_t colour, BlendMode mode) {
  // Bands are sized so that no pixel is filled twice, which matters for modes such as Add.
  // Example: 10 x 10 with thickness 3 gives top rows 0-2, bottom rows 7-9, and side bands over
  // rows 3-6 at columns 0-2 and 7-9.
  if (thickness <= 0 || rect.width == 0 || rect.height == 0) return;
  const auto t = static_cast<std::uint32_t>(thickness);
  const std::uint32_t w = rect.width;
  const std::uint32_t h = rect.height;
  fill_rect(surface, Rect{rect.x, rect.y, w, std::min(h, t)}, colour, mode);
  if (t < h) {
    // When the rectangle is shorter than two bands, the bottom band shrinks to the rows below the
    // top one: height 5 with thickness 3 gives rows 0-2 and 3-4.
    const std::uint32_t b = std::min(h - t, t);
    const std::int32_t yb = pixel::add_sat(pixel::add_sat(rect.y, h), -std::int64_t{b});
    fill_rect(surface, Rect{rect.x, yb, w, b}, colour, mode);
  }
  // Widened so that 2 * t cannot wrap; side bands exist only when rows remain between the top and
  // bottom bands.
  if (static_cast<std::uint64_t>(h) <= 2 * static_cast<std::uint64_t>(t)) return;
  const std::uint32_t m = h - 2 * t;
  const std::int32_t ym = pixel::add_sat(rect.y, t);
  fill_rect(surface, Rect{rect.x, ym, std::min(w, t), m}, colour, mode);
  if (t < w) {
    // The right band likewise takes only the columns past the left band: width 4 with thickness 3
    // gives columns 0-2 and column 3.
    const std::uint32_t r = std::min(w - t, t);
    const std::int32_t xr = pixel::add_sat(pixel::add_sat(rect.x, w), -std::int64_t{r});
    fill_rect(surface, Rect{xr, ym, r, m}, colour, mode);
  }
}

void blit_scaled(Surface& dst, const Surface& src_in, const BlitParams& p) {
  // Empty pictures, zero opacity, buffers shorter than their stated size and near-zero scales all
  // draw nothing.
  if (dst.empty() || src_in.empty() || p.opacity == 0) return;
  if (dst.pixels.size() / 4 < dst.pixel_count() ||
      src_in.pixels.size() / 4 < src_in.pixel_count()) {
    return;
  }
  if (std::fabs(p.scale_x) <= 1e-6f || std::fabs(p.scale_y) <= 1e-6f) return;

  const ClipBox area = clip_rect(p.src_rect.value_or(Rect{0, 0, src_in.width, src_in.height}),
                                 src_in.width, src_in.height);
  if (area.empty()) return;
  const std::uint32_t cw = area.width();
  const std::uint32_t ch = area.height();

  // The scaled area's size in the destination, rounded and at least 1: a 10-column area at scale
  // -1.5 gives dw = 15.
  const std::int32_t dw = std::max(
      1,
      pixel::float_to_i32(pixel::round_half_away(std::fabs(p.scale_x) * static_cast<float>(cw))));
  const std::int32_t dh = std::max(
      1,
      pixel::float_to_i32(pixel::round_half_away(std::fabs(p.scale_y) * static_cast<float>(ch))));

  const ClipBox clip =
      p.clip ? clip_rect(*p.clip, dst.width, dst.height)
             : ClipBox{0, 0, pixel::saturate_i32(dst.width), pixel::saturate_i32(dst.height)};
  if (clip.empty()) return;
  // [bx0, bx1) x [by0, by1) is where the scaled area overlaps the clip; only those pixels are
  // visited.
  const std::int32_t bx0 = std::max(p.dst_x, clip.x0);
  const std::int32_t bx1 = std::min(clip.x1, pixel::add_sat(p.dst_x, dw));
  const std::int32_t by0 = std::max(p.dst_y, clip.y0);
  const std::int32_t by1 = std::min(clip.y1, pixel::add_sat(p.dst_y, dh));
  if (bx1 <= bx0 || by1 <= by0) return;

  // Drawing a picture onto itself reads from a copy of it, so no pixel is
  // read after it was drawn over.
  Surface own_copy;
  if (&dst == &src_in) own_copy = src_in;
  const Surface& src = &dst == &src_in ? own_copy : src_in;

  // The scale's sign and the flip cancel each other: scale -1 with flip_x set draws unmirrored.
  const bool mx = (p.scale_x < 0) != p.flip_x;
  const bool my = (p.scale_y < 0) != p.flip_y;
  // Source pixels per destination pixel: 10 source columns over dw = 15 gives rx of about 0.667.
  const float rx = static_cast<float>(cw) / static_cast<float>(dw);
  const float ry = static_cast<float>(ch) / static_cast<float>(dh);

  // Maps an offset within the scaled area to floor(o * ratio), clamped to the area so float error
  // cannot step past its last pixel. Example: o = 14 with ratio 10/15 gives 9.
  const auto source_index = [](std::int64_t o, float ratio, std::uint32_t size) -> std::uint32_t {
    const std::int64_t v = pixel::float_to_i64(std::floor(static_cast<float>(o) * ratio));
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, std::int64_t{size} - 1));
  };

  const bool plain = !p.tint && p.opacity == 255;
  // Scale 1 without mirroring maps columns one to one (exactly, below 2^24).
  const bool identity_x = !mx && dw == static_cast<std::int64_t>(cw) && cw < (1u << 24);
  const std::uint32_t sx0 = static_cast<std::uint32_t>(area.x0);
  const std::uint32_t sy0 = static_cast<std::uint32_t>(area.y0);
  const auto run = static_cast<std::size_t>(std::int64_t{bx1} - bx0);

  // Rows that need gathering (scaled, mirrored, tinted) are built here first.
  std::vector<std::uint8_t> gathered;
  // Left empty on the fast path, where source rows are read in place.
  if (!(identity_x && plain)) gathered.resize(run * 4);

  for (std::int32_t y = by0; y < by1; ++y) {
    // Mirrored rows count from the far edge: the first row drawn, y = dst_y, reads offset dh - 1,
    // the area's last row.
    const std::int64_t oy = my ? std::int64_t{p.dst_y} + dh - 1 - y : std::int64_t{y} - p.dst_y;
    const std::uint32_t sy = sy0 + source_index(oy, ry, ch);
    const std::uint8_t* srow = src.pixels.data() + src.offset(0, sy);
    std::uint8_t* drow = dst.pixels.data() +
                         dst.offset(static_cast<std::uint32_t>(bx0), static_cast<std::uint32_t>(y));
    const std::uint8_t* from = nullptr;
    if (identity_x && plain) {
      // Columns map one to one, so blend_row reads the source row directly, starting at the column
      // that lands on bx0.
      from = srow + (sx0 + static_cast<std::size_t>(std::int64_t{bx0} - p.dst_x)) * 4;
    } else {
      for (std::size_t i = 0; i < run; ++i) {
        const std::int64_t x = std::int64_t{bx0} + static_cast<std::int64_t>(i);
        std::uint32_t sx;
        if (identity_x) {
          sx = sx0 + static_cast<std::uint32_t>(x - p.dst_x);
        } else {
          const std::int64_t ox = mx ? std::int64_t{p.dst_x} + dw - 1 - x : x - p.dst_x;
          sx = sx0 + source_index(ox, rx, cw);
        }
        std::uint32_t s = load_word(srow + static_cast<std::size_t>(sx) * 4);
        if (!plain) {
          // Tint scales each channel by its own factor, then opacity scales only the alpha, so
          // colours stay straight rather than premultiplied.
          std::uint32_t r = pixel::channel(s, 0), g = pixel::channel(s, 1),
                        b = pixel::channel(s, 2), a = pixel::channel(s, 3);
          if (p.tint) {
            const auto& t = *p.tint;
            r = pixel::mul255(r, t[0]);
            g = pixel::mul255(g, t[1]);
            b = pixel::mul255(b, t[2]);
            a = pixel::mul255(a, t[3]);
          }
          if (p.opacity < 255) a = pixel::mul255(a, p.opacity);
          s = r | (g << 8) | (b << 16) | (a << 24);
        }
        store_word(gathered.data() + i * 4, s);
      }
      from = gathered.data();
    }
    pixel::blend_row(p.blend, drow, from, run);
  }
}

}  // namespace quorel
