// Inclusive code-point ranges, the building block of the character classes.
#pragma once

namespace quorel {

constexpr bool in_range(char32_t c, char32_t first, char32_t last) {
  return c >= first && c <= last;
}

}  // namespace quorel
