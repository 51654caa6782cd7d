// Character-boundary cuts for the byte limits of the text-layout export. The
// decoding and encoding helpers live in encoding/unicode.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorel::text_utf8 {

// A byte that does not continue a UTF-8 sequence starts a character.
inline bool is_boundary(std::string_view s, std::size_t at) {
  return at >= s.size() || (static_cast<std::uint8_t>(s[at]) & 0xC0) != 0x80;
}

// The longest prefix of at most `max_bytes` bytes that ends on a character boundary.
inline std::string_view cut_at_boundary(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  std::size_t end = max_bytes;
  while (end > 0 && !is_boundary(s, end)) --end;
  return s.substr(0, end);
}

}  // namespace quorel::text_utf8
