/*
 * Checks the LZSS decoder through three entry points: lzss_decode with an output cap,
 * lzss_decode_exact with a required length, and lzss_decode_into writing into a caller's buffer.
 * Hand-built byte cases pin down the format. A plain window decoder serves as the oracle for
 * randomized inputs, and a fixture encoder supplies round-trip data. As exercised here, the window
 * is 4096 zeroed bytes written from 0xFEE, and flag bytes are read low bit first, with 1 meaning a
 * literal. A two-byte reference gives a 12-bit position and a 4-bit length plus 3.
 */
#include "arc/lzss.h"

#include <gtest/gtest.h>

#include <random>

#include "common/overwrite_buffer.h"
#include "fixtures/arc/lzss_encoder.h"

namespace quorel {
namespace {

// One table row: the input bytes, the output cap passed as limit, and the exact bytes the decoder
// must return; what labels the row in failure messages.
struct LzssCase {
  const char* what;
  Bytes input;
  std::uint64_t limit;
  Bytes expected;
};

Bytes repeat(std::uint8_t b, std::size_t n) { return Bytes(n, b); }

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class LzssDecodeTest : public ::testing::TestWithParam<LzssCase> {};

TEST_P(LzssDecodeTest, DecodesAsSpecifiedByTheFormat) {
  const LzssCase& c = GetParam();
  EXPECT_EQ(lzss_decode(c.input, c.limit), c.expected) << c.what;
}

// Worked reference: {0xEE, 0xF0} gives position 0xEE | (0xF0 << 4) = 0xFEE and length 0 + 3 = 3.
// With {0xEE, 0xFF} the length is 15 + 3 = 18, so after one literal 'A' at 0xFEE the copy yields
// 18 more, 19 in all. A lone flag byte or a half reference at the end stops decoding without
// error.
INSTANTIATE_TEST_SUITE_P(
    Examples, LzssDecodeTest,
    ::testing::Values(
        LzssCase{"limit 0 ignores the input", {0xFF, 1, 2, 3}, 0, {}},
        LzssCase{"empty input", {}, 100, {}},
        LzssCase{"eight literals", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, 100, {1, 2, 3, 4, 5, 6, 7, 8}},
        LzssCase{"three literals then end", {0xFF, 'a', 'b', 'c'}, 100, {'a', 'b', 'c'}},
        LzssCase{"a lone flag byte", {0xFF}, 100, {}},
        LzssCase{"reference into the unwritten window", {0x00, 0xEE, 0xF0}, 100, {0, 0, 0}},
        LzssCase{"overlapping copy repeats the last byte",
                 {0x01, 'A', 0xEE, 0xFF},
                 100,
                 repeat('A', 19)},
        LzssCase{"flag bits low bit first", {0x02, 0xEE, 0xF0, 'z'}, 100, {0, 0, 0, 'z'}},
        LzssCase{"reference cut at the limit, rest ignored",
                 {0x01, 'A', 0xEE, 0xFF, 0xFF, 'q'},
                 7,
                 repeat('A', 7)},
        LzssCase{"literal stops at the limit", {0xFF, 1, 2, 3, 4}, 2, {1, 2}},
        LzssCase{"half reference at the end is ignored", {0x01, 'x', 0xEE}, 100, {'x'}},
        LzssCase{"ninth item needs a second flag byte",
                 {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x01, 9},
                 100,
                 {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        LzssCase{"reference one behind the write position",
                 // 'B' lands at 0xFEE; copying from there re-reads each byte just written.
                 {0x01, 'B', 0xEE, 0xF0},
                 100,
                 repeat('B', 4)},
        LzssCase{"write position wraps to the window start",
                 // 18 literals fill 0xFEE..0xFFF, the 19th lands at 0x000; a reference
                 // to 0x000 then copies it.
                 concat(Bytes{0xFF, 1,  2,  3,  4,  5,  6,  7,    8,  0xFF, 9,
                              10,   11, 12, 13, 14, 15, 16, 0x07, 17, 18,   19},
                        {0x00, 0x00}),
                 100, Bytes{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                            12, 13, 14, 15, 16, 17, 18, 19, 19, 19, 19}}));

TEST(LzssExactTest, LengthMismatchIsAnError) {
  const auto r = lzss_decode_exact({}, 5);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ArchiveError::Kind::Lzss);
  EXPECT_EQ(r.error().message(),
            "LZSS decompression error: decompressed length mismatch: expected 5 bytes, got 0");

  // A 100-byte entry whose data runs out after 60 literals.
  Bytes short_data;
  // A 0xFF flag precedes every eighth literal, so 8 flag bytes and 60 literals make 68 input bytes
  // that run out at 60 output bytes.
  for (int i = 0; i < 60; ++i) {
    if (i % 8 == 0) short_data.push_back(0xFF);
    short_data.push_back('x');
  }
  const auto partial = lzss_decode_exact(short_data, 100);
  ASSERT_FALSE(partial.ok());
  EXPECT_EQ(partial.error().detail, "decompressed length mismatch: expected 100 bytes, got 60");
}

TEST(LzssExactTest, ExactLengthsSucceed) {
  const auto empty = lzss_decode_exact(Bytes{0xFF, 1}, 0);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  const auto three = lzss_decode_exact(Bytes{0x00, 0xEE, 0xF0}, 3);
  ASSERT_TRUE(three.ok());
  EXPECT_EQ(*three, Bytes(3, 0));
}

TEST(LzssExactTest, HugeExpectedSizeWithTinyInputFailsWithoutAllocatingIt) {
  // Three bytes can yield at most two literals, so the mismatch reads got 2 against the 4294967295
  // bytes expected.
  const auto r = lzss_decode_exact(Bytes{0xFF, 1, 2}, 0xFFFFFFFFull);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().detail, "decompressed length mismatch: expected 4294967295 bytes, got 2");
}

// rng is reseeded with 1234 on every call, so the same kind and n always give the same bytes. For
// mixed, (i / 512) % 3 cycles 512-byte blocks through a slow ramp (i / 97), repeating text and
// 4-bit noise.
Bytes sample(const char* kind, std::size_t n) {
  std::mt19937 rng(1234);
  Bytes out;
  const std::string text = "The quick brown fox jumps over the lazy dog. ";
  for (std::size_t i = 0; i < n; ++i) {
    if (std::string_view(kind) == "random") {
      out.push_back(static_cast<std::uint8_t>(rng()));
    } else if (std::string_view(kind) == "zeros") {
      out.push_back(0);
    } else if (std::string_view(kind) == "text") {
      out.push_back(static_cast<std::uint8_t>(text[i % text.size()]));
    } else {  // mixed: runs, text and noise, like image rows
      const std::size_t block = (i / 512) % 3;
      out.push_back(block == 0   ? static_cast<std::uint8_t>(i / 97)
                    : block == 1 ? static_cast<std::uint8_t>(text[i % text.size()])
                                 : static_cast<std::uint8_t>(rng() & 0x0F));
    }
  }
  return out;
}

// The algorithm as written down, with a real window: the decoder under test
// reads its output instead, which must give the same bytes for any input.
Bytes reference_decode(ByteView in, std::uint64_t limit) {
  Bytes out;
  std::uint8_t window[4096] = {};
  // 0xFEE is the first write position; the window starts zeroed, so references to unwritten slots
  // copy zeros.
  std::size_t w = 0xFEE, i = 0;
  unsigned bits = 0, left = 0;
  while (i < in.size() && out.size() < limit) {
    if (left == 0) {
      // A flag byte needs at least one byte after it; a trailing lone flag ends the output.
      if (i + 1 >= in.size()) break;
      bits = in[i++];
      left = 8;
    }
    const bool literal = bits & 1;
    bits >>= 1;
    --left;
    if (literal) {
      out.push_back(in[i]);
      window[w] = in[i++];
      w = (w + 1) & 4095;
      continue;
    }
    // A reference needs both of its bytes; a lone first byte at the end is dropped.
    if (in.size() - i < 2) break;
    const std::size_t pos = in[i] | ((in[i + 1] & 0xF0) << 4);
    std::size_t len = (in[i + 1] & 0x0F) + 3;
    i += 2;
    // Clip the copy so the output never passes limit; the rest of a cut reference is lost, not
    // carried into the next call.
    len = std::min<std::uint64_t>(len, limit - out.size());
    for (std::size_t k = 0; k < len; ++k) {
      // Reading through the window while writing into it makes overlapping copies repeat bytes:
      // with pos one slot behind w, each byte read is the one just written.
      const std::uint8_t b = window[(pos + k) & 4095];
      out.push_back(b);
      window[w] = b;
      w = (w + 1) & 4095;
    }
  }
  return out;
}

TEST(LzssDecodeTest, MatchesTheWindowAlgorithmOnRandomInput) {
  std::mt19937 rng(99);
  for (int round = 0; round < 400; ++round) {
    Bytes in(rng() % 6000);
    // Skewed bytes make long outputs with references everywhere in the window.
    for (auto& b : in) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() : rng() % 16);
    // Every fourth round uses a limit under 100, zero included, so the cap stops decoding early;
    // the others allow up to 40000 bytes.
    const std::uint64_t limit = round % 4 == 0 ? rng() % 100 : 1 + rng() % 40000;
    ASSERT_EQ(lzss_decode(in, limit), reference_decode(in, limit)) << "round " << round;
  }
}

// Into a buffer that grows without clearing, the room the output grows into
// starts as whatever was there (fresh memory under a fill pattern, or the
// bytes a reused buffer held): none of it may reach the output.
TEST(LzssDecodeTest, UnclearedBufferGivesTheSameBytes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    Bytes in(rng() % 3000);
    for (auto& b : in) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() : rng() % 16);
    const std::uint64_t limit = round % 4 == 0 ? rng() % 100 : 1 + rng() % 20000;
    const Bytes expected = reference_decode(in, limit);
    // Each pattern is tried into an empty buffer and into one already limit + 512 bytes long,
    // filled with the inverted pattern, which must end up holding exactly the expected bytes.
    for (const int pattern : {0x00, 0xA5, 0x5A}) {
      const overwrite_fill::ScopedPattern fill(pattern);
      OverwriteBytes fresh;
      lzss_decode_into(in, limit, fresh);
      ASSERT_EQ(fresh, expected) << "round " << round << " fill " << pattern;
      OverwriteBytes reused(static_cast<std::size_t>(limit) + 512,
                            static_cast<std::uint8_t>(~pattern));
      lzss_decode_into(in, limit, reused);
      ASSERT_EQ(reused, expected) << "round " << round << " reused, fill " << pattern;
    }
  }
}

// A generous limit must not make a small input reserve that much output: the
// reservation follows what the input can expand to.
TEST(LzssDecodeTest, ReservesNoMoreThanTheInputCanGive) {
  // Every item a longest reference: the densest input there is.
  Bytes densest;
  // Each group is one all-zero flag byte and eight references {0x00, 0x0F}, each copying 15 + 3 =
  // 18 bytes: 17 input bytes give 144 output bytes.
  for (int group = 0; group < 50; ++group) {
    densest.push_back(0x00);
    for (int item = 0; item < 8; ++item) densest.insert(densest.end(), {0x00, 0x0F});
  }
  struct Case {
    const char* name;
    Bytes input;
  };
  for (const Case& c : {Case{"three bytes", Bytes{0xFF, 1, 2}}, Case{"densest", densest},
                        Case{"empty", Bytes{}}}) {
    SCOPED_TRACE(c.name);
    const Bytes out = lzss_decode(c.input, 0x4000000);
    EXPECT_EQ(out, reference_decode(c.input, 0x4000000));
    // 144 / 17 is under 9, and eight literals take nine input bytes, so no input decodes to more
    // than nine times its size; the capacity check allows 4096 bytes beyond that.
    EXPECT_LE(out.size(), 9 * c.input.size());
    EXPECT_LE(out.capacity(), 9 * c.input.size() + 4096);
  }
}

class LzssRoundTripTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LzssRoundTripTest, FixtureEncoderOutputDecodesBack) {
  for (std::size_t n :
       {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{5000}, std::size_t{70000}}) {
    const Bytes data = sample(GetParam(), n);
    const Bytes packed = fixtures::lzss_encode(data);
    const auto back = lzss_decode_exact(packed, data.size());
    ASSERT_TRUE(back.ok()) << GetParam() << " " << n << ": " << back.error().message();
    EXPECT_EQ(*back, data) << GetParam() << " " << n;
    // Random bytes barely compress, so only the structured kinds must pack below half their size;
    // 70000 bytes also run far past the 4096-byte window.
    if (n == 70000 && std::string_view(GetParam()) != "random") {
      EXPECT_LT(packed.size(), data.size() / 2) << "encoder should find real matches";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Data, LzssRoundTripTest,
                         ::testing::Values("random", "zeros", "text", "mixed"));

}  // namespace
}  // namespace quorel
