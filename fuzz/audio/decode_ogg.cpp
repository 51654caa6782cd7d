// Decoding of OGG input (the hint only decides for content without markers).
#include "decode_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorel::fuzzing::decode_and_play(data, size, "ogg");
  return 0;
}
