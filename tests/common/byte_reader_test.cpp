/*
 * Checks the byte-reading helpers: offset reads in little- and big-endian order, the fits bounds
 * test, and ByteReader's sequential reads. An offset read of a field that does not fit whole
 * answers 0, including offsets near the uint64 maximum where offset plus size would wrap.
 * ByteReader instead answers nullopt and leaves its position where it was, so a refused read
 * consumes nothing.
 */
#include "common/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quorel {
namespace {

// Used to build offsets whose sum with a field size overflows 64 bits.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(ByteReader, OffsetReadsInBothByteOrders) {
  const Bytes b = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF};
  EXPECT_EQ(read_u16le(b, 0), 0x0201);
  EXPECT_EQ(read_u16be(b, 0), 0x0102);
  EXPECT_EQ(read_u32le(b, 1), 0x05040302u);
  EXPECT_EQ(read_u32be(b, 1), 0x02030405u);
  EXPECT_EQ(read_u64le(b, 0), 0x0807060504030201ull);
  // Bytes 06 07 08 FF read little-endian give 0xFF080706, a negative int32.
  EXPECT_EQ(read_i32le(b, 5), static_cast<std::int32_t>(0xFF080706u));
  // Offset 7 plus 2 bytes ends exactly at the data's size of 9, so this field still fits.
  EXPECT_EQ(read_u16le(b, 7), 0xFF08);  // the last whole field
}

TEST(ByteReader, FieldsOutsideTheDataReadAsZero) {
  const Bytes b = {0xAA, 0xBB, 0xCC, 0xDD};
  struct Case {
    std::uint64_t at;
    std::uint64_t n;
  };
  // Past the end, straddling it, and offsets whose sum with the size wraps.
  const Case cases[] = {{3, 2}, {4, 2}, {1, 4}, {kMax, 2}, {kMax - 1, 4}, {kMax - 3, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_FALSE(fits(b, c.at, c.n));
    if (c.n == 2) {
      EXPECT_EQ(read_u16le(b, c.at), 0);
    } else if (c.n == 4) {
      EXPECT_EQ(read_u32be(b, c.at), 0u);
    } else {
      EXPECT_EQ(read_u64le(b, c.at), 0u);
    }
  }
  // A zero-size field at the very end fits, as does a field covering all four bytes.
  EXPECT_TRUE(fits(b, 4, 0));
  EXPECT_TRUE(fits(b, 0, 4));
  // An empty view reads as 0 at offset 0.
  EXPECT_EQ(read_u32le(ByteView(), 0), 0u);
}

TEST(ByteReader, SequentialReadsStopAtTheEndAndKeepThePosition) {
  const Bytes b = {0x10, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56};
  ByteReader r(b);
  EXPECT_EQ(r.u32le(), 16u);
  EXPECT_EQ(r.u16be(), 0x1234);
  EXPECT_EQ(r.remaining(), 1u);
  EXPECT_EQ(r.u16le(), std::nullopt);  // one byte left: refused, nothing consumed
  EXPECT_EQ(r.position(), 6u);
  // A request for kMax bytes with one byte left is refused without consuming it, so the next u8
  // still reads 0x56.
  EXPECT_EQ(r.bytes(kMax), std::nullopt);
  EXPECT_EQ(r.u8(), 0x56);
  EXPECT_EQ(r.u8(), std::nullopt);
  EXPECT_EQ(r.remaining(), 0u);

  ByteReader past(b, 100);  // a position placed past the end reads nothing
  EXPECT_EQ(past.remaining(), 0u);
  // Past the end even a zero-byte read is refused, while at a position exactly equal to the size
  // it yields an empty value.
  EXPECT_EQ(past.bytes(0), std::nullopt);
  const auto empty = ByteReader(b, 7).bytes(0);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace quorel
