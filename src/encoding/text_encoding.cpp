// A game's text encoding: character widths, display and file-text decoding,
// Shift_JIS encoding, encoding names and the review profile's kana shorthand.
#include <algorithm>
#include <array>

#include "common/ascii.h"
#include "encoding/encoding.h"
#include "encoding/unicode.h"
#include "encoding/whatwg.h"

namespace quorel {
namespace {

constexpr std::array<std::string_view, 6> kVariantNames = {"ShiftJis", "Gbk",   "Utf8",
                                                           "Big5",     "EucKr", "Cp1251"};

// Shift_JIS lead bytes as this file counts them: 0x81..0x9F and 0xE0..0xEF. char_width_at and
// expand_kana_codes both test against this range.
bool is_sjis_lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }
bool is_ascii_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// The length comes from the lead byte alone; a stray continuation byte or 0xF8..0xFF counts as one
// byte. The length is clipped to the bytes left. A literal U+FFFD is three bytes, so a replacement
// character from any other length means the slot did not decode, and it is reported wide.
// Examples: E3 81 82 (U+3042) gives {3, true}, C3 A9 (U+00E9) gives {2, false}, and EF BD B1
// (U+FF71, half-width katakana) gives {3, false}.
CharWidth utf8_width(ByteView bytes, std::size_t index) {
  const std::uint8_t b = bytes[index];
  if (b < 0x80) return {1, false};
  std::size_t length = 1;
  if (b >= 0xC0 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
  } else if (b >= 0xF0 && b <= 0xF7) {
    length = 4;
  }
  length = std::min(length, bytes.size() - index);
  const std::string_view ch(reinterpret_cast<const char*>(bytes.data() + index), length);
  std::size_t pos = 0;
  const char32_t cp = utf8_next(ch, pos);
  const bool valid = pos == length && (cp != 0xFFFD || length == 3);
  if (!valid) return {length, true};
  if (cp < 0x1100 || (cp >= 0xFF61 && cp <= 0xFF9F)) return {length, false};
  return {length, true};
}

}  // namespace

// Values outside the array's range fall back to the first name, "ShiftJis".
std::string_view text_encoding_name(TextEncoding e) {
  const auto i = static_cast<std::size_t>(e);
  return i < kVariantNames.size() ? kVariantNames[i] : kVariantNames[0];
}

// Only an exact, case-sensitive match on the names text_encoding_name writes is accepted. Looser
// spellings go through parse_encoding_name.
std::optional<TextEncoding> text_encoding_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kVariantNames.size(); ++i) {
    if (kVariantNames[i] == name) return static_cast<TextEncoding>(i);
  }
  return std::nullopt;
}

// Gbk text is shown with the GB18030 decoder, which also reads the four-byte form. A value outside
// the switch falls back to Shift_JIS.
Codec display_codec(TextEncoding e) {
  switch (e) {
    case TextEncoding::ShiftJis:
      return Codec::ShiftJis;
    case TextEncoding::Gbk:
      return Codec::Gb18030;
    case TextEncoding::Utf8:
      return Codec::Utf8;
    case TextEncoding::Big5:
      return Codec::Big5;
    case TextEncoding::EucKr:
      return Codec::EucKr;
    case TextEncoding::Cp1251:
      return Codec::Windows1251;
  }
  return Codec::ShiftJis;
}

// Returns {byte length, wide}, or {0, false} past the end. A lead byte in the last position is one
// narrow byte. Trail bytes are not checked for Shift_JIS, Big5 or EUC-KR.
CharWidth char_width_at(TextEncoding enc, ByteView bytes, std::size_t index) {
  if (index >= bytes.size()) return {0, false};
  const std::uint8_t b = bytes[index];
  const bool has_next = index + 1 < bytes.size();
  switch (enc) {
    case TextEncoding::ShiftJis:
      if (is_sjis_lead(b) && has_next) return {2, true};
      return {1, false};
    case TextEncoding::Gbk: {
      if (b < 0x81 || b > 0xFE || !has_next) return {1, false};
      const std::uint8_t n = bytes[index + 1];
      // A trail byte of 0x40..0xFE other than 0x7F gives a pair. Otherwise lead, digit, lead,
      // digit gives four bytes: 81 30 81 30 is {4, true}, while 81 30 41 is {1, false}.
      if (!is_ascii_digit(n) && n > 0x3F && n != 0x7F && n != 0xFF) return {2, true};
      if (is_ascii_digit(n) && index + 3 < bytes.size() && bytes[index + 2] >= 0x81 &&
          bytes[index + 2] <= 0xFE && is_ascii_digit(bytes[index + 3])) {
        return {4, true};
      }
      return {1, false};
    }
    case TextEncoding::Utf8:
      return utf8_width(bytes, index);
    case TextEncoding::Big5:
    case TextEncoding::EucKr:
      if (b >= 0x81 && b <= 0xFE && has_next) return {2, true};
      return {1, false};
    case TextEncoding::Cp1251:
      return {1, false};
  }
  return {1, false};
}

std::string decode_text(TextEncoding enc, ByteView bytes) {
  // UTF-8 script text keeps a leading U+FEFF: only the other encodings sniff.
  if (enc == TextEncoding::Utf8) return whatwg_decode(Codec::Utf8, bytes).text;
  // The other encodings go through BOM sniffing, so a leading EF BB BF, FF FE or FE FF switches to
  // UTF-8 or UTF-16 and is removed.
  return whatwg_decode_with_bom(display_codec(enc), bytes).text;
}

// File text is read as Shift_JIS unless a BOM says otherwise, whatever the game's own encoding.
std::string decode_text_file(ByteView bytes) {
  return whatwg_decode_with_bom(Codec::ShiftJis, bytes).text;
}

Bytes encode_sjis(std::string_view utf8) { return whatwg_encode_sjis(utf8); }

// The name is trimmed of Unicode white space, ASCII-lowercased and has '_' turned into '-' before
// the exact lookup. For example, "  Shift_JIS " becomes "shift-jis", which maps to ShiftJis. Blank
// or unknown names give nullopt.
std::optional<TextEncoding> parse_encoding_name(std::string_view name) {
  const std::string_view trimmed = trim_white_space(name);
  if (trimmed.empty()) return std::nullopt;
  std::string key = ascii_lower(trimmed);
  std::replace(key.begin(), key.end(), '_', '-');
  struct Alias {
    std::string_view name;
    TextEncoding encoding;
  };
  static constexpr Alias kAliases[] = {
      {"sjis", TextEncoding::ShiftJis},
      {"cp932", TextEncoding::ShiftJis},
      {"ms932", TextEncoding::ShiftJis},
      {"shiftjis", TextEncoding::ShiftJis},
      {"shift-jis", TextEncoding::ShiftJis},
      {"windows-31j", TextEncoding::ShiftJis},
      {"force-shift-jis", TextEncoding::ShiftJis},
      {"gbk", TextEncoding::Gbk},
      {"cp936", TextEncoding::Gbk},
      {"zh-cn", TextEncoding::Gbk},
      {"gb2312", TextEncoding::Gbk},
      {"gb18030", TextEncoding::Gbk},
      {"zh-hans", TextEncoding::Gbk},
      {"chinese", TextEncoding::Gbk},
      {"utf8", TextEncoding::Utf8},
      {"utf-8", TextEncoding::Utf8},
      {"big5", TextEncoding::Big5},
      {"cp950", TextEncoding::Big5},
      {"zh-tw", TextEncoding::Big5},
      {"zh-hant", TextEncoding::Big5},
      {"uhc", TextEncoding::EucKr},
      {"euckr", TextEncoding::EucKr},
      {"cp949", TextEncoding::EucKr},
      {"euc-kr", TextEncoding::EucKr},
      {"korean", TextEncoding::EucKr},
      {"cp1251", TextEncoding::Cp1251},
      {"win1251", TextEncoding::Cp1251},
      {"russian", TextEncoding::Cp1251},
      {"cyrillic", TextEncoding::Cp1251},
      {"windows1251", TextEncoding::Cp1251},
      {"windows-1251", TextEncoding::Cp1251},
  };
  for (const Alias& a : kAliases) {
    if (a.name == key) return a.encoding;
  }
  return std::nullopt;
}

// A Shift_JIS lead with a byte after it is copied as a pair, and zero bytes are dropped. Every
// other byte, including ASCII and a final lead, becomes two bytes. Each input byte yields at most
// two output bytes, which is why the reserve is twice the input size.
Bytes expand_kana_codes(ByteView bytes) {
  Bytes out;
  out.reserve(bytes.size() * 2);
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t b = bytes[i];
    if (is_sjis_lead(b) && i + 1 < bytes.size()) {
      out.push_back(b);
      out.push_back(bytes[i + 1]);
      i += 2;
      continue;
    }
    ++i;
    if (b == 0) continue;
    // One byte stands for the kana at 0x829E plus its signed value.
    const auto code = static_cast<std::uint16_t>(0x829E + static_cast<std::int8_t>(b));
    out.push_back(static_cast<std::uint8_t>(code >> 8));
    out.push_back(static_cast<std::uint8_t>(code & 0xFF));
  }
  return out;
}

}  // namespace quorel
