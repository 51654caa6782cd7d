// Pictures inside a slot snapshot: whole PNG files (8-bit RGBA) in base64
// text. Snapshots only ever read back what they wrote, so speed matters more
// than size: the fastest deflate setting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "render/surface.h"

namespace quorel {

// The most memory a snapshot picture may take once decoded.
inline constexpr std::uint64_t kSnapshotImageDecodeLimit = 64ull << 20;

// None for an empty or malformed surface.
std::optional<std::string> encode_png_b64(const Surface& surface);

// None for bad base64, a file that is not a PNG, a grey image, or one larger
// than the decode limit. Palette and RGB images gain alpha; 16-bit samples
// are scaled to 8 bits.
std::optional<Surface> decode_png_b64(std::string_view text);

}  // namespace quorel
