// Any picture the engine loads, by the file's first four bytes: AKB and AKB+
// (bases found through the lookup), RMT (with its origin), else a standard
// image.
#pragma once

#include "common/bytes.h"
#include "common/result.h"
#include "formats/akb.h"
#include "formats/format_error.h"
#include "render/surface.h"

namespace quorel {

Result<Surface, FormatError> decode_image(ByteView bytes, const PictureLookup& lookup);

}  // namespace quorel
