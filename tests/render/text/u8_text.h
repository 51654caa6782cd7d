// UTF-8 from code points, for writing test texts by code point.
#pragma once

#include <string>
#include <string_view>

#include "encoding/unicode.h"

namespace quorel::testing {

inline std::string u8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) utf8_append(out, c);
  return out;
}

}  // namespace quorel::testing
