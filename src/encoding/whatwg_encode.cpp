// The Shift_JIS encoder of the WHATWG Encoding Standard, with unencodable
// characters written as HTML decimal character references.
#include <algorithm>

#include "encoding/encoding_tables.h"
#include "encoding/unicode.h"
#include "encoding/whatwg.h"

namespace quorel {
namespace {

// The jis0208 pointer the encoder uses for `cp`, or -1.
int sjis_pointer(char32_t cp) {
  namespace tables = encoding_tables;
  // The encode table holds 16-bit code points, so anything past the BMP has no pointer. This check
  // keeps the narrowing cast below from matching a truncated value.
  if (cp > 0xFFFF) return -1;
  const auto* begin = tables::kSjisEncodeCodePoints;
  const auto* end = begin + tables::kSjisEncodeSize;
  const auto* it = std::lower_bound(begin, end, static_cast<std::uint16_t>(cp));
  if (it == end || *it != cp) return -1;
  return tables::kSjisEncodePointers[it - begin];
}

// Digits are collected least significant first, then written in reverse. U+1F600 becomes
// "&#128512;", and sixteen slots exceed the ten digits any 32-bit value needs.
void append_reference(Bytes& out, char32_t cp) {
  char digits[16];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + cp % 10);
    cp /= 10;
  } while (cp != 0);
  out.push_back('&');
  out.push_back('#');
  while (count > 0) out.push_back(static_cast<std::uint8_t>(digits[--count]));
  out.push_back(';');
}

}  // namespace

Bytes whatwg_encode_sjis(std::string_view utf8) {
  Bytes out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = utf8_next(utf8, pos);
    // U+0000..U+0080 go out as one byte; this includes 0x80, which the decoder also maps to
    // itself.
    if (cp <= 0x80) {
      out.push_back(static_cast<std::uint8_t>(cp));
      continue;
    }
    if (cp == 0xA5) {
      out.push_back(0x5C);
      continue;
    }
    if (cp == 0x203E) {
      out.push_back(0x7E);
      continue;
    }
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
      out.push_back(static_cast<std::uint8_t>(cp - 0xFF61 + 0xA1));
      continue;
    }
    // U+2212 MINUS SIGN is written with the bytes of U+FF0D, the fullwidth hyphen-minus.
    if (cp == 0x2212) cp = 0xFF0D;
    const int pointer = sjis_pointer(cp);
    if (pointer < 0) {
      append_reference(out, cp);
      continue;
    }
    // This is the decoder's pointer formula run backwards. Leads skip 0xA0..0xDF and trails skip
    // 0x7F. Pointer 0 becomes 81 40; pointer 63 becomes 81 80, since 63 + 0x41 = 0x80.
    const int lead = pointer / 188;
    const int trail = pointer % 188;
    out.push_back(static_cast<std::uint8_t>(lead + (lead < 0x1F ? 0x81 : 0xC1)));
    out.push_back(static_cast<std::uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x41)));
  }
  return out;
}

}  // namespace quorel
