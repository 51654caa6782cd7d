/*
 * Identifies a standard picture format by its leading bytes and hands the whole buffer to the
 * matching decoder.
 */
#include "formats/standard_image.h"

#include <algorithm>
#include <new>

#include "formats/dib.h"

namespace quorel {

// The four signatures differ in their first byte, so the order of the tests does not matter; a
// buffer shorter than a signature is Unknown.
StandardImageKind sniff_standard_image(ByteView b) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 8 && std::equal(kPng, kPng + 8, b.begin())) return StandardImageKind::Png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return StandardImageKind::Jpeg;
  if (b.size() >= 6 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8' &&
      (b[4] == '7' || b[4] == '9') && b[5] == 'a') {
    return StandardImageKind::Gif;
  }
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return StandardImageKind::Bmp;
  return StandardImageKind::Unknown;
}

Result<Surface, FormatError> decode_standard_image(ByteView bytes) {
  try {
    switch (sniff_standard_image(bytes)) {
      case StandardImageKind::Png:
        return decode_png(bytes);
      case StandardImageKind::Jpeg:
        return decode_jpeg(bytes);
      case StandardImageKind::Gif:
        return decode_gif(bytes);
      case StandardImageKind::Bmp:
        return decode_bmp(bytes);
      case StandardImageKind::Unknown:
        break;
    }
  } catch (const std::bad_alloc&) {
    return Err(FormatError::image_decode("out of memory"));
  }
  // Reached only for Unknown, because every known kind returns from its own case.
  return Err(FormatError::image_decode("unrecognised image format"));
}

}  // namespace quorel
