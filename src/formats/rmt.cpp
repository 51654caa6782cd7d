/*
 * Decodes an RMT picture: a 20-byte header holding the magic "RMT " and four little-endian signed
 * 32-bit edges x0, y0, x1, y1, then LZSS-packed RGBA rows stored bottom row first, each row a
 * delta of the one below it. parse_rmt_header checks the magic and the rectangle, and decode_rmt
 * relies on that check. decode_rmt then bounds the pixel count, unpacks the rows, undoes the
 * deltas, turns the rows upright and places the surface at (x0, y0).
 */
#include "formats/rmt.h"

#include <new>

#include "arc/lzss.h"
#include "common/byte_reader.h"
#include "common/format.h"
#include "formats/delta_rows.h"
#include "formats/image_limits.h"
#include "formats/magic_text.h"

namespace quorel {
namespace {

constexpr std::size_t kRmtHeaderSize = 20;

}  // namespace

Result<RmtHeader, FormatError> parse_rmt_header(ByteView bytes) {
  if (bytes.size() < kRmtHeaderSize) {
    return Err(FormatError::invalid_format(
        format("RMT buffer too small: {} bytes (need >= {})", bytes.size(), kRmtHeaderSize)));
  }
  if (!(bytes[0] == 'R' && bytes[1] == 'M' && bytes[2] == 'T' && bytes[3] == ' ')) {
    return Err(FormatError::invalid_format("invalid RMT magic: " + magic_list_decimal(bytes)));
  }
  RmtHeader h;
  h.x0 = read_i32le(bytes, 4);
  h.y0 = read_i32le(bytes, 8);
  h.x1 = read_i32le(bytes, 12);
  h.y1 = read_i32le(bytes, 16);
  // Subtracting in 64 bits keeps extreme edges from wrapping: x0 = -2147483648 and x1 = 2147483647
  // give w = 4294967295, which the side limit then rejects.
  const std::int64_t w = static_cast<std::int64_t>(h.x1) - h.x0;
  const std::int64_t ht = static_cast<std::int64_t>(h.y1) - h.y0;
  if (w < 0 || ht < 0 || w > kRmtMaxSide || ht > kRmtMaxSide) {
    return Err(FormatError::invalid_format(
        format("invalid RMT rect: ({}, {}, {}, {})", h.x0, h.y0, h.x1, h.y1)));
  }
  return h;
}

Result<RmtImage, FormatError> decode_rmt(ByteView bytes) {
  QUOREL_TRY(const RmtHeader h, parse_rmt_header(bytes));
  const std::uint64_t w = static_cast<std::uint64_t>(static_cast<std::int64_t>(h.x1) - h.x0);
  const std::uint64_t ht = static_cast<std::uint64_t>(static_cast<std::int64_t>(h.y1) - h.y0);
  // Each side is at most 32768 here, so the product is at most 2^30 and cannot overflow.
  if (w * ht > kMaxImagePixels) {
    return Err(FormatError::invalid_format(format("RMT image {}x{} exceeds safety limit", w, ht)));
  }
  RmtImage image;
  image.header = h;
  try {
    // An empty rectangle, such as x0 == x1, reads nothing after the header.
    if (w * ht == 0) {
      image.surface = Surface(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(ht));
    } else {
      PixelBytes data;
      auto unpacked = lzss_decode_exact_into(bytes.subspan(kRmtHeaderSize), w * ht * 4, data);
      if (!unpacked) return Err(FormatError::archive(unpacked.error().message()));
      // The first stored row is the bottom one and starts the prediction;
      // each later stored row (one row up) adds the row before it. The rows
      // are finished where they were unpacked, then turned upright.
      const std::size_t stride = static_cast<std::size_t>(w) * 4;
      const std::size_t rows = static_cast<std::size_t>(ht);
      std::uint8_t* base = data.data();
      delta_rows::first_row4(base, base, static_cast<std::size_t>(w));
      for (std::size_t i = 1; i < rows; ++i) {
        delta_rows::next_row4(base + i * stride, base + i * stride, base + (i - 1) * stride,
                              static_cast<std::size_t>(w));
      }
      // For example, with 3 x 2 the stride is 12; stored row 0 is the bottom row, and after the
      // swap it becomes row 1.
      delta_rows::reverse_rows(base, stride, rows);
      auto surface = Surface::from_rgba(static_cast<std::uint32_t>(w),
                                        static_cast<std::uint32_t>(ht), std::move(data));
      if (!surface) return Err(FormatError::invalid_format(surface.error().message()));
      image.surface = std::move(*surface);
    }
    image.surface.origin_x = h.x0;
    image.surface.origin_y = h.y0;
  } catch (const std::bad_alloc&) {
    return Err(FormatError::invalid_format(format("RMT image {}x{} exceeds safety limit", w, ht)));
  }
  return image;
}

}  // namespace quorel
