// The engine's own AKB pictures (a canvas with one packed inner rectangle)
// and AKB+ pictures (an AKB drawn as a difference over a named base picture,
// which may itself be AKB+).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/result.h"
#include "formats/format_error.h"
#include "render/surface.h"

namespace quorel {

class AssetFs;

struct AkbHeader {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t flags = 0;
  std::array<std::uint8_t, 4> background{};  // as stored: B, G, R, A
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = 0;  // exclusive
  std::int32_t y1 = 0;  // exclusive
  bool is_plus = false;
  std::string base_name;  // AKB+ only: the stored name, decoded
  std::string base_file;  // AKB+ only: the base picture's file name
  bool operator==(const AkbHeader&) const = default;
};

struct AkbImage {
  Surface surface;  // the canvas, origin (0, 0)
  AkbHeader header;
};

// Flag bits of the header.
inline constexpr std::uint32_t kAkbFillBackground = 1u << 31;
inline constexpr std::uint32_t kAkbRgb24 = 1u << 30;

// The engine's picture lookup: given a file name, the bytes of the first
// candidate file found, or nothing.
using PictureLookup = std::function<std::optional<Bytes>(std::string_view name)>;

// AKB+ chains hold at most this many base pictures below the first.
inline constexpr std::uint32_t kAkbMaxDepth = 16;

Result<AkbHeader, FormatError> parse_akb_header(ByteView bytes);
// The stored base name's stem (up to its first '.') followed by ".akb".
std::string akb_base_name(std::string_view name);
// One picture alone; an AKB+ decodes to its own delta canvas.
Result<AkbImage, FormatError> decode_akb(ByteView bytes);
// The base with the delta's colours drawn over it inside the delta's
// rectangle, except pure green (0, 255, 0), which marks "unchanged"; the
// base's alpha and origin are kept.
Result<Surface, FormatError> compose_akb_delta(const Surface& base, const AkbImage& delta);
// The finished picture of an AKB or AKB+ file, bases found through `lookup`.
// Callers start at depth 0.
Result<AkbImage, FormatError> decode_akb_chain(ByteView bytes, const PictureLookup& lookup,
                                               std::uint32_t depth = 0);
// The same with the 3D map loader's lookup: the exact base file name as a
// layer asset, then in any archive from the data kind on.
Result<AkbImage, FormatError> decode_akb_chain_for_map(ByteView bytes, const AssetFs& fs,
                                                       std::uint32_t depth = 0);

}  // namespace quorel
