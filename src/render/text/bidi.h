// Character classes and the small bidirectional algorithm shared by every text
// path: paragraph direction, embedding levels from four classes (strong
// left-to-right, right-to-left, digit, neutral), runs in visual order for the
// shaper, and a visual-order string for one-glyph-per-code-point drawing.
// Levels never exceed 2, so reordering is a reversal of higher-level runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

bool is_combining_mark(char32_t c);
// Zero-width format characters: soft hyphen, marks, embeddings, isolates, BOM.
bool is_invisible_format(char32_t c);
bool is_bidi_digit(char32_t c);
bool is_rtl(char32_t c);
bool is_strong_ltr(char32_t c);

// True when the first strong character (kana and CJK passed over) is right-to-left.
bool paragraph_is_rtl(std::string_view text);
// True for the codes ar, he, iw, fa, ur, ps and yi (region and script ignored).
bool is_rtl_language(const std::optional<std::string>& code);
bool is_rtl_language(std::string_view code);

// The text without invisible format characters; the joiners U+200C and
// U+200D stay because Arabic joining reads them.
std::string strip_invisible(std::string_view text);

// One level (0, 1 or 2) per code point.
std::vector<std::uint8_t> bidi_levels(std::span<const char32_t> text, bool rtl_paragraph);

struct BidiRun {
  std::string text;        // the run's characters in logical order
  std::size_t start = 0;   // first character's index in the input, in code points
  std::size_t length = 0;  // in code points
  bool rtl = false;        // odd level
  bool operator==(const BidiRun&) const = default;
};

// Runs of one level in visual order; each run's text stays in logical order.
std::vector<BidiRun> bidi_runs(std::string_view text, bool rtl_paragraph);

// The mirror of a bracket-like character, or the character itself.
char32_t bidi_mirror(char32_t c);

// The text in visual order with Arabic presentation forms and mirrored
// brackets in right-to-left runs, for drawing one glyph per code point.
std::string visual_order(std::string_view text, bool rtl_paragraph);

// Code points of a UTF-8 text (ill-formed bytes become U+FFFD).
std::u32string decode_code_points(std::string_view text);

}  // namespace quorel
