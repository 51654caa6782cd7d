// UTF-8 stepping, lower-casing and trimming over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "encoding/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t before = pos;
    (void)quorel::utf8_next(s, pos);
    // Each step must move forward by one to four bytes and stay within the string, so the loop
    // always ends.
    if (pos <= before || pos > s.size() || pos - before > 4) __builtin_trap();
  }
  const std::string lower = quorel::to_lower_full(s);
  if (!quorel::is_valid_utf8(lower)) __builtin_trap();
  const std::string_view trimmed = quorel::trim_white_space(s);
  // The trimmed view must lie inside the original bytes, not point into a copy.
  if (trimmed.data() < s.data() || trimmed.data() + trimmed.size() > s.data() + s.size()) {
    __builtin_trap();
  }
  return 0;
}
