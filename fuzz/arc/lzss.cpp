// LZSS decoding of arbitrary bytes: the first two bytes pick the output limit.
#include "arc/lzss.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint64_t limit = (std::uint64_t{data[0]} << 8 | data[1]) * 4;
  const quorel::ByteView input(data + 2, size - 2);
  const quorel::Bytes out = quorel::lzss_decode(input, limit);
  if (out.size() > limit) std::abort();
  const auto exact = quorel::lzss_decode_exact(input, limit);
  if (exact.ok() != (out.size() == limit)) std::abort();
  if (exact.ok() && *exact != out) std::abort();
  return 0;
}
