// Standard picture formats decoded from memory to straight-alpha RGBA8:
// PNG (libpng), JPEG (libjpeg-turbo), GIF (giflib, first frame) and BMP (our
// own DIB reader). Every decoder reads the dimensions first and refuses more
// than 64 Mi pixels before it allocates the picture.
#pragma once

#include "common/bytes.h"
#include "common/result.h"
#include "formats/format_error.h"
#include "render/surface.h"

namespace quorel {

enum class StandardImageKind : std::uint8_t { Unknown, Png, Jpeg, Gif, Bmp };

// The format by the file's leading bytes.
StandardImageKind sniff_standard_image(ByteView bytes);

// Picks the decoder by the leading bytes; any failure, an unknown format
// included, is an ImageDecode error carrying the decoder's text.
Result<Surface, FormatError> decode_standard_image(ByteView bytes);

// All colour types and depths; palette transparency becomes alpha, 16-bit
// samples are scaled to 8 bits, interlaced files are combined.
Result<Surface, FormatError> decode_png(ByteView bytes);
// Baseline and progressive; greyscale, YCbCr and RGB. Opaque.
Result<Surface, FormatError> decode_jpeg(ByteView bytes);
// The first frame on the logical screen; the transparent index becomes alpha 0
// and the screen outside the frame stays transparent.
Result<Surface, FormatError> decode_gif(ByteView bytes);

}  // namespace quorel
