#include "common/fnv1a.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quorel {
namespace {

TEST(Fnv1a, ByteByByteKnownDigests) {
  struct Case {
    Bytes bytes;
    std::uint64_t digest;
  };
  // The empty input is the offset basis; the others are the digests of a
  // flag bank holding the byte 1, a global holding Int 1 (tag 0 and its four
  // bytes), a global holding a three-byte text (tag 1 and its length) and a
  // 16-bit bank holding 0x1234.
  const Case cases[] = {
      {{}, 0xcbf29ce484222325ull},
      {{1}, 0xaf63bc4c8601b62cull},
      {{0, 1, 0, 0, 0}, 0x44c1a3d0cef62cbeull},
      {{1, 3, 0, 0, 0}, 0xb7fd70c7aa7db49full},
      {{0x34, 0x12}, 0x07ee9e07b4b1c883ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fnv1a64(c.bytes), c.digest);
    // Fed in pieces, the digest is the same.
    Fnv1a64 pieces;
    for (const std::uint8_t b : c.bytes) pieces.bytes(ByteView(&b, 1));
    EXPECT_EQ(pieces.value(), c.digest);
  }
  Fnv1a64 fields;
  fields.byte(0);
  fields.u32le(1);
  EXPECT_EQ(fields.value(), 0x44c1a3d0cef62cbeull);
  Fnv1a64 text;
  text.bytes(std::string_view("\x34\x12", 2));
  EXPECT_EQ(text.value(), 0x07ee9e07b4b1c883ull);
}

TEST(Fnv1a, WordsThenTrailingBytes) {
  Bytes pixels(19);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + 1);
  // Two whole words, low byte first, then three bytes one at a time.
  std::uint64_t want = kFnv1aOffsetBasis;
  for (std::size_t w = 0; w < 16; w += 8) {
    std::uint64_t word = 0;
    for (int k = 7; k >= 0; --k) word = (word << 8) | pixels[w + static_cast<std::size_t>(k)];
    want = (want ^ word) * kFnv1aPrime;
  }
  for (std::size_t i = 16; i < 19; ++i) want = (want ^ pixels[i]) * kFnv1aPrime;
  EXPECT_EQ(fnv1a64_words(pixels), want);
  // Not the byte-by-byte digest, and the basis for nothing at all.
  EXPECT_NE(fnv1a64_words(pixels), fnv1a64(pixels));
  EXPECT_EQ(fnv1a64_words({}), kFnv1aOffsetBasis);
  // Below one word both forms agree.
  EXPECT_EQ(fnv1a64_words(ByteView(pixels).first(7)), fnv1a64(ByteView(pixels).first(7)));
  // A word of 01..08 is the one step (basis ^ 0x0807060504030201) * prime.
  const Bytes word = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(fnv1a64_words(word), (kFnv1aOffsetBasis ^ 0x0807060504030201ull) * kFnv1aPrime);
}

}  // namespace
}  // namespace quorel
