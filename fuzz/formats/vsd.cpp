/*
 * Passes all input bytes to parse_vsd and drops the result.
 */
#include <cstddef>
#include <cstdint>

#include "formats/mov.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quorel::parse_vsd(quorel::ByteView(data, size));
  return 0;
}
