// Raw bytes: file contents, archive entries, and script text, which stays in
// the game's own encoding until it is drawn.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quorel {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace quorel
