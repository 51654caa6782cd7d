// One step of strict UTF-8 scanning, shared by the snapshot reader (which
// refuses invalid text) and the writer (which replaces it with U+FFFD).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorel {

struct Utf8Step {
  std::uint8_t length;  // bytes of the sequence, or of its maximal invalid subpart
  bool valid;
};

// Scans the character at p[0] (n >= 1 bytes available). Overlong forms,
// surrogates and code points above U+10FFFF are invalid; an invalid sequence
// reports its maximal subpart, so each one becomes a single U+FFFD.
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

}  // namespace quorel
