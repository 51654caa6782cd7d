// JPEG through libjpeg-turbo, decoded straight to RGBA. libjpeg reports
// errors by longjmp, so the setjmp frame below holds nothing that needs a
// destructor, and the decompressor is released by the caller on every path.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "formats/image_limits.h"
#include "formats/standard_image.h"

namespace quorel {
namespace {

// A file with far more scans than encoders write is hostile: each scan of a
// progressive file walks the whole picture again.
constexpr int kMaxScans = 100;
// Decoder working memory (progressive coefficients); more fails cleanly.
constexpr long kMaxDecoderMemory = 1024L * 1024 * 1024;

struct JpegErrors {
  jpeg_error_mgr mgr;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_on_error(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Corrupt-data warnings are not errors: the decoder fills in and goes on.
void jpeg_on_message(j_common_ptr) {}

void jpeg_on_progress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
      auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
      std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxScans);
      std::longjmp(errors->jump, 1);
    }
  }
}

enum class Outcome { Ok, Failed, TooLarge, Unsupported };

Outcome read_jpeg(jpeg_decompress_struct* cinfo, JpegErrors* errors, bool* created, ByteView bytes,
                  Surface* out, JDIMENSION* size) {
  if (setjmp(errors->jump)) return Outcome::Failed;
  jpeg_create_decompress(cinfo);
  *created = true;
  cinfo->mem->max_memory_to_use = kMaxDecoderMemory;
  cinfo->progress = &errors->progress;
  jpeg_mem_src(cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(cinfo, TRUE);
  size[0] = cinfo->image_width;
  size[1] = cinfo->image_height;
  if (!check_image_size(cinfo->image_width, cinfo->image_height)) return Outcome::TooLarge;
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      break;
    default:
      return Outcome::Unsupported;
  }
  cinfo->out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != 4) return Outcome::Unsupported;
  *out = Surface::for_overwrite(cinfo->output_width, cinfo->output_height);
  const std::size_t stride = static_cast<std::size_t>(cinfo->output_width) * 4;
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = out->pixels.data() + cinfo->output_scanline * stride;
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
  }
  // Rows the decoder never gave stay transparent black.
  const std::size_t done = static_cast<std::size_t>(cinfo->output_scanline) * stride;
  if (done < out->pixels.size()) {
    std::memset(out->pixels.data() + done, 0, out->pixels.size() - done);
  }
  jpeg_finish_decompress(cinfo);
  return Outcome::Ok;
}

}  // namespace

Result<Surface, FormatError> decode_jpeg(ByteView bytes) {
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = jpeg_on_error;
  errors.mgr.output_message = jpeg_on_message;
  errors.progress.progress_monitor = jpeg_on_progress;

  Surface surface;
  bool created = false;
  JDIMENSION size[2] = {0, 0};
  Outcome outcome;
  try {
    outcome = read_jpeg(&cinfo, &errors, &created, bytes, &surface, size);
  } catch (const std::bad_alloc&) {
    if (created) jpeg_destroy_decompress(&cinfo);
    return Err(FormatError::image_decode("out of memory"));
  }
  if (created) jpeg_destroy_decompress(&cinfo);
  switch (outcome) {
    case Outcome::Ok:
      return surface;
    case Outcome::TooLarge:
      return Err(check_image_size(size[0], size[1]).error());
    case Outcome::Unsupported:
      return Err(FormatError::image_decode("JPEG: unsupported colour space"));
    case Outcome::Failed:
      break;
  }
  return Err(FormatError::image_decode(std::string("JPEG: ") + errors.message));
}

}  // namespace quorel
