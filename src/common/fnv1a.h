// 64-bit FNV-1a, the engine's change-detection hash, in its two forms: byte
// by byte (text-layout export, bank digests) and over whole 8-byte
// little-endian words (the composed frame's checksum, worked out when asked).
#pragma once

#include <cstdint>
#include <string_view>

#include "common/bytes.h"

namespace quorel {

inline constexpr std::uint64_t kFnv1aOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnv1aPrime = 0x100000001b3ull;

// Byte by byte; fed piece by piece where a digest is made of several fields.
class Fnv1a64 {
 public:
  constexpr void byte(std::uint8_t b) { hash_ = (hash_ ^ b) * kFnv1aPrime; }
  constexpr void bytes(ByteView b) {
    for (const std::uint8_t c : b) byte(c);
  }
  constexpr void bytes(std::string_view s) {
    for (const char c : s) byte(static_cast<std::uint8_t>(c));
  }
  // The two bytes of `v`, low byte first.
  constexpr void u16le(std::uint16_t v) {
    byte(static_cast<std::uint8_t>(v));
    byte(static_cast<std::uint8_t>(v >> 8));
  }
  // The four bytes of `v`, low byte first.
  constexpr void u32le(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  constexpr std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = kFnv1aOffsetBasis;
};

constexpr std::uint64_t fnv1a64(ByteView bytes) {
  Fnv1a64 h;
  h.bytes(bytes);
  return h.value();
}

// Each whole 8-byte little-endian word is one step, then the 0..7 trailing
// bytes one at a time.
std::uint64_t fnv1a64_words(ByteView bytes);

}  // namespace quorel
