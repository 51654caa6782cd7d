// The script-encoding guess over a list of strings: the input is split into
// strings at each 0x00 byte, as script text operands are NUL-terminated.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "encoding/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<quorel::Bytes> strings(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      strings.emplace_back();
    } else {
      strings.back().push_back(data[i]);
    }
  }
  const quorel::TextEncoding e = quorel::detect_text_encoding(strings);
  if (e == quorel::TextEncoding::Big5 || static_cast<int>(e) > 5) __builtin_trap();
  return 0;
}
