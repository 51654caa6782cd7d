// The key form of translation sources and the text tests that decide what is
// worth asking the host for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "encoding/unicode.h"

namespace quorel {

// CR LF and lone CR become LF, then Unicode white space (U+3000 included) is
// trimmed from both ends. Idempotent.
std::string normalize_translation_key(std::string_view text);
// The same into `out`, reusing its buffer; `text` must not lie in `out`.
void normalize_translation_key_into(std::string_view text, std::string& out);

// True when `pred` holds for any character (invalid UTF-8 reads as U+FFFD).
template <class Pred>
bool any_character(std::string_view utf8, Pred pred) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    if (pred(utf8_next(utf8, pos))) return true;
  }
  return false;
}

// True when any character has the Unicode Alphabetic property; texts of only
// digits, punctuation or blanks are never sent for translation.
bool has_letter(std::string_view utf8);

// Hash for the translation tables: lookups take a string_view without copying.
struct TranslationTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

}  // namespace quorel
