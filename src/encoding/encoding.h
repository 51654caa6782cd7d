// Text encodings of game data: script text stays raw bytes in the game's own
// encoding and is decoded only for display, logs and reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace quorel {

// The encoding of a game's script text. The order is the stored tag.
enum class TextEncoding : std::uint8_t {
  ShiftJis = 0,
  Gbk = 1,
  Utf8 = 2,
  Big5 = 3,
  EucKr = 4,
  Cp1251 = 5
};

// Variant name as written in snapshots ("ShiftJis", "Gbk", ...).
std::string_view text_encoding_name(TextEncoding e);
std::optional<TextEncoding> text_encoding_from_name(std::string_view name);

struct CharWidth {
  std::size_t length = 0;  // 0..4 bytes
  bool full_width = false;
  bool operator==(const CharWidth&) const = default;
};

// Width in script bytes of the character starting at `index`.
CharWidth char_width_at(TextEncoding enc, ByteView bytes, std::size_t index);
// Display decoding (byte-order mark honoured except for Utf8).
std::string decode_text(TextEncoding enc, ByteView bytes);
// File and argument text: byte-order-mark sniffing, Shift_JIS by default.
std::string decode_text_file(ByteView bytes);
// UTF-8 to Shift_JIS; unencodable characters become "&#N;".
Bytes encode_sjis(std::string_view utf8);
std::optional<TextEncoding> parse_encoding_name(std::string_view name);
// Statistical guess of a game's script encoding (never Big5).
TextEncoding detect_text_encoding(const std::vector<Bytes>& strings);
// One-byte kana shorthand of review-profile scripts to Shift_JIS pairs.
Bytes expand_kana_codes(ByteView bytes);
// Bytes of a name or short text in their guessed encoding; never fails.
std::string decode_guessed_text(ByteView bytes);

}  // namespace quorel
