// Cursor files (.cur, .ico, .ani) whole, and the same bytes as one directory
// image after a 4-byte prefix that supplies the size hints and the hot spot.
#include "formats/cursor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  const ByteView bytes(data, size);
  (void)parse_cursor_file(bytes);
  if (size >= 4) {
    (void)decode_icon_image(bytes.subspan(4), data[0], data[1], data[2] * 3u, data[3] * 3u);
  }
  return 0;
}
