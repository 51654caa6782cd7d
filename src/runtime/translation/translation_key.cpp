#include "runtime/translation/translation_key.h"

namespace quorel {

std::string normalize_translation_key(std::string_view text) {
  std::string out;
  normalize_translation_key_into(text, out);
  return out;
}

void normalize_translation_key_into(std::string_view text, std::string& out) {
  // CR and LF are white space, so trimming first gives the same ends as
  // rewriting the line ends first, and copies less. The runs between CRs are
  // copied whole: a long page is normalised on every piece shown.
  const std::string_view trimmed = trim_white_space(text);
  out.clear();
  out.reserve(trimmed.size());
  std::size_t from = 0;
  for (std::size_t cr = trimmed.find('\r'); cr != std::string_view::npos;
       cr = trimmed.find('\r', from)) {
    out.append(trimmed, from, cr - from);
    out.push_back('\n');
    from = cr + 1;
    if (from < trimmed.size() && trimmed[from] == '\n') ++from;
  }
  out.append(trimmed, from);
}

bool has_letter(std::string_view utf8) {
  return any_character(utf8, [](char32_t c) { return is_alphabetic(c); });
}

}  // namespace quorel
