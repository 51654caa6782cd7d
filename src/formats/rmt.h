// The engine's RMT pictures: one packed rectangle that carries its own
// screen position.
#pragma once

#include <cstdint>

#include "common/bytes.h"
#include "common/result.h"
#include "formats/format_error.h"
#include "render/surface.h"

namespace quorel {

struct RmtHeader {
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = 0;  // exclusive
  std::int32_t y1 = 0;  // exclusive
  bool operator==(const RmtHeader&) const = default;
};

struct RmtImage {
  Surface surface;  // (x1 - x0) x (y1 - y0), origin (x0, y0)
  RmtHeader header;
};

// Sides of at most 32768 pixels.
inline constexpr std::int64_t kRmtMaxSide = 0x8000;

Result<RmtHeader, FormatError> parse_rmt_header(ByteView bytes);
Result<RmtImage, FormatError> decode_rmt(ByteView bytes);

}  // namespace quorel
