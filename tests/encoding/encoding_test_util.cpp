/*
 * Helpers for the encoding tests. They parse hex text into bytes, convert between UTF-8 and code
 * points, and encode UTF-8 text into a legacy codec through an inverse table. That table is built
 * once per codec from whatwg_decode.
 */
#include "encoding/encoding_test_util.h"

#include <map>
#include <stdexcept>

#include "encoding/unicode.h"

namespace quorel::test {

// Spaces are skipped and both letter cases are accepted, so "0A ff" gives {0x0A, 0xFF}. Any other
// character, or an odd count of digits, throws invalid_argument.
Bytes hex(std::string_view text) {
  Bytes out;
  int nibbles = 0;
  std::uint8_t value = 0;
  for (char c : text) {
    if (c == ' ') continue;
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else {
      throw std::invalid_argument("bad hex text");
    }
    value = static_cast<std::uint8_t>(value << 4 | v);
    if (++nibbles == 2) {
      out.push_back(value);
      nibbles = 0;
      value = 0;
    }
  }
  if (nibbles != 0) throw std::invalid_argument("odd hex text");
  return out;
}

std::vector<char32_t> code_points(std::string_view utf8) {
  std::vector<char32_t> out;
  std::size_t pos = 0;
  while (pos < utf8.size()) out.push_back(utf8_next(utf8, pos));
  return out;
}

std::string utf8_of(const std::vector<char32_t>& cps) {
  std::string out;
  for (char32_t cp : cps) utf8_append(out, cp);
  return out;
}

namespace {

// Every high single byte is tried, and for all codecs except Windows1251 so is every pair with a
// lead byte from 0x81 to 0xFE and a trail byte from 0x40 to 0xFE. A sequence is kept only when it
// decodes without error to exactly one code point.
std::map<char32_t, Bytes> build_inverse(Codec codec) {
  std::map<char32_t, Bytes> inverse;
  const auto add = [&](const Bytes& seq) {
    const Decoded d = whatwg_decode(codec, seq);
    if (d.had_errors) return;
    const auto cps = code_points(d.text);
    // emplace keeps the first sequence found for a code point, so single bytes win over pairs, and
    // lower lead bytes win over higher ones.
    if (cps.size() == 1) inverse.emplace(cps[0], seq);
  };
  for (int b = 0x80; b <= 0xFF; ++b) add({static_cast<std::uint8_t>(b)});
  if (codec != Codec::Windows1251) {
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        add({static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)});
      }
    }
  }
  return inverse;
}

}  // namespace

Bytes legacy_encode(Codec codec, std::string_view utf8) {
  // Each codec's inverse table is built the first time that codec is used and kept for later
  // calls.
  static std::map<Codec, std::map<char32_t, Bytes>> cache;
  auto it = cache.find(codec);
  if (it == cache.end()) it = cache.emplace(codec, build_inverse(codec)).first;
  Bytes out;
  for (char32_t cp : code_points(utf8)) {
    // ASCII code points are copied as single bytes without a lookup.
    if (cp < 0x80) {
      out.push_back(static_cast<std::uint8_t>(cp));
      continue;
    }
    const auto found = it->second.find(cp);
    if (found == it->second.end()) {
      out.push_back('?');
    } else {
      out.insert(out.end(), found->second.begin(), found->second.end());
    }
  }
  return out;
}

}  // namespace quorel::test
