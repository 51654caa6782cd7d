// A captured copy of the screen that fades out (or in) over the following
// frames, evenly or through a rule mask whose byte values decide which pixels
// change first, with a soft or a hard edge.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "render/surface.h"

namespace quorel {

struct FadeSprite {
  Surface surface;                                // alpha bytes rewritten by every step
  Bytes saved_alpha;                              // alpha of every pixel at capture
  std::optional<Bytes> mask;                      // one byte per pixel
  std::uint16_t progress = 0;                     // saturates at 65535
  std::uint16_t step_size = 1;                    // at least 1
  std::uint16_t vague = 0;                        // soft-edge width; the end lies this far past 256
  bool fade_in = false;
  bool hard = false;
  bool active = false;

  // Takes `picture` over. Fails when the mask does not hold one byte per pixel.
  static Result<FadeSprite, RenderError> capture(Surface picture, std::optional<Bytes> mask,
                                                 std::uint16_t step, std::uint16_t vague,
                                                 bool fade_in, bool hard);

  // Advances by one step; true while the transition continues, false once it
  // has ended (or was not active).
  bool step();
};

}  // namespace quorel
