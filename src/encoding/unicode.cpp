// UTF-8 helpers and Unicode property lookups.
#include "encoding/unicode.h"

#include <algorithm>

#include "encoding/unicode_tables.h"

namespace quorel {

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
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(pos++);
  if (lead < 0x80) return lead;
  std::size_t needed;
  char32_t cp;
  std::uint8_t lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
    needed = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
    needed = 3;
    cp = lead & 0x07;
  } else {
    return 0xFFFD;
  }
  for (std::size_t seen = 0; seen < needed; ++seen) {
    // A byte that does not continue the sequence is left for the next call.
    if (pos >= s.size() || byte(pos) < lower || byte(pos) > upper) return 0xFFFD;
    cp = (cp << 6) | (byte(pos) & 0x3F);
    ++pos;
    lower = 0x80;
    upper = 0xBF;
  }
  return cp;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const auto b = static_cast<std::uint8_t>(s[pos]);
    if (b < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const char32_t cp = utf8_next(s, pos);
    // U+FFFD is valid only when it was spelled out as EF BF BD.
    if (cp == 0xFFFD && pos - start != 3) return false;
  }
  return true;
}

bool is_white_space(char32_t cp) {
  using unicode_tables::kWhiteSpace;
  const auto* end = kWhiteSpace + unicode_tables::kWhiteSpaceCount;
  const auto* it =
      std::upper_bound(kWhiteSpace, end, cp, [](char32_t c, const auto& r) { return c < r.first; });
  return it != kWhiteSpace && cp <= (it - 1)->last;
}

void append_lowercase(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 0x20 : cp));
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

std::string to_lower_full(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto b = static_cast<std::uint8_t>(utf8[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b));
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
    while (start > begin && end - start < 4 &&
           (static_cast<std::uint8_t>(utf8[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t next = start;
    const char32_t cp = utf8_next(utf8, next);
    if (next != end || !is_white_space(cp)) break;
    end = start;
  }
  return utf8.substr(begin, end - begin);
}

}  // namespace quorel
