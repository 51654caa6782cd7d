// PNG through libpng's row interface. libpng reports errors by longjmp, so the
// setjmp frame below holds nothing that needs a destructor, and the libpng
// structures are released by the caller on every path.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/byte_reader.h"
#include "formats/image_limits.h"
#include "formats/standard_image.h"

namespace quorel {
namespace {

struct PngSource {
  ByteView data;
  std::size_t pos = 0;
  char error[200] = {};
};

void png_read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > src->data.size() - src->pos) png_error(png, "unexpected end of PNG data");
  std::memcpy(out, src->data.data() + src->pos, n);
  src->pos += n;
}

void png_read_on_error(png_structp png, png_const_charp message) {
  auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(src->error, sizeof src->error, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

void png_read_on_warning(png_structp, png_const_charp) {}

enum class PngOutcome { Ok, Failed, TooLarge, TooLittleData };

// The bytes of all IDAT chunks, walking the chunks as stored (the walk stops
// where a chunk does not fit; libpng reports that itself).
std::uint64_t idat_bytes(ByteView bytes) {
  std::uint64_t total = 0;
  for (std::uint64_t pos = 8; pos + 12 <= bytes.size();) {
    const std::uint64_t len = read_u32be(bytes, pos);
    if (len > bytes.size() - pos - 12) break;
    if (std::memcmp(bytes.data() + pos + 4, "IDAT", 4) == 0) total += len;
    pos += 12 + len;
  }
  return total;
}

// Deflate gives at most 1032 bytes for one compressed byte (a 258-byte match
// in two 1-bit codes), so image data shorter than the pixels' bytes / 1032
// cannot fill the picture; refusing it spares allocating a picture a tiny
// file only claims.
bool idat_can_fill(ByteView bytes, png_uint_32 width, png_uint_32 height, int depth,
                   int colour) {
  const int channels = colour == PNG_COLOR_TYPE_RGB          ? 3
                       : colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                       : colour == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                             : 1;
  const std::uint64_t pixel_bytes = std::uint64_t{width} * height *
                                    static_cast<std::uint64_t>(depth * channels) / 8;
  return idat_bytes(bytes) >= pixel_bytes / 1032;
}

// Reads the header, sets up the RGBA8 transforms and fills `out`.
PngOutcome read_png(png_structp png, png_infop info, ByteView bytes, Surface* out,
                    png_uint_32* size) {
  if (setjmp(png_jmpbuf(png))) return PngOutcome::Failed;
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
  size[0] = width;
  size[1] = height;
  if (!check_image_size(width, height)) return PngOutcome::TooLarge;
  if (!idat_can_fill(bytes, width, height, depth, colour)) return PngOutcome::TooLittleData;

  // Palette, low grey depths and tRNS expand to 8-bit channels with alpha.
  png_set_expand(png);
  if (depth == 16) png_set_scale_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
    png_error(png, "unexpected row layout after conversion");
  }
  // Every pixel belongs to one pass, and a decode that runs out of data
  // fails (the picture is dropped), so a finished decode wrote every row.
  *out = Surface::for_overwrite(width, height);
  // Interlaced passes merge into the rows already read, so every pass walks
  // the whole picture.
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, out->pixels.data() + static_cast<std::size_t>(y) * width * 4, nullptr);
    }
  }
  return PngOutcome::Ok;
}

}  // namespace

Result<Surface, FormatError> decode_png(ByteView bytes) {
  PngSource src;
  src.data = bytes;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, png_read_on_error, png_read_on_warning);
  if (!png) return Err(FormatError::image_decode("cannot create PNG reader"));
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Err(FormatError::image_decode("cannot create PNG reader"));
  }
  png_set_read_fn(png, &src, png_read_bytes);
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);  // the pixel-count limit is ours

  Surface surface;
  png_uint_32 size[2] = {0, 0};
  PngOutcome outcome;
  try {
    outcome = read_png(png, info, bytes, &surface, size);
  } catch (const std::bad_alloc&) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Err(FormatError::image_decode("out of memory"));
  }
  png_destroy_read_struct(&png, &info, nullptr);
  switch (outcome) {
    case PngOutcome::Ok:
      return surface;
    case PngOutcome::TooLarge:
      return Err(check_image_size(size[0], size[1]).error());
    case PngOutcome::TooLittleData:
      return Err(FormatError::image_decode(
          format("PNG: image data too short for {}x{}", size[0], size[1])));
    case PngOutcome::Failed:
      break;
  }
  return Err(FormatError::image_decode(std::string("PNG: ") + src.error));
}

}  // namespace quorel
