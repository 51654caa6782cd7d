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

// The same where the picture's visible area is known already.
void blit_area(Surface& frame, const Surface& picture, const std::optional<Rect>& area,
               std::uint8_t opacity = 255);

// `dst` becomes a copy of `src` at origin (0, 0), its buffer reused when
// large enough.
void copy_surface_into(Surface& dst, const Surface& src);

// `dst` becomes a copy of `src` with every alpha byte 255: the same bytes as
// a copy followed by force_opaque().
void copy_opaque(Surface& dst, const Surface& src);

// `dst` becomes a copy of `src` with `colour` laid over all of it ("over"
// blending): the same bytes as a copy followed by fill_rect() of the whole
// picture (and force_opaque() when `opaque`), done a row at a time while the
// row is in the cache.
void copy_under_fill(Surface& dst, const Surface& src, std::uint32_t colour, bool opaque);

// Every alpha byte set to 255.
void force_opaque(Surface& picture);

}  // namespace quorel
