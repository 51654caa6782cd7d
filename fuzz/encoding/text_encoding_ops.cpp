// The per-encoding helpers over script bytes: character widths, display and
// file-text decoding, the kana shorthand, Shift_JIS encoding and encoding
// names. The first byte picks the game encoding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "encoding/encoding.h"
#include "encoding/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto enc = static_cast<quorel::TextEncoding>(data[0] % 6);
  const quorel::ByteView bytes(data + 1, size - 1);

  for (std::size_t i = 0; i < bytes.size();) {
    const quorel::CharWidth w = quorel::char_width_at(enc, bytes, i);
    if (w.length == 0 || w.length > 4 || i + w.length > bytes.size()) __builtin_trap();
    i += w.length;
  }
  if (quorel::char_width_at(enc, bytes, bytes.size()).length != 0) __builtin_trap();

  if (!quorel::is_valid_utf8(quorel::decode_text(enc, bytes))) __builtin_trap();
  const std::string file_text = quorel::decode_text_file(bytes);
  if (!quorel::is_valid_utf8(file_text)) __builtin_trap();

  if (quorel::expand_kana_codes(bytes).size() > 2 * bytes.size()) __builtin_trap();

  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  (void)quorel::encode_sjis(raw);
  (void)quorel::encode_sjis(file_text);
  (void)quorel::parse_encoding_name(raw);
  return 0;
}
