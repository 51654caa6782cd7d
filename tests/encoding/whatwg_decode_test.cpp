// Decoder results worked out by hand from the standard's algorithms and index
// data: one table per decoder, each row the input bytes, the code points and
// whether the decode met errors.
#include <gtest/gtest.h>

#include <algorithm>

#include "encoding/encoding_test_util.h"
#include "encoding/whatwg.h"

namespace quorel {
namespace {

using test::code_points;
using test::hex;

// One row of a decoder table: the hex input, the code points expected in order, and whether the
// decode should report errors.
struct DecodeCase {
  const char* bytes;
  std::vector<char32_t> expected;
  bool had_errors;
};

// Code points are compared rather than UTF-8 bytes, so a failure shows which character differs.
// The error flag is checked separately because a clean decode can still output U+FFFD, as in the
// UTF-8 row EF BF BD.
void check_table(Codec codec, const std::vector<DecodeCase>& cases) {
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Decoded d = whatwg_decode(codec, hex(c.bytes));
    EXPECT_EQ(code_points(d.text), c.expected);
    EXPECT_EQ(d.had_errors, c.had_errors);
  }
}

TEST(WhatwgDecode, ShiftJis) {
  // Here 5C and 7E stay ASCII, 80 decodes to U+0080, and A1..DF are half-width katakana. After an
  // error only an ASCII byte is read again, so 82 FF 41 gives one U+FFFD and then A, and A0 FD FE
  // FF gives four.
  check_table(Codec::ShiftJis, {
                                   {"", {}, false},
                                   {"41 5C 7E", {0x41, 0x5C, 0x7E}, false},
                                   {"80", {0x80}, false},
                                   {"82 A0", {0x3042}, false},
                                   {"81 40", {0x3000}, false},
                                   {"81 5F", {0xFF3C}, false},
                                   {"88 9F", {0x4E9C}, false},
                                   {"87 40", {0x2460}, false},
                                   {"FA 40", {0x2170}, false},
                                   {"A1 DF", {0xFF61, 0xFF9F}, false},
                                   // User-defined area: pointers 8836..10715.
                                   {"F0 40", {0xE000}, false},
                                   {"F9 FC", {0xE757}, false},
                                   // A lead byte before an ASCII byte: the ASCII byte is kept.
                                   {"82 41", {0xFFFD, 0x41}, true},
                                   {"82 0A 42", {0xFFFD, 0x0A, 0x42}, true},
                                   // A bad non-ASCII trail byte is taken with the lead.
                                   {"82 FF 41", {0xFFFD, 0x41}, true},
                                   {"EF 40", {0xFFFD, 0x40}, true},
                                   {"EF 80", {0xFFFD}, true},
                                   {"82", {0xFFFD}, true},
                                   {"41 82", {0x41, 0xFFFD}, true},
                                   {"A0 FD FE FF", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, true},
                               });
}

TEST(WhatwgDecode, Gb18030) {
  // Four-byte sequences cover the BMP up to 84 31 A4 39 (U+FFFF) and the supplementary planes from
  // 90 30 81 30 (U+10000) to E3 32 9A 35 (U+10FFFF). One step past either end is an error. Input
  // cut off at the end gives a single U+FFFD however many bytes were pending, and 81 30 81 41
  // gives U+FFFD, '0', then 81 41 as U+4E04.
  check_table(Codec::Gb18030, {
                                  {"41", {0x41}, false},
                                  {"80", {0x20AC}, false},
                                  {"FF", {0xFFFD}, true},
                                  {"81 40 81 41", {0x4E02, 0x4E04}, false},
                                  {"A1 A1", {0x3000}, false},
                                  {"A2 E3", {0x20AC}, false},
                                  {"A6 D9", {0xFE10}, false},
                                  // Four-byte ranges.
                                  {"81 30 81 30", {0x80}, false},
                                  {"81 35 F4 37", {0xE7C7}, false},
                                  {"84 31 A4 39", {0xFFFF}, false},
                                  {"84 31 A5 30", {0xFFFD}, true},
                                  {"90 30 81 30", {0x10000}, false},
                                  {"E3 32 9A 35", {0x10FFFF}, false},
                                  {"E3 32 9A 36", {0xFFFD}, true},
                                  // Broken sequences give back the bytes after the lead.
                                  {"81 30 41", {0xFFFD, 0x30, 0x41}, true},
                                  {"81 30 81 41", {0xFFFD, 0x30, 0x4E04}, true},
                                  {"A1 0A", {0xFFFD, 0x0A}, true},
                                  {"A1 7F", {0xFFFD, 0x7F}, true},
                                  {"81", {0xFFFD}, true},
                                  {"81 30", {0xFFFD}, true},
                                  {"81 30 81", {0xFFFD}, true},
                              });
  // The GBK decoder is the gb18030 decoder.
  EXPECT_EQ(whatwg_decode(Codec::Gbk, hex("81 30 81 30 A1 A1")).text, "\u0080\u3000");
}

TEST(WhatwgDecode, Big5) {
  // Leads below A1 still decode (87 40, and 87 45 into a supplementary plane), and four pointers
  // give a letter plus a combining mark. After an error an ASCII trail is read again, while a
  // trail of 80 is taken with the lead.
  check_table(Codec::Big5, {
                               {"41", {0x41}, false},
                               {"A4 40", {0x4E00}, false},
                               {"A1 40", {0x3000}, false},
                               {"87 40", {0x43F0}, false},
                               {"F9 FE", {0xFFED}, false},
                               {"87 45", {0x27267}, false},
                               // Pointers that stand for two code points.
                               {"88 62", {0x00CA, 0x0304}, false},
                               {"88 64", {0x00CA, 0x030C}, false},
                               {"88 A3", {0x00EA, 0x0304}, false},
                               {"88 A5", {0x00EA, 0x030C}, false},
                               {"A4 0A", {0xFFFD, 0x0A}, true},
                               {"A4 7F", {0xFFFD, 0x7F}, true},
                               {"A4 80", {0xFFFD}, true},
                               {"80 FF", {0xFFFD, 0xFFFD}, true},
                               {"A4", {0xFFFD}, true},
                           });
}

TEST(WhatwgDecode, EucKr) {
  // 81 41 reaches Hangul U+AC02 outside the A1..FE rows. C9 A1 has the shape of a valid pair but
  // no index entry, so both bytes become one U+FFFD.
  check_table(Codec::EucKr, {
                                {"41", {0x41}, false},
                                {"B0 A1", {0xAC00}, false},
                                {"81 41", {0xAC02}, false},
                                {"C8 FE", {0xD79D}, false},
                                {"A4 A1", {0x3131}, false},
                                {"A1 A1", {0x3000}, false},
                                {"C9 A1", {0xFFFD}, true},
                                {"B0 0A", {0xFFFD, 0x0A}, true},
                                {"B0 FF", {0xFFFD}, true},
                                {"80", {0xFFFD}, true},
                                {"B0", {0xFFFD}, true},
                            });
}

TEST(WhatwgDecode, Windows1251) {
  // Every byte maps here, so no row has errors; 98 passes through as U+0098.
  check_table(Codec::Windows1251, {
                                      {"41", {0x41}, false},
                                      {"80 88 98", {0x0402, 0x20AC, 0x0098}, false},
                                      {"A8 B8", {0x0401, 0x0451}, false},
                                      {"C0 FF", {0x0410, 0x044F}, false},
                                  });
}

TEST(WhatwgDecode, Utf8) {
  // Overlong forms, surrogate forms and forms above U+10FFFF give one U+FFFD per byte. A truncated
  // valid prefix such as E3 81 or F0 9F 98 gives a single U+FFFD.
  check_table(Codec::Utf8, {
                               {"41", {0x41}, false},
                               {"E3 81 82", {0x3042}, false},
                               {"F0 9F 98 80", {0x1F600}, false},
                               // The bare decoder keeps a byte-order mark.
                               {"EF BB BF 41", {0xFEFF, 0x41}, false},
                               {"EF BF BD", {0xFFFD}, false},
                               // Maximal subparts.
                               {"C0 80", {0xFFFD, 0xFFFD}, true},
                               {"E0 80 80", {0xFFFD, 0xFFFD, 0xFFFD}, true},
                               {"ED A0 80", {0xFFFD, 0xFFFD, 0xFFFD}, true},
                               {"F4 90 80 80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, true},
                               {"E3 81", {0xFFFD}, true},
                               {"E3 81 41", {0xFFFD, 0x41}, true},
                               {"F0 9F 98", {0xFFFD}, true},
                               {"80 BF F5 FF", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, true},
                           });
}

TEST(WhatwgDecode, Utf16) {
  // A lone trail surrogate is an error, and an odd final byte or a cut-off lead gives one U+FFFD
  // at the end. In 3D D8 3D D8 00 DE the first lead is replaced, and the second pairs with the
  // trail to give U+1F600.
  check_table(Codec::Utf16Le, {
                                  {"41 00 42 30", {0x41, 0x3042}, false},
                                  {"3D D8 00 DE", {0x1F600}, false},
                                  {"FF FE 41 00", {0xFEFF, 0x41}, false},
                                  {"00 DC 41 00", {0xFFFD, 0x41}, true},
                                  // A lead surrogate before a non-trail unit: the unit is kept.
                                  {"3D D8 41 00", {0xFFFD, 0x41}, true},
                                  {"3D D8 3D D8 00 DE", {0xFFFD, 0x1F600}, true},
                                  {"41", {0xFFFD}, true},
                                  {"41 00 42", {0x41, 0xFFFD}, true},
                                  {"3D D8", {0xFFFD}, true},
                                  {"3D D8 00", {0xFFFD}, true},
                              });
  // These rows mirror the little-endian ones with the bytes of each unit swapped.
  check_table(Codec::Utf16Be, {
                                  {"00 41 30 42", {0x41, 0x3042}, false},
                                  {"D8 3D DE 00", {0x1F600}, false},
                                  {"DE 00", {0xFFFD}, true},
                                  {"D8 3D 00 41", {0xFFFD, 0x41}, true},
                              });
}

TEST(WhatwgDecode, ByteOrderMarkSelectsDecoderAndIsRemoved) {
  struct Case {
    Codec fallback;
    const char* bytes;
    std::vector<char32_t> expected;
  };
  // Any full UTF-8, UTF-16LE or UTF-16BE mark picks its own decoder over the fallback. In the last
  // row UTF-8 is chosen, so C0 is a UTF-8 error rather than a windows-1251 letter.
  const std::vector<Case> cases = {
      {Codec::ShiftJis, "EF BB BF E3 81 82", {0x3042}},
      {Codec::ShiftJis, "FF FE 41 00", {0x41}},
      {Codec::ShiftJis, "FE FF 00 41", {0x41}},
      {Codec::ShiftJis, "FE FF", {}},
      {Codec::ShiftJis, "FF FE", {}},
      {Codec::ShiftJis, "EF BB BF", {}},
      // A second mark belongs to the text.
      {Codec::ShiftJis, "EF BB BF EF BB BF", {0xFEFF}},
      {Codec::EucKr, "B0 A1", {0xAC00}},
      // Too short for a UTF-8 mark: decoded with the fallback.
      {Codec::Windows1251, "EF BB", {0x043F, 0x00BB}},
      {Codec::Windows1251, "EF BB BF C0", {0xFFFD}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(code_points(whatwg_decode_with_bom(c.fallback, hex(c.bytes)).text), c.expected);
  }
}

// Every two-byte sequence: the output is valid UTF-8, the error flag agrees
// with the replacement characters, and what decodes cleanly into one
// character encodes back to bytes that decode to it again.
TEST(WhatwgDecode, AllTwoByteSequencesAreConsistent) {
  // All eight codecs, each over all 65,536 byte pairs.
  const Codec codecs[] = {Codec::ShiftJis,    Codec::Gb18030, Codec::Big5,    Codec::EucKr,
                          Codec::Windows1251, Codec::Utf8,    Codec::Utf16Le, Codec::Utf16Be};
  for (Codec codec : codecs) {
    for (int lead = 0; lead < 256; ++lead) {
      for (int trail = 0; trail < 256; ++trail) {
        const Bytes in = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
        const Decoded d = whatwg_decode(codec, in);
        const auto cps = code_points(d.text);
        // Two bytes never decode to nothing; even a cut-off sequence leaves one U+FFFD.
        ASSERT_FALSE(cps.empty());
        // The one clean way to get U+FFFD out of two bytes: the UTF-16 unit itself.
        const bool literal_fffd = (codec == Codec::Utf16Le && lead == 0xFD && trail == 0xFF) ||
                                  (codec == Codec::Utf16Be && lead == 0xFF && trail == 0xFD);
        if (literal_fffd) continue;
        // The error flag must be set exactly when U+FFFD appears. A decoder that replaces without
        // flagging, or flags without replacing, fails here.
        ASSERT_EQ(d.had_errors, std::find(cps.begin(), cps.end(), 0xFFFD) != cps.end())
            << static_cast<int>(codec) << " " << lead << " " << trail;
        // The round trip is checked only for Shift_JIS pairs that decode cleanly to a single
        // character.
        if (codec == Codec::ShiftJis && !d.had_errors && cps.size() == 1) {
          const Bytes back = whatwg_encode_sjis(d.text);
          // Private-use characters decode from the F0..F9 leads but cannot be encoded back, so
          // they are skipped.
          if (cps[0] >= 0xE000 && cps[0] <= 0xF8FF) continue;  // not encodable
          // Text is compared instead of bytes because several pointers decode to the same
          // character and the encoder picks one of them.
          ASSERT_EQ(whatwg_decode(codec, back).text, d.text) << lead << " " << trail;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorel
