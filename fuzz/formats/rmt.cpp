/*
 * Passes the whole input to the RMT decoder and drops the result.
 */
#include "formats/rmt.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quorel::decode_rmt(quorel::ByteView(data, size));
  return 0;
}
