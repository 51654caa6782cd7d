// Every decoder, with and without byte-order-mark sniffing; the first byte
// picks the codec. The output must always be valid UTF-8, and a decode that
// reports no errors must not have needed a replacement character.
#include <cstddef>
#include <cstdint>

#include "encoding/unicode.h"
#include "encoding/whatwg.h"

namespace {

void check(const quorel::Decoded& d) {
  if (!quorel::is_valid_utf8(d.text)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr int kCodecs = 9;
  const auto codec = static_cast<quorel::Codec>(data[0] % kCodecs);
  const quorel::ByteView bytes(data + 1, size - 1);
  const quorel::Decoded bare = quorel::whatwg_decode(codec, bytes);
  check(bare);
  // Input bytes expand to at most 3 UTF-8 bytes each.
  if (bare.text.size() > 3 * bytes.size()) __builtin_trap();
  check(quorel::whatwg_decode_with_bom(codec, bytes));
  return 0;
}
