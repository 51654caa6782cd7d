// The RIFF chunk walk that finds the "smpl" loop.
#include <cstddef>
#include <cstdint>

#include "audio/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quorel::wav_loop_points(quorel::ByteView(data, size));
  return 0;
}
