// Decoding of short texts whose encoding is not declared (archive entry names,
// INI files, names inside image and movie headers and .3dm maps): a fixed
// series of tests, cheapest first, so plain ASCII names cost one pass and a
// copy.
#include <algorithm>

#include "encoding/encoding.h"
#include "encoding/unicode.h"
#include "encoding/whatwg.h"

namespace quorel {
namespace {

bool is_recognised_script(char32_t cp) {
  return (cp >= 0x0400 && cp <= 0x04FF) || (cp >= 0x1100 && cp <= 0x11FF) ||
         (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3130 && cp <= 0x318F) ||
         (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF);
}

bool is_kana(char32_t cp) { return cp >= 0x3040 && cp <= 0x30FF; }
bool is_halfwidth_katakana(char32_t cp) { return cp >= 0xFF61 && cp <= 0xFF9F; }

template <class Pred>
bool any_code_point(std::string_view text, Pred pred) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (pred(utf8_next(text, pos))) return true;
  }
  return false;
}

// At most two half-width katakana in a row and at most three in all.
bool passes_halfwidth_test(std::string_view text) {
  int run = 0;
  int total = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (is_halfwidth_katakana(utf8_next(text, pos))) {
      if (++run >= 3) return false;
      if (++total > 3) return false;
    } else {
      run = 0;
    }
  }
  return true;
}

}  // namespace

std::string decode_guessed_text(ByteView bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; })) {
    return std::string(raw);
  }

  const bool valid_utf8 = is_valid_utf8(raw);
  if (valid_utf8 && any_code_point(raw, is_recognised_script)) return std::string(raw);

  Decoded sjis = whatwg_decode_with_bom(Codec::ShiftJis, bytes);
  if (!sjis.had_errors && (any_code_point(sjis.text, is_kana) || sjis.text.empty() ||
                           passes_halfwidth_test(sjis.text))) {
    return std::move(sjis.text);
  }

  if (valid_utf8) return std::string(raw);

  std::int64_t high = 0;     // n
  std::int64_t letters = 0;  // A: windows-1251 letters
  std::int64_t lower = 0;    // B: its lower-case letters
  bool odd_run = false;
  std::int64_t run = 0;
  for (const std::uint8_t b : bytes) {
    if (b < 0x80) {
      if (run % 2 != 0) odd_run = true;
      run = 0;
      continue;
    }
    ++run;
    ++high;
    if (b == 0xA8 || b == 0xB8 || b >= 0xC0) ++letters;
    if (b == 0xB8 || b >= 0xE0) ++lower;
  }
  if (run % 2 != 0) odd_run = true;

  Decoded korean = whatwg_decode_with_bom(Codec::EucKr, bytes);
  const bool korean_rejected =
      korean.text.empty() || korean.had_errors ||
      !any_code_point(korean.text, [](char32_t cp) { return cp >= 0xAC00 && cp <= 0xD7AF; });
  const auto cyrillic = [&] { return whatwg_decode_with_bom(Codec::Windows1251, bytes).text; };

  if (letters >= 2 && 100 * letters >= 80 * high) {
    if (2 * lower >= letters || odd_run || korean_rejected) return cyrillic();
    return std::move(korean.text);
  }
  if (!korean_rejected) return std::move(korean.text);
  if (sjis.had_errors && letters >= 1 && 100 * letters >= 80 * high) return cyrillic();
  return std::move(sjis.text);
}

}  // namespace quorel
