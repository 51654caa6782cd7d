// Whole-picture passes of the frame composition. A canvas-size picture that
// is mostly clear (a text layer, a portrait) is drawn over the frame by
// blending only the rectangle that holds its visible pixels, which gives the
// same pixels as blending the whole picture, since a clear source pixel
// leaves the frame as it is.
#pragma once

#include <cstdint>
#include <optional>

#include "render/surface.h"

namespace quorel {

// The smallest rectangle holding every pixel whose alpha is not 0; none for
// a wholly clear (or empty) picture.
std::optional<Rect> visible_bounds(const Surface& picture);

// The picture over `frame` at (0, 0), unscaled, "over" blending, the
// picture's alpha scaled by `opacity`.
void blit_visible(Surface& frame, const Surface& picture, std::uint8_t opacity = 255);

// Every alpha byte set to 255.
void force_opaque(Surface& picture);

}  // namespace quorel
