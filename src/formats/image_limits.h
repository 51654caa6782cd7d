// The pixel-count limit of every decoded picture, checked before allocating.
#pragma once

#include <cstdint>

#include "common/format.h"
#include "common/result.h"
#include "formats/format_error.h"

namespace quorel {

inline constexpr std::uint64_t kMaxImagePixels = 0x4000000;  // 64 Mi pixels

// Refuses a standard image whose width * height passes the limit.
inline Result<void, FormatError> check_image_size(std::uint64_t width, std::uint64_t height) {
  if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu || width * height > kMaxImagePixels) {
    return Err(
        FormatError::image_decode(format("image {}x{} exceeds safety limit", width, height)));
  }
  return {};
}

}  // namespace quorel
