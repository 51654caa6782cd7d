// The composed frame: a copy of layer 0 with everything the engine draws
// itself on top. Until the overlays are filled in, the frame is layer 0 made
// opaque.
#include "runtime/runtime_host.h"

namespace quorel {

Surface RuntimeHost::compose_frame(const WaitState&) {
  Surface frame = layers.back_buffer();
  for (std::size_t i = 3; i < frame.pixels.size(); i += 4) frame.pixels[i] = 255;
  return frame;
}

}  // namespace quorel
