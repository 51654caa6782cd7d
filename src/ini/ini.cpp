/*
 * Turns INI bytes into text and text into section and pair events. decode_ini_bytes keeps valid
 * UTF-8 and guesses an encoding otherwise. parse_ini_text reports each header and pair to an
 * IniLineSink. IniDocument::from_bytes and parse chain the two into a filled document, and the
 * numeric getters share parse_decimal.
 */
#include "ini/ini.h"

#include <limits>

#include "encoding/encoding.h"
#include "encoding/unicode.h"

namespace quorel {
namespace {

// A byte-order mark is trimmed only when asked, so whole lines lose it but keys and values keep
// it.
bool is_trim_char(char32_t cp, bool with_bom) {
  return is_white_space(cp) || (with_bom && cp == 0xFEFF);
}

// Trims whole code points from both ends.
std::string_view trim(std::string_view s, bool with_bom) {
  // For " a ", first becomes 1 and last_end becomes 2, giving "a"; a string of only trim
  // characters leaves first at s.size() and yields an empty view.
  std::size_t pos = 0;
  std::size_t first = s.size();
  std::size_t last_end = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const char32_t cp = utf8_next(s, pos);
    if (!is_trim_char(cp, with_bom)) {
      if (first == s.size()) first = start;
      last_end = pos;
    }
  }
  if (first == s.size()) return {};
  return s.substr(first, last_end - first);
}

template <class T>
std::optional<T> parse_decimal(std::string_view value, bool allow_minus) {
  std::string_view s = trim(value, false);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || (allow_minus && s[0] == '-'))) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Bound of the magnitude: one more below zero for a signed type.
  const std::uint64_t max_mag =
      negative ? std::uint64_t{1} << 31 : static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  // After each step mag is at most max_mag, which is no more than 2^32, so mag * 10 cannot
  // overflow 64 bits; "-2147483648" reaches exactly 2^31 and is accepted.
  std::uint64_t mag = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    mag = mag * 10 + static_cast<std::uint64_t>(c - '0');
    if (mag > max_mag) return std::nullopt;
  }
  if (negative) return static_cast<T>(-static_cast<std::int64_t>(mag));
  return static_cast<T>(mag);
}

}  // namespace

std::string decode_ini_bytes(ByteView bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (is_valid_utf8(raw)) return std::string(raw);
  return decode_guessed_text(bytes);
}

std::optional<std::int32_t> parse_ini_i32(std::string_view value) {
  return parse_decimal<std::int32_t>(value, true);
}

std::optional<std::uint32_t> parse_ini_u32(std::string_view value) {
  return parse_decimal<std::uint32_t>(value, false);
}

void parse_ini_text(std::string_view text, IniLineSink& sink) {
  std::size_t start = 0;
  // The <= bound also reads the text after the last newline, even when that text is empty.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = trim(text.substr(start, nl - start), true);
    start = nl + 1;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // A line that starts with '[' but has no ']' is not a header and may still be read as a pair.
    if (line[0] == '[') {
      const std::size_t close = line.find(']');
      if (close != std::string_view::npos) {
        sink.on_section(ascii_lower(trim(line.substr(1, close - 1), false)));
        continue;
      }
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq), false);
    if (key.empty()) continue;
    sink.on_pair(ascii_lower(key), std::string(trim(line.substr(eq + 1), false)));
  }
}

IniDocument IniDocument::from_bytes(ByteView bytes) { return parse(decode_ini_bytes(bytes)); }

IniDocument IniDocument::parse(std::string_view text) {
  IniDocument doc;
  doc.read(text);
  return doc;
}

}  // namespace quorel
