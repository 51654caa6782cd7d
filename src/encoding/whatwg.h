// Decoders and the Shift_JIS encoder of the WHATWG Encoding Standard, our own,
// in replacement mode: malformed input becomes U+FFFD and is reported.
#pragma once

#include <string>

#include "encoding/encoding.h"

namespace quorel {

enum class Codec : std::uint8_t {
  ShiftJis,
  Gb18030,
  Gbk,
  Big5,
  EucKr,
  Windows1251,
  Utf8,
  Utf16Le,
  Utf16Be
};

struct Decoded {
  std::string text;  // UTF-8
  bool had_errors = false;
};

// The decoder used to show text of a game's `TextEncoding`.
Codec display_codec(TextEncoding e);

// The bare decoder, no byte-order-mark handling.
Decoded whatwg_decode(Codec codec, ByteView bytes);
// The standard's "decode": a leading EF BB BF / FF FE / FE FF selects UTF-8 /
// UTF-16LE / UTF-16BE instead of `fallback` and is removed.
Decoded whatwg_decode_with_bom(Codec fallback, ByteView bytes);
// Shift_JIS encoder; characters it cannot hold become "&#N;" (decimal).
Bytes whatwg_encode_sjis(std::string_view utf8);

}  // namespace quorel
