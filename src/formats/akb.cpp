#include "formats/akb.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "arc/lzss.h"
#include "common/byte_reader.h"
#include "common/format.h"
#include "encoding/encoding.h"
#include "formats/delta_rows.h"
#include "formats/image_limits.h"
#include "formats/magic_text.h"

namespace quorel {
namespace {

constexpr std::size_t kAkbHeaderSize = 32;
constexpr std::size_t kAkbPlusHeaderSize = 64;

// What the header says about the payload, checked against the canvas.
struct AkbLayout {
  bool empty_rect = true;
  int bytes_per_pixel = 4;
  std::uint64_t payload_size = 0;
};

Result<AkbLayout, FormatError> check_akb_layout(const AkbHeader& h) {
  if (static_cast<std::uint64_t>(h.width) * h.height > kMaxImagePixels) {
    return Err(FormatError::invalid_format(
        format("AKB canvas {}x{} exceeds safety limit", h.width, h.height)));
  }
  AkbLayout l;
  l.empty_rect = h.x1 <= h.x0 || h.y1 <= h.y0;
  if (l.empty_rect) return l;
  if (h.x1 > h.width || h.y1 > h.height || h.x0 < 0 || h.y0 < 0) {
    return Err(FormatError::invalid_format(
        format("AKB inner rect ({}, {}, {}, {}) out of bounds for {}x{}", h.x0, h.y0, h.x1, h.y1,
               h.width, h.height)));
  }
  l.bytes_per_pixel = (h.flags & kAkbRgb24) ? 3 : 4;
  const std::uint64_t w = static_cast<std::uint64_t>(h.x1 - h.x0);
  const std::uint64_t rows = static_cast<std::uint64_t>(h.y1 - h.y0);
  // Both sides are at most 65535 here; the check keeps the product honest
  // should the header fields ever widen.
  if (w != 0 && rows > UINT64_MAX / w / 4)
    return Err(FormatError::invalid_format("AKB inner rect overflow"));
  l.payload_size = w * rows * static_cast<std::uint64_t>(l.bytes_per_pixel);
  return l;
}

// Canvas pixels outside the inner rectangle (all of them when it is empty)
// take the stored background colour.
void fill_background(Surface& canvas, const AkbHeader& h, bool empty_rect) {
  const std::size_t width = canvas.width;
  if (width == 0 || canvas.height == 0) return;
  std::vector<std::uint8_t> row(width * 4);
  for (std::size_t x = 0; x < width; ++x) {
    row[4 * x] = h.background[2];
    row[4 * x + 1] = h.background[1];
    row[4 * x + 2] = h.background[0];
    row[4 * x + 3] = h.background[3];
  }
  for (std::uint32_t y = 0; y < canvas.height; ++y) {
    std::uint8_t* dst = canvas.pixels.data() + static_cast<std::size_t>(y) * width * 4;
    if (empty_rect || static_cast<std::int64_t>(y) < h.y0 || static_cast<std::int64_t>(y) >= h.y1) {
      std::memcpy(dst, row.data(), width * 4);
      continue;
    }
    const std::size_t x0 = static_cast<std::size_t>(h.x0), x1 = static_cast<std::size_t>(h.x1);
    std::memcpy(dst, row.data(), x0 * 4);
    std::memcpy(dst + x1 * 4, row.data(), (width - x1) * 4);
  }
}

// The inner rectangle's finished pixels, R, G, B, A, top row first, from the
// payload after the header; the rectangle is not empty.
Result<PixelBytes, FormatError> decode_rect_pixels(ByteView bytes, const AkbHeader& header,
                                                   const AkbLayout& layout) {
  const std::size_t offset = header.is_plus ? kAkbPlusHeaderSize : kAkbHeaderSize;
  const ByteView payload = bytes.subspan(offset);
  const std::size_t row_pixels = static_cast<std::size_t>(header.x1 - header.x0);
  const std::size_t rows = static_cast<std::size_t>(header.y1 - header.y0);
  const std::size_t stride = row_pixels * 4;
  PixelBytes data;
  if (layout.bytes_per_pixel == 3 && layout.payload_size <= lzss_output_bound(payload.size())) {
    // Room for the finished 4-byte pixels from the start, so that they are
    // finished where the 3-byte ones were unpacked, in one buffer. Only a
    // payload that can hold the picture gets it.
    try {
      data.reserve(std::max<std::size_t>(rows * stride, layout.payload_size + 256));
    } catch (const std::bad_alloc&) {
      // Unpacking reports what it cannot hold.
    }
  }
  auto unpacked = lzss_decode_exact_into(payload, layout.payload_size, data);
  if (!unpacked) return Err(FormatError::archive(unpacked.error().message()));
  // Stored rows run bottom-up and the prediction runs top-down, so stored
  // row k is finished from stored row k + 1; then the rows are turned upright.
  if (layout.bytes_per_pixel == 4) {
    std::uint8_t* base = data.data();
    delta_rows::first_row4(base + (rows - 1) * stride, base + (rows - 1) * stride, row_pixels);
    for (std::size_t k = rows - 1; k-- > 0;) {
      delta_rows::next_row4(base + k * stride, base + k * stride, base + (k + 1) * stride,
                            row_pixels);
    }
    delta_rows::reverse_rows(base, stride, rows);
    return data;
  }
  const std::uint8_t alpha = static_cast<std::uint8_t>(header.flags & 0xFF);
  const std::size_t stored_stride = row_pixels * 3;
  data.resize(rows * stride);
  std::uint8_t* base = data.data();
  delta_rows::first_row3_in_place(base + (rows - 1) * stride, base + (rows - 1) * stored_stride,
                                  row_pixels, alpha);
  for (std::size_t k = rows - 1; k-- > 0;) {
    delta_rows::next_row3_in_place(base + k * stride, base + k * stored_stride,
                                   base + (k + 1) * stride, row_pixels, alpha);
  }
  delta_rows::reverse_rows(base, stride, rows);
  return data;
}

Result<AkbImage, FormatError> decode_akb_checked(ByteView bytes, AkbHeader header,
                                                 const AkbLayout& layout) {
  const std::uint32_t width = header.width;
  const std::uint32_t height = header.height;
  AkbImage image;
  // With the background flag every pixel outside the rectangle (all of them
  // when it is empty) takes the background colour, so the canvas is not
  // cleared first; without it the rest stays transparent black.
  const bool fills_background = (header.flags & kAkbFillBackground) != 0;
  if (layout.empty_rect) {
    image.surface =
        fills_background ? Surface::for_overwrite(width, height) : Surface(width, height);
    if (fills_background) fill_background(image.surface, header, true);
    image.header = std::move(header);
    return image;
  }
  // The payload is unpacked before the canvas is made, so a short file that
  // claims a large picture costs no canvas.
  QUOREL_TRY(PixelBytes rect, decode_rect_pixels(bytes, header, layout));
  const std::size_t row_pixels = static_cast<std::size_t>(header.x1 - header.x0);
  const std::size_t rows = static_cast<std::size_t>(header.y1 - header.y0);
  if (row_pixels == width && rows == height) {
    // The rectangle is the whole canvas: its pixels are the picture.
    auto surface = Surface::from_rgba(width, height, std::move(rect));
    if (!surface) return Err(FormatError::invalid_format(surface.error().message()));
    image.surface = std::move(*surface);
  } else {
    image.surface =
        fills_background ? Surface::for_overwrite(width, height) : Surface(width, height);
    const std::size_t stride = row_pixels * 4;
    for (std::size_t r = 0; r < rows; ++r) {
      std::memcpy(image.surface.pixels.data() +
                      image.surface.offset(
                          static_cast<std::uint32_t>(header.x0),
                          static_cast<std::uint32_t>(header.y0 + static_cast<std::int32_t>(r))),
                  rect.data() + r * stride, stride);
    }
    if (fills_background) fill_background(image.surface, header, false);
  }
  image.header = std::move(header);
  return image;
}

// Draws a delta's rectangle pixels (`rect`, as decode_rect_pixels gives them)
// over `base`: every pixel but pure green (0, 255, 0) replaces the colour and
// keeps the base's alpha. The rectangle lies inside the canvas.
void compose_rect(Surface& base, const AkbHeader& h, const PixelBytes& rect) {
  const std::size_t row_pixels = static_cast<std::size_t>(h.x1 - h.x0);
  const std::size_t rows = static_cast<std::size_t>(h.y1 - h.y0);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint8_t* d = rect.data() + r * row_pixels * 4;
    std::uint8_t* p = base.pixels.data() +
                      base.offset(static_cast<std::uint32_t>(h.x0),
                                  static_cast<std::uint32_t>(h.y0 + static_cast<std::int32_t>(r)));
    for (std::size_t x = 0; x < row_pixels; ++x, d += 4, p += 4) {
      if (d[0] == 0 && d[1] == 255 && d[2] == 0) continue;
      p[0] = d[0];
      p[1] = d[1];
      p[2] = d[2];
    }
  }
}

// Draws `delta` over `base` in place (same canvas size checked by the caller).
void compose_in_place(Surface& base, const AkbImage& delta) {
  const AkbHeader& h = delta.header;
  if (!(h.x0 < h.x1 && h.y0 < h.y1)) return;
  const auto clamp = [](std::int64_t v, std::int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  const std::int64_t x0 = clamp(h.x0, base.width), x1 = clamp(h.x1, base.width);
  const std::int64_t y0 = clamp(h.y0, base.height), y1 = clamp(h.y1, base.height);
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * base.width;
    for (std::int64_t x = x0; x < x1; ++x) {
      const std::size_t at = (row + static_cast<std::size_t>(x)) * 4;
      const std::uint8_t* d = delta.surface.pixels.data() + at;
      if (d[0] == 0 && d[1] == 255 && d[2] == 0) continue;  // pure green: unchanged
      std::uint8_t* p = base.pixels.data() + at;
      p[0] = d[0];
      p[1] = d[1];
      p[2] = d[2];
    }
  }
}

Result<void, FormatError> check_compose(const Surface& base, const AkbImage& delta) {
  const Surface& d = delta.surface;
  if (base.width != d.width || base.height != d.height) {
    return Err(
        FormatError::invalid_format(format("AKB+ canvas mismatch: base is {}x{}, delta is {}x{}",
                                           base.width, base.height, d.width, d.height)));
  }
  const std::uint64_t count = static_cast<std::uint64_t>(base.width) * base.height;
  if (count > (1ull << 62) - 1) return Err(FormatError::invalid_format("AKB+ image size overflow"));
  if (base.pixels.size() != count * 4 || d.pixels.size() != count * 4) {
    return Err(FormatError::invalid_format("AKB+ pixel buffer length does not match dimensions"));
  }
  return {};
}

// One picture of a chain, held while the chain is walked: its header, its
// checked layout and the bytes a lookup returned (the first picture's bytes
// are the caller's).
struct ChainLink {
  AkbHeader header;
  AkbLayout layout;
  Bytes owned;
};

Result<AkbImage, FormatError> decode_chain(ByteView bytes, const PictureLookup& find_base,
                                           std::uint32_t depth) {
  // Walk the headers first, so a broken or missing base is found before any
  // canvas is made; then decode from the deepest base up, drawing each
  // delta's rectangle over the finished base in place: one canvas is alive.
  std::vector<ChainLink> links(1);
  const auto view_of = [&](std::size_t i) { return i == 0 ? bytes : ByteView(links[i].owned); };
  for (;;) {
    if (depth > kAkbMaxDepth) return Err(FormatError::akb_recursion(kAkbMaxDepth));
    const std::size_t i = links.size() - 1;
    QUOREL_TRY(links[i].header, parse_akb_header(view_of(i)));
    QUOREL_TRY(links[i].layout, check_akb_layout(links[i].header));
    if (i > 0) {
      const AkbHeader& base = links[i].header;
      const AkbHeader& delta = links[i - 1].header;
      if (base.width != delta.width || base.height != delta.height) {
        return Err(FormatError::invalid_format(
            format("AKB+ canvas mismatch: base is {}x{}, delta is {}x{}", base.width, base.height,
                   delta.width, delta.height)));
      }
    }
    if (!links[i].header.is_plus) break;
    const std::string& base_file = links[i].header.base_file;
    if (base_file == ".akb") return Err(FormatError::missing_akb_base(""));
    auto found = find_base(base_file);
    if (!found) return Err(FormatError::missing_akb_base(base_file));
    ChainLink next;
    next.owned = std::move(*found);
    links.push_back(std::move(next));
    ++depth;
  }

  try {
    std::size_t i = links.size() - 1;
    QUOREL_TRY(AkbImage result, decode_akb_checked(view_of(i), links[i].header, links[i].layout));
    while (i > 0) {
      links[i].owned = Bytes();
      --i;
      // A delta only ever shows inside its rectangle: decode just that.
      if (!links[i].layout.empty_rect) {
        QUOREL_TRY(const PixelBytes rect,
                   decode_rect_pixels(view_of(i), links[i].header, links[i].layout));
        compose_rect(result.surface, links[i].header, rect);
      }
      result.header = links[i].header;
    }
    return result;
  } catch (const std::bad_alloc&) {
    const AkbHeader& h = links.front().header;
    return Err(FormatError::invalid_format(
        format("AKB canvas {}x{} exceeds safety limit", h.width, h.height)));
  }
}

}  // namespace

Result<AkbHeader, FormatError> parse_akb_header(ByteView bytes) {
  if (bytes.size() < kAkbHeaderSize) {
    return Err(FormatError::invalid_format(
        format("AKB buffer too small: {} bytes (need >= {})", bytes.size(), kAkbHeaderSize)));
  }
  if (!(bytes[0] == 'A' && bytes[1] == 'K' && bytes[2] == 'B' &&
        (bytes[3] == ' ' || bytes[3] == '+'))) {
    return Err(FormatError::invalid_format("invalid AKB magic: " + magic_list_decimal(bytes)));
  }
  AkbHeader h;
  h.is_plus = bytes[3] == '+';
  if (h.is_plus && bytes.size() < kAkbPlusHeaderSize) {
    return Err(FormatError::invalid_format(
        format("AKB+ buffer too small: {} bytes (need >= {})", bytes.size(), kAkbPlusHeaderSize)));
  }
  h.width = read_u16le(bytes, 4);
  h.height = read_u16le(bytes, 6);
  h.flags = read_u32le(bytes, 8);
  h.background = {bytes[12], bytes[13], bytes[14], bytes[15]};
  h.x0 = read_i32le(bytes, 16);
  h.y0 = read_i32le(bytes, 20);
  h.x1 = read_i32le(bytes, 24);
  h.y1 = read_i32le(bytes, 28);
  if (h.is_plus) {
    std::size_t n = 0;
    while (n < 32 && bytes[32 + n] != 0) ++n;
    h.base_name = decode_guessed_text(bytes.subspan(32, n));
    h.base_file = akb_base_name(h.base_name);
  }
  return h;
}

std::string akb_base_name(std::string_view name) {
  return std::string(name.substr(0, name.find('.'))) + ".akb";
}

Result<AkbImage, FormatError> decode_akb(ByteView bytes) {
  QUOREL_TRY(AkbHeader header, parse_akb_header(bytes));
  QUOREL_TRY(const AkbLayout layout, check_akb_layout(header));
  const std::uint16_t width = header.width, height = header.height;
  try {
    return decode_akb_checked(bytes, std::move(header), layout);
  } catch (const std::bad_alloc&) {
    return Err(FormatError::invalid_format(
        format("AKB canvas {}x{} exceeds safety limit", width, height)));
  }
}

Result<Surface, FormatError> compose_akb_delta(const Surface& base, const AkbImage& delta) {
  QUOREL_TRY_VOID(check_compose(base, delta));
  try {
    Surface result = base;
    compose_in_place(result, delta);
    return result;
  } catch (const std::bad_alloc&) {
    return Err(FormatError::invalid_format("AKB+ image size overflow"));
  }
}

Result<AkbImage, FormatError> decode_akb_chain(ByteView bytes, const PictureLookup& lookup,
                                               std::uint32_t depth) {
  return decode_chain(bytes, lookup, depth);
}

}  // namespace quorel
