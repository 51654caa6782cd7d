// The raw Vorbis comment search for LOOPSTART / LOOPLENGTH / LOOPEND.
#include <cstddef>
#include <cstdint>

#include "audio/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quorel::ogg_loop_points(quorel::ByteView(data, size));
  return 0;
}
