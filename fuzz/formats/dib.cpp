// Bare DIBs as icon and cursor images hold them; the first byte chooses the
// icon layout and a pixel offset.
#include "formats/dib.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  if (size == 0) return 0;
  DibOptions options;
  options.icon = (data[0] & 1) != 0;
  options.pixel_offset = data[0] >> 1;
  (void)decode_dib(ByteView(data + 1, size - 1), options);
  return 0;
}
