// UTF-8 helpers and the Unicode property tables the engine needs, generated
// from the Unicode Character Database by tools/gen_unicode_tables.py.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8.h"

namespace quorel {

void utf8_append(std::string& out, char32_t cp);

// Decodes one code point at `pos` (advancing it); invalid sequences give
// U+FFFD and advance by the maximal subpart, as WHATWG's UTF-8 decoder does.
char32_t utf8_next(std::string_view s, std::size_t& pos);
bool is_valid_utf8(std::string_view s);

bool is_white_space(char32_t cp);  // White_Space property
// Alphabetic property: what text handling counts as a letter (Latin, Greek,
// kana, ideographs, ...); digits and punctuation are not.
bool is_alphabetic(char32_t cp);
// Full lowercase mapping (SpecialCasing unconditional mappings included).
void append_lowercase(std::string& out, char32_t cp);
std::string to_lower_full(std::string_view utf8);
// Trims Unicode White_Space at both ends.
std::string_view trim_white_space(std::string_view utf8);

}  // namespace quorel
