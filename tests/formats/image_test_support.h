// Small helpers shared by the image decoders' tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/bytes.h"
#include "common/result.h"
#include "formats/format_error.h"
#include "render/surface.h"

namespace quorel::test_support {

// The decoder's error text, or "(decoded)" when it succeeded.
inline std::string error_of(const Result<Surface, FormatError>& r) {
  return r ? std::string("(decoded)") : r.error().message();
}

inline Bytes bytes_of(std::initializer_list<int> v) {
  Bytes out;
  for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

}  // namespace quorel::test_support
