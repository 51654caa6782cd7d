/*
 * Decodes device-independent bitmaps, bare as inside icons and cursors or behind a BMP file
 * header, into top-down RGBA surfaces. read_layout checks the header and works out the dimensions,
 * bit depth, channel masks and where the colour table lies; decode_dib then locates the pixel rows
 * and hands them to dib_rows_to_rgba, which converts palette, 16-, 24- and 32-bit rows pixel by
 * pixel. For icons the stored height covers the colour rows and the AND mask together, so the
 * picture is half as tall and the 1-bit mask after the colour rows is unpacked separately.
 * decode_bmp only strips the 14-byte file header and applies its pixel offset.
 */
#include "formats/dib.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>

#include "common/byte_reader.h"
#include "common/format.h"
#include "formats/image_limits.h"

namespace quorel {
namespace {

FormatError fail(std::string text) { return FormatError::image_decode(std::move(text)); }

// One colour channel of a BI_BITFIELDS (or implied) layout, brought to 8 bits:
// scaled to the full range, or widened by a shift.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint64_t max = 0;
  int widen = -1;  // the left shift that widens to 8 bits; -1 scales

  // shift is the position of the mask's lowest bit and max the channel's largest value. Example:
  // green 0x07E0 gives shift 5, max 63, 6 bits; widening shifts left by 2, so 63 becomes 252,
  // while scaling gives (63*255+31)/63 = 255.
  Channel(std::uint32_t m, bool widen_by_shift) : mask(m) {
    if (m != 0) {
      shift = std::countr_zero(m);
      max = m >> shift;
      const int bits = std::bit_width(max);
      if (widen_by_shift && bits <= 8) widen = 8 - bits;
    }
  }
  std::uint8_t operator()(std::uint32_t v) const {
    // An empty mask reads 0 for every pixel.
    if (max == 0) return 0;
    const std::uint64_t x = (v & mask) >> shift;
    if (widen >= 0) return static_cast<std::uint8_t>(x << widen);
    // Channels wider than 8 bits always scale, rounding: a 10-bit value of 512 gives
    // (512*255+511)/1023 = 128.
    return static_cast<std::uint8_t>((x * 255 + max / 2) / max);
  }
};

struct Layout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // of the picture (half the stored height for icons)
  bool top_down = false;
  std::uint16_t bpp = 0;
  std::uint32_t compression = 0;
  std::array<std::uint32_t, 4> masks{};  // R, G, B, A
  bool alpha_channel = false;
  std::uint64_t table_start = 0;
  std::uint64_t table_entries = 0;
};

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

Result<Layout, FormatError> read_layout(ByteView dib, bool icon) {
  if (dib.size() < 4) return Err(fail("DIB header truncated"));
  // The header must be at least the 40-byte form and lie wholly within the data, which covers
  // every fixed read up to offset 40.
  const std::uint64_t header_size = read_u32le(dib, 0);
  if (header_size < 40) return Err(fail(format("unsupported DIB header size {}", header_size)));
  if (header_size > dib.size()) return Err(fail("DIB header truncated"));
  Layout l;
  const std::int64_t width = read_i32le(dib, 4);
  const std::int64_t stored_height = read_i32le(dib, 8);
  l.bpp = read_u16le(dib, 14);
  l.compression = read_u32le(dib, 16);
  const std::uint32_t colours_used = read_u32le(dib, 32);
  // A negative height means rows stored top first; icons then halve it, so a stored 64 gives 32
  // and a stored 1 gives 0, which is rejected.
  l.top_down = stored_height < 0;
  std::int64_t height = stored_height < 0 ? -stored_height : stored_height;
  if (icon) height /= 2;
  if (width <= 0 || height <= 0) {
    return Err(fail(format("invalid DIB dimensions {}x{}", width, stored_height)));
  }
  QUOREL_TRY_VOID(
      check_image_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)));
  l.width = static_cast<std::uint32_t>(width);
  l.height = static_cast<std::uint32_t>(height);

  // Palette and 24-bit rows must be uncompressed; 16 and 32 bits also accept BI_BITFIELDS; every
  // other depth fails.
  switch (l.bpp) {
    case 1:
    case 4:
    case 8:
    case 24:
      if (l.compression != kBiRgb) {
        return Err(fail(format("unsupported DIB compression {} at {} bits", l.compression, l.bpp)));
      }
      break;
    case 16:
    case 32:
      if (l.compression != kBiRgb && l.compression != kBiBitfields) {
        return Err(fail(format("unsupported DIB compression {} at {} bits", l.compression, l.bpp)));
      }
      break;
    default:
      return Err(fail(format("unsupported DIB bit depth {}", l.bpp)));
  }

  l.table_start = header_size;
  if (l.compression == kBiBitfields) {
    // The three colour masks sit at offset 40: right after a plain 40-byte
    // header, or inside the later header forms, which add an alpha mask.
    if (dib.size() < 52) return Err(fail("DIB colour masks truncated"));
    // Pixels then start at 52 or later, so the masks are never read as pixel rows.
    l.table_start = std::max<std::uint64_t>(header_size, 52);
    l.masks = {read_u32le(dib, 40), read_u32le(dib, 44), read_u32le(dib, 48),
               header_size >= 56 ? read_u32le(dib, 52) : 0u};
    l.alpha_channel = l.masks[3] != 0;
  } else if (l.bpp == 16) {
    // Implied 16-bit layout: five bits per colour and no alpha.
    l.masks = {0x7C00, 0x03E0, 0x001F, 0};
  } else if (l.bpp == 32) {
    // Implied 32-bit layout B, G, R, A; its alpha survives only if some pixel has nonzero alpha
    // (see decode_dib).
    l.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    l.alpha_channel = true;
  }

  if (l.bpp <= 8) {
    // A count of 0 means the full table: 8 bits give 256 entries (1024 bytes) and 4 bits give 16;
    // larger counts are capped at 256.
    l.table_entries =
        colours_used == 0 ? (1u << l.bpp) : std::min<std::uint32_t>(colours_used, 256);
    if (l.table_start + 4 * l.table_entries > dib.size()) {
      return Err(fail("DIB colour table truncated"));
    }
  }
  return l;
}

}  // namespace

void dib_rows_to_rgba(const DibRowFormat& f, ByteView table, std::uint64_t entries,
                      const std::uint8_t* rows, std::uint64_t stride, std::uint8_t* out) {
  std::array<std::array<std::uint8_t, 4>, 256> palette{};
  for (auto& c : palette) c = {0, 0, 0, 255};  // indexes past the table read black
  // The table is read only for palette depths, at most 256 entries of B, G, R and an unused byte;
  // the caller must supply 4 bytes per entry.
  const std::uint64_t used = f.bpp <= 8 ? std::min<std::uint64_t>(entries, 256) : 0;
  for (std::uint64_t i = 0; i < used; ++i) {
    const std::size_t at = static_cast<std::size_t>(4 * i);
    palette[i] = {table[at + 2], table[at + 1], table[at], 255};
  }
  const Channel r(f.masks[0], f.widen_by_shift), g(f.masks[1], f.widen_by_shift),
      b(f.masks[2], f.widen_by_shift), a(f.masks[3], f.widen_by_shift);

  for (std::uint32_t y = 0; y < f.height; ++y) {
    // Bottom-up rows are stored last first, so output row 0 comes from stored row height - 1.
    const std::uint64_t stored = f.top_down ? y : f.height - 1 - y;
    const std::uint8_t* row = rows + stored * stride;
    std::uint8_t* dst = out + static_cast<std::size_t>(y) * f.width * 4;
    for (std::uint32_t x = 0; x < f.width; ++x, dst += 4) {
      switch (f.bpp) {
        case 1:
        case 4:
        case 8: {
          const auto& c = palette[dib_palette_index(row, x, f.bpp)];
          dst[0] = c[0], dst[1] = c[1], dst[2] = c[2], dst[3] = c[3];
          break;
        }
        case 16: {
          const std::uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
          dst[0] = r(v), dst[1] = g(v), dst[2] = b(v);
          dst[3] = f.alpha_channel ? a(v) : 255;
          break;
        }
        case 24:
          dst[0] = row[3 * x + 2], dst[1] = row[3 * x + 1], dst[2] = row[3 * x], dst[3] = 255;
          break;
        default: {
          const std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
          // Uncompressed 32-bit rows take the direct B, G, R, A path; BI_BITFIELDS rows go through
          // the masks.
          if (f.bgra32) {
            dst[0] = p[2], dst[1] = p[1], dst[2] = p[0], dst[3] = f.alpha_channel ? p[3] : 255;
          } else {
            const std::uint32_t v = read_u32le(ByteView(p, 4), 0);
            dst[0] = r(v), dst[1] = g(v), dst[2] = b(v);
            dst[3] = f.alpha_channel ? a(v) : 255;
          }
          break;
        }
      }
    }
  }
}

Result<DibImage, FormatError> decode_dib(ByteView dib, const DibOptions& options) {
  QUOREL_TRY(const Layout l, read_layout(dib, options.icon));
  const std::uint64_t table_end = l.table_start + 4 * l.table_entries;
  // A pixel_offset of 0 means the rows follow the colour table, or the masks for BI_BITFIELDS.
  const std::uint64_t start = options.pixel_offset != 0 ? options.pixel_offset : table_end;
  if (start > dib.size()) return Err(fail("DIB pixel data offset past the end of the data"));
  // Rows are padded to 4 bytes: 24 bits at width 3 give (72+31)/32*4 = 12 bytes, and 1 bit at
  // width 5 gives 4.
  const std::uint64_t stride = (static_cast<std::uint64_t>(l.bpp) * l.width + 31) / 32 * 4;
  const std::uint64_t available = dib.size() - start;
  if (stride * l.height > available) return Err(fail("DIB pixel data truncated"));
  const ByteView px = dib.subspan(static_cast<std::size_t>(start));

  DibImage image;
  image.bits_per_pixel = l.bpp;
  try {
    // dib_rows_to_rgba writes all four bytes of every pixel.
    image.surface = Surface::for_overwrite(l.width, l.height);
    DibRowFormat rows;
    rows.width = l.width;
    rows.height = l.height;
    rows.top_down = l.top_down;
    rows.bpp = l.bpp;
    rows.masks = l.masks;
    rows.alpha_channel = l.alpha_channel;
    rows.bgra32 = l.compression == kBiRgb;
    dib_rows_to_rgba(rows, dib.subspan(static_cast<std::size_t>(l.table_start)), l.table_entries,
                     px.data(), stride, image.surface.pixels.data());

    if (l.alpha_channel) {
      std::uint8_t* p = image.surface.pixels.data();
      const std::size_t n = image.surface.pixels.size();
      bool any = false;
      // If every alpha byte is zero, the channel is taken as unused: has_alpha is false and every
      // pixel is made opaque.
      for (std::size_t i = 3; i < n && !any; i += 4) any = p[i] != 0;
      image.has_alpha = any;
      if (!any) {
        for (std::size_t i = 3; i < n; i += 4) p[i] = 255;
      }
    }

    if (options.icon) {
      const std::uint64_t mask_stride = (static_cast<std::uint64_t>(l.width) + 31) / 32 * 4;
      const std::uint64_t mask_start = stride * l.height;
      // The 1-bit AND mask follows the colour rows, its rows also padded to 4 bytes; if it is
      // missing or short, and_mask stays empty and decoding still succeeds.
      if (mask_stride * l.height <= px.size() - mask_start) {
        image.and_mask.resize(static_cast<std::size_t>(l.width) * l.height);
        for (std::uint32_t y = 0; y < l.height; ++y) {
          const std::uint64_t stored = l.top_down ? y : l.height - 1 - y;
          const std::uint8_t* row = px.data() + mask_start + stored * mask_stride;
          std::uint8_t* dst = image.and_mask.data() + static_cast<std::size_t>(y) * l.width;
          // Bit 7 of each byte is the leftmost of its eight pixels.
          for (std::uint32_t x = 0; x < l.width; ++x) dst[x] = (row[x / 8] >> (7 - x % 8)) & 1;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // An allocation failure becomes an ordinary decode error.
    return Err(fail(format("out of memory for a {}x{} bitmap", l.width, l.height)));
  }
  return image;
}

Result<Surface, FormatError> decode_bmp(ByteView file) {
  // Needs the 14-byte file header plus the DIB header's size field.
  if (file.size() < 14 + 4 || file[0] != 'B' || file[1] != 'M') {
    return Err(fail("not a BMP file"));
  }
  const ByteView dib = file.subspan(14);
  const std::uint64_t data_offset = read_u32le(file, 10);
  DibOptions options;
  // A file-header offset that points into the headers is ignored; the rows
  // then follow the colour table as they do without a file header.
  const std::uint64_t header_size = read_u32le(dib, 0);
  // The file offset counts from the start of the file, hence minus 14. Example: offset 54 with a
  // 40-byte header gives 40; an offset of 0 is ignored.
  if (data_offset >= 14 + header_size) options.pixel_offset = data_offset - 14;
  QUOREL_TRY(DibImage image, decode_dib(dib, options));
  // Only the surface is returned; the bit depth and the alpha flag are dropped.
  return std::move(image.surface);
}

}  // namespace quorel
