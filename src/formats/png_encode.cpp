// libpng reports errors by longjmp, so the setjmp frame below holds nothing
// that needs a destructor, and the writer is released by the caller.
#include "formats/png_encode.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <new>

#include "common/format.h"

namespace quorel {
namespace {

struct PngSink {
  Bytes* out = nullptr;
  char error[200] = {};
};

void png_write_bytes(png_structp png, png_bytep data, png_size_t n) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    sink->out->insert(sink->out->end(), data, data + n);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) png_error(png, "out of memory");
}

void png_flush_nothing(png_structp) {}

void png_on_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->error, sizeof sink->error, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

void png_on_warning(png_structp, png_const_charp) {}

bool write_png(png_structp png, png_infop info, const Surface* surface, bool fastest) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (fastest) {
    // One cheap filter instead of trying all five on every row: two to four
    // times faster on screen-sized pictures, for files about the same size.
    // Deflate keeps its usual matching: matching only runs is faster still on
    // noisy art, but makes clear layers several times slower to read back.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
  }
  png_set_IHDR(png, info, surface->width, surface->height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(surface->width) * 4;
  for (std::uint32_t y = 0; y < surface->height; ++y) {
    png_write_row(png, surface->pixels.data() + y * stride);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Result<Bytes, RenderError> encode_png(const Surface& surface, PngCompression compression) {
  if (surface.width == 0 || surface.height == 0) {
    return Err(RenderError::png_encode(
        format("cannot encode an empty {}x{} image", surface.width, surface.height)));
  }
  if (surface.width > PNG_UINT_31_MAX || surface.height > PNG_UINT_31_MAX ||
      surface.pixels.size() != surface.pixel_count() * 4) {
    return Err(RenderError::png_encode(format("invalid {}x{} surface with {} bytes", surface.width,
                                              surface.height, surface.pixels.size())));
  }
  Bytes out;
  PngSink sink{&out};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, png_on_error, png_on_warning);
  if (!png) return Err(RenderError::png_encode("cannot create PNG writer"));
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Err(RenderError::png_encode("cannot create PNG writer"));
  }
  png_set_write_fn(png, &sink, png_write_bytes, png_flush_nothing);
  const bool ok = write_png(png, info, &surface, compression == PngCompression::Fastest);
  png_destroy_write_struct(&png, &info);
  if (!ok) return Err(RenderError::png_encode(sink.error));
  return out;
}

}  // namespace quorel
