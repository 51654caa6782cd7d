// Device-independent bitmaps: the pixel part of BMP files and of icon and
// cursor images. Reads BITMAPINFOHEADER and its later forms (V4, V5) with
// BI_RGB or BI_BITFIELDS at 1, 4, 8, 16, 24 and 32 bits, bottom-up or top-down.
#pragma once

#include <array>
#include <cstdint>

#include "common/bytes.h"
#include "common/result.h"
#include "formats/format_error.h"
#include "render/surface.h"

namespace quorel {

struct DibOptions {
  // Icon layout: the header height counts the colour bitmap and the 1-bit AND
  // mask that follows it, so the picture is half as tall; the mask is returned
  // when the data holds it whole.
  bool icon = false;
  // Where the pixel rows start, counted from the start of the DIB; 0 = right
  // after the header, its colour masks and its colour table.
  std::uint64_t pixel_offset = 0;
};

struct DibImage {
  Surface surface;  // straight RGBA, top row first
  std::uint16_t bits_per_pixel = 0;
  // The file stores alpha that is in use: an alpha channel with at least one
  // non-zero value. An alpha channel that is zero everywhere is taken as
  // opaque, since many writers leave that byte unset.
  bool has_alpha = false;
  // Icon layout only: one byte per pixel, top row first, 1 where the AND mask
  // bit is set; empty when there is no mask.
  Bytes and_mask;
};

// The stored form of a DIB's pixel rows, as its header gives it.
struct DibRowFormat {
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // rows to convert
  bool top_down = false;
  std::uint16_t bpp = 0;  // 1, 4, 8, 16, 24 or 32
  // R, G, B, A masks of 16- and 32-bit pixels; A is read only with an alpha channel.
  std::array<std::uint32_t, 4> masks{};
  bool alpha_channel = false;
  // 32-bit pixels are plain B, G, R, A bytes whatever the masks say.
  bool bgra32 = false;
  // Channels narrower than 8 bits are widened by a left shift, as the
  // system's cursor code does, instead of scaled to the full range.
  bool widen_by_shift = false;
};

// Converts the stored rows (`stride` bytes apart, from `rows`) into straight
// RGBA, top row first, width * height * 4 bytes at `out`. `table` holds the
// colour table (B, G, R, reserved) of 1-, 4- and 8-bit pixels, `entries`
// long; indexes past it read opaque black. The caller has checked that the
// rows and the table lie inside the data.
void dib_rows_to_rgba(const DibRowFormat& format, ByteView table, std::uint64_t entries,
                      const std::uint8_t* rows, std::uint64_t stride, std::uint8_t* out);

// `dib` starts at the info header (no file header).
// The palette index of pixel x in a DIB row of 1, 4 or 8 bits per pixel,
// most significant bits first.
inline std::uint32_t dib_palette_index(const std::uint8_t* row, std::uint32_t x,
                                       std::uint32_t bpp) {
  if (bpp == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
  if (bpp == 4) return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
  return row[x];
}

Result<DibImage, FormatError> decode_dib(ByteView dib, const DibOptions& options = {});

// A whole .bmp file ("BM" file header, then a DIB).
Result<Surface, FormatError> decode_bmp(ByteView file);

}  // namespace quorel
