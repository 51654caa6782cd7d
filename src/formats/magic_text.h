// The first bytes of a file as message text, for the readers' "invalid magic"
// errors.
#pragma once

#include <string>

#include "common/bytes.h"

namespace quorel {

// The first four bytes as "[a, b, c, d]" in decimal.
inline std::string magic_list_decimal(ByteView b) {
  std::string out = "[";
  for (std::size_t i = 0; i < 4 && i < b.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(b[i]);
  }
  out += "]";
  return out;
}

}  // namespace quorel
