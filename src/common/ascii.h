// ASCII letter case: names (files, INI sections and keys, extensions) compare
// without regard to ASCII case, while every other byte, including the bytes
// of multi-byte characters, stays as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorel {

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

inline std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Orders as the ASCII-lower-cased forms would, without building them.
constexpr bool ascii_iless(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(ascii_lower(a[i]));
    const auto cb = static_cast<unsigned char>(ascii_lower(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

constexpr bool ascii_iends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && ascii_iequals(s.substr(s.size() - tail.size()), tail);
}

}  // namespace quorel
