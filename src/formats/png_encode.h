// PNG writing (8-bit RGBA), for snapshots, thumbnails and test output.
#pragma once

#include "common/bytes.h"
#include "common/result.h"
#include "render/surface.h"

namespace quorel {

enum class PngCompression : std::uint8_t { Default, Fastest };

// The surface as an 8-bit RGBA, non-interlaced PNG file holding only the
// IHDR, IDAT and IEND chunks. Default: rows filtered by libpng's adaptive
// choice. Fastest: every row Sub-filtered, deflated at level 1.
Result<Bytes, RenderError> encode_png(const Surface& surface,
                                      PngCompression compression = PngCompression::Default);

}  // namespace quorel
