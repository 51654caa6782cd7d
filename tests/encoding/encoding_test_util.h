// Helpers of the encoding tests: byte strings written as hex, code points of
// decoded text, and a legacy-encoding writer for building sample texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "encoding/whatwg.h"

namespace quorel::test {

// "82 A0 41" -> {0x82, 0xA0, 0x41}; blanks are ignored.
Bytes hex(std::string_view text);
// "U+3042 U+0041" style list of the code points of UTF-8 text.
std::vector<char32_t> code_points(std::string_view utf8);
std::string utf8_of(const std::vector<char32_t>& cps);
// UTF-8 text written in a legacy double-byte or single-byte encoding, by
// inverting its decoder (the first byte sequence found for a character wins).
// Characters the encoding cannot hold become '?'.
Bytes legacy_encode(Codec codec, std::string_view utf8);

}  // namespace quorel::test
