/*
 * Computes FNV-1a over whole eight-byte words, then over the trailing bytes one by one.
 */
#include "common/fnv1a.h"

#include <bit>
#include <cstring>

namespace quorel {

std::uint64_t fnv1a64_words(ByteView bytes) {
  std::uint64_t hash = kFnv1aOffsetBasis;
  const std::uint8_t* p = bytes.data();
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t word;
    // memcpy reads a possibly unaligned word; big-endian hosts swap it so that every host hashes
    // the same value.
    std::memcpy(&word, p + i, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    hash = (hash ^ word) * kFnv1aPrime;
  }
  for (std::size_t i = whole; i < bytes.size(); ++i) hash = (hash ^ p[i]) * kFnv1aPrime;
  return hash;
}

}  // namespace quorel
