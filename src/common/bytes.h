// Raw bytes: file contents, archive entries, and script text, which stays in
// the game's own encoding until it is drawn. Almost every buffer is filled
// whole right after it is sized (a file read, an unpacked entry), so sizing
// one leaves the bytes unset; a buffer that must start cleared says so where
// it is made: Bytes(n, 0), resize(n, 0).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/overwrite_buffer.h"

namespace quorel {

using Bytes = OverwriteBytes;
using ByteView = std::span<const std::uint8_t>;

inline ByteView as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace quorel
