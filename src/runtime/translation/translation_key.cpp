#include "runtime/translation/translation_key.h"

namespace quorel {

std::string normalize_translation_key(std::string_view text) {
  // CR and LF are white space, so trimming first gives the same ends as
  // rewriting the line ends first, and copies less.
  const std::string_view trimmed = trim_white_space(text);
  std::string out;
  out.reserve(trimmed.size());
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c != '\r') {
      out.push_back(c);
      continue;
    }
    out.push_back('\n');
    if (i + 1 < trimmed.size() && trimmed[i + 1] == '\n') ++i;
  }
  return out;
}

bool has_letter(std::string_view utf8) {
  return any_character(utf8, [](char32_t c) { return is_alphabetic(c); });
}

}  // namespace quorel
