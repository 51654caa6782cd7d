// PNG writing (8-bit RGBA), for snapshots, thumbnails and test output.
#pragma once

#include "common/bytes.h"
#include "common/result.h"
#include "render/surface.h"

namespace quorel {

// The surface as an 8-bit RGBA, non-interlaced PNG file.
Result<Bytes, RenderError> encode_png(const Surface& surface);

}  // namespace quorel
