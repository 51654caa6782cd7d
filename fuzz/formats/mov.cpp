#include "formats/mov.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  const ByteView bytes(data, size);
  (void)parse_mov_any(bytes);
  // The first-generation reader directly, since the entry point tries it only
  // after the versions 1/2 reader fails.
  (void)parse_mov_gen1(bytes, false);
  return 0;
}
