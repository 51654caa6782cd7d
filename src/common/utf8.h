// Strict UTF-8 scanning, shared by the text decoders, the save-file reader and
// the JSON writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorel {

// One step of strict UTF-8 scanning: overlong forms, surrogates and code
// points above U+10FFFF are invalid, and an invalid sequence reports its
// maximal subpart, so that each one stands for a single U+FFFD.
struct Utf8Step {
  std::uint8_t length;  // bytes of the sequence, or of its maximal invalid subpart
  bool valid;
};

// Scans the character at p[0] (n >= 1 bytes available). Inline: the decoders
// and the save-file reader call it once per non-ASCII character.
inline Utf8Step utf8_step(const unsigned char* p, std::size_t n) {
  const unsigned c = p[0];
  if (c < 0x80) return {1, true};
  std::size_t need = 0;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (i >= n) return {static_cast<std::uint8_t>(i), false};
    const unsigned b = p[i];
    const bool ok = i == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return {static_cast<std::uint8_t>(i), false};
  }
  return {static_cast<std::uint8_t>(need + 1), true};
}

// The code point of a sequence that utf8_step found valid.
inline char32_t utf8_value(const unsigned char* p, std::uint8_t length) {
  switch (length) {
    case 1:
      return p[0];
    case 2:
      return (char32_t{p[0] & 0x1Fu} << 6) | (p[1] & 0x3Fu);
    case 3:
      return (char32_t{p[0] & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
    default:
      return (char32_t{p[0] & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) |
             (char32_t{p[2] & 0x3Fu} << 6) | (p[3] & 0x3Fu);
  }
}

}  // namespace quorel
