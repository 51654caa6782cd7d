// UTF-8 helpers and Unicode property lookups.
#include "encoding/unicode.h"

#include <algorithm>

#include "common/ascii.h"
#include "encoding/unicode_tables.h"

namespace quorel {

// Writes one to four bytes by range. U+00E9 becomes C3 A9, U+3042 becomes E3 81 82, and U+1F600
// becomes F0 9F 98 80.
void utf8_append(std::string& out, char32_t cp) {
  // Surrogates and values past U+10FFFF have no UTF-8 form.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

char32_t utf8_next(std::string_view s, std::size_t& pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  const Utf8Step step = utf8_step(p, s.size() - pos);
  // The position moves by step.length whether or not the bytes were valid, so the caller resumes
  // after a bad sequence.
  pos += step.length;
  return step.valid ? utf8_value(p, step.length) : char32_t{0xFFFD};
}

// ASCII bytes are stepped over without calling utf8_step. An empty string is valid.
bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (p[pos] < 0x80) {
      ++pos;
      continue;
    }
    const Utf8Step step = utf8_step(p + pos, s.size() - pos);
    if (!step.valid) return false;
    pos += step.length;
  }
  return true;
}

namespace {

// Relies on the table being sorted by first, with ranges that do not overlap. upper_bound finds
// the first range starting after cp, so only the range before it can hold cp. For example, with
// ranges {0x09,0x0D} and {0x20,0x20}, cp 0x0B lands on {0x20}; the range before it, {0x09,0x0D},
// contains 0x0B, so the result is true. For cp 0x10, the range before is also {0x09,0x0D}, which
// ends below it, so the result is false.
bool in_ranges(const unicode_tables::CodeRange* table, std::size_t count, char32_t cp) {
  const auto* end = table + count;
  const auto* it =
      std::upper_bound(table, end, cp, [](char32_t c, const auto& r) { return c < r.first; });
  return it != table && cp <= (it - 1)->last;
}

}  // namespace

bool is_white_space(char32_t cp) {
  return in_ranges(unicode_tables::kWhiteSpace, unicode_tables::kWhiteSpaceCount, cp);
}

bool is_alphabetic(char32_t cp) {
  // OR-ing 0x20 folds ASCII capitals onto lower case: 'A' (0x41) becomes 0x61, so one range test
  // covers both cases.
  if (cp < 0x80) return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z';
  return in_ranges(unicode_tables::kAlphabetic, unicode_tables::kAlphabeticCount, cp);
}

// The multi-code-point table is searched first, so its entry wins over a simple mapping, and zero
// slots are skipped. Without an entry in either table, cp is written unchanged.
void append_lowercase(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(ascii_lower(static_cast<char>(cp)));
    return;
  }
  using unicode_tables::kLowercaseMulti;
  const auto* mend = kLowercaseMulti + unicode_tables::kLowercaseMultiCount;
  const auto* m = std::lower_bound(kLowercaseMulti, mend, cp,
                                   [](const auto& e, char32_t c) { return e.from < c; });
  if (m != mend && m->from == cp) {
    for (char32_t c : m->to) {
      if (c != 0) utf8_append(out, c);
    }
    return;
  }
  using unicode_tables::kLowercase;
  const auto* end = kLowercase + unicode_tables::kLowercaseCount;
  const auto* it =
      std::lower_bound(kLowercase, end, cp, [](const auto& e, char32_t c) { return e.from < c; });
  utf8_append(out, it != end && it->from == cp ? it->to : cp);
}

// ASCII bytes are lowered in place, and other characters go through append_lowercase. Invalid
// bytes come out as U+FFFD, and the output can be longer than the input.
std::string to_lower_full(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto b = static_cast<std::uint8_t>(utf8[pos]);
    if (b < 0x80) {
      out.push_back(ascii_lower(static_cast<char>(b)));
      ++pos;
      continue;
    }
    append_lowercase(out, utf8_next(utf8, pos));
  }
  return out;
}

std::string_view trim_white_space(std::string_view utf8) {
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    std::size_t next = begin;
    if (!is_white_space(utf8_next(utf8, next))) break;
    begin = next;
  }
  std::size_t end = utf8.size();
  while (end > begin) {
    // Step back to the start of the last character: at most 3 continuation bytes.
    std::size_t start = end - 1;
    // Backs up over continuation bytes to find where the last character starts.
    while (start > begin && end - start < 4 &&
           (static_cast<std::uint8_t>(utf8[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t next = start;
    const char32_t cp = utf8_next(utf8, next);
    // If the character found does not end exactly at end (stray continuation bytes), trimming
    // stops, just as it does at a character that is not white space.
    if (next != end || !is_white_space(cp)) break;
    end = start;
  }
  return utf8.substr(begin, end - begin);
}

}  // namespace quorel
