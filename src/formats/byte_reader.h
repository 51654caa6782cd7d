// Little-endian field reads for the format readers. Callers check the bounds
// against the data first; these only assemble the bytes.
#pragma once

#include <cstdint>
#include <string>

#include "encoding/encoding.h"

namespace quorel {

inline std::uint16_t read_u16le(ByteView b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t read_u32le(ByteView b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline std::int32_t read_i32le(ByteView b, std::size_t at) {
  return static_cast<std::int32_t>(read_u32le(b, at));
}

// The first four bytes as "[a, b, c, d]" in decimal, for magic-number messages.
inline std::string magic_list_decimal(ByteView b) {
  std::string out = "[";
  for (std::size_t i = 0; i < 4 && i < b.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(b[i]);
  }
  out += "]";
  return out;
}

}  // namespace quorel
