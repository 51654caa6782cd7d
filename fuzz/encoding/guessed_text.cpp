// Undeclared short texts (entry names, INI files, header strings).
#include <cstddef>
#include <cstdint>

#include "encoding/encoding.h"
#include "encoding/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = quorel::decode_guessed_text(quorel::ByteView(data, size));
  if (!quorel::is_valid_utf8(text)) __builtin_trap();
  return 0;
}
