/*
 * Classifies code points and turns UTF-8 text into right-to-left-aware output for two drawing
 * paths. decode_code_points feeds bidi_levels, which gives each code point level 0, 1 or 2;
 * reorder_by_levels then reverses the sequences at raised levels. bidi_runs groups equal levels
 * into runs for a shaper and reorders whole runs. visual_order first strips invisible format
 * characters and applies Arabic joining, then mirrors brackets at odd levels and keeps combining
 * marks with their base before reordering single characters. Both return early when the paragraph
 * is left-to-right and holds no right-to-left character.
 */
#include "render/text/bidi.h"

#include <algorithm>
#include <array>

#include "common/ascii.h"
#include "encoding/unicode.h"
#include "render/text/arabic_joining.h"
#include "render/text/code_point_range.h"

namespace quorel {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// is_combining_mark binary-searches this table, so the ranges must stay sorted by first and must
// not overlap; the static_assert below catches an added or dropped entry.
constexpr Range kCombiningMarks[] = {
    {0x0300, 0x036F}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C5},
    {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC},
    {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x08D3, 0x0903}, {0x093A, 0x094F},
    {0x0951, 0x0957}, {0x0962, 0x0963}, {0x0981, 0x0983}, {0x09BC, 0x09BC}, {0x09BE, 0x09CD},
    {0x09D7, 0x09D7}, {0x09E2, 0x09E3}, {0x0A01, 0x0A03}, {0x0A3C, 0x0A3C}, {0x0A3E, 0x0A4D},
    {0x0A51, 0x0A51}, {0x0A70, 0x0A71}, {0x0A75, 0x0A75}, {0x0A81, 0x0A83}, {0x0ABC, 0x0ABC},
    {0x0ABE, 0x0ACD}, {0x0AE2, 0x0AE3}, {0x0B01, 0x0B03}, {0x0B3C, 0x0B3C}, {0x0B3E, 0x0B4D},
    {0x0B55, 0x0B57}, {0x0B62, 0x0B63}, {0x0B82, 0x0B82}, {0x0BBE, 0x0BCD}, {0x0BD7, 0x0BD7},
    {0x0C00, 0x0C04}, {0x0C3C, 0x0C3C}, {0x0C3E, 0x0C4D}, {0x0C55, 0x0C56}, {0x0C62, 0x0C63},
    {0x0C81, 0x0C83}, {0x0CBC, 0x0CBC}, {0x0CBE, 0x0CCD}, {0x0CD5, 0x0CD6}, {0x0CE2, 0x0CE3},
    {0x0D00, 0x0D03}, {0x0D3B, 0x0D3C}, {0x0D3E, 0x0D4D}, {0x0D57, 0x0D57}, {0x0D62, 0x0D63},
    {0x0D81, 0x0D83}, {0x0DCA, 0x0DCA}, {0x0DCF, 0x0DDF}, {0x0DF2, 0x0DF3}, {0x0E31, 0x0E31},
    {0x0E33, 0x0E3A}, {0x0E47, 0x0E4E}, {0x0EB1, 0x0EB1}, {0x0EB3, 0x0EBC}, {0x0EC8, 0x0ECD},
    {0x0F18, 0x0F19}, {0x0F35, 0x0F35}, {0x0F37, 0x0F37}, {0x0F39, 0x0F39}, {0x0F71, 0x0F84},
    {0x0F86, 0x0F87}, {0x0F8D, 0x0FBC}, {0x102B, 0x103E}, {0x1056, 0x1059}, {0x105E, 0x1060},
    {0x1062, 0x1064}, {0x1067, 0x106D}, {0x1071, 0x1074}, {0x1082, 0x108D}, {0x108F, 0x108F},
    {0x109A, 0x109D}, {0x17B4, 0x17D3}, {0x17DD, 0x17DD}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
};
static_assert(std::size(kCombiningMarks) == 87);

// Kana, CJK ideographs and halfwidth katakana: passed over by the paragraph test.
bool is_cjk_letter(char32_t c) {
  return in_range(c, 0x3040, 0x30FF) || in_range(c, 0x3400, 0x9FFF) ||
         in_range(c, 0xF900, 0xFAFF) || in_range(c, 0xFF66, 0xFF9F);
}

bool has_rtl(std::u32string_view text) {
  return std::any_of(text.begin(), text.end(), [](char32_t c) { return is_rtl(c); });
}

// Stored as bytes in the class vector of bidi_levels.
enum BidiClass : std::uint8_t { kLtr = 0, kRtl = 1, kDigit = 2, kNeutral = 3 };

// Reverses, for each level from the highest down to 1, every maximal
// sequence of items whose level is at least that level.
template <class Item, class LevelOf>
void reorder_by_levels(std::vector<Item>& items, LevelOf level_of) {
  std::uint8_t highest = 0;
  for (const auto& item : items) highest = std::max(highest, level_of(item));
  // Going from the highest level down, a level-2 span is reversed once alone and once more inside
  // its level-1 neighbourhood, so it ends up in logical order at its mirrored place.
  for (int k = highest; k >= 1; --k) {
    std::size_t i = 0;
    while (i < items.size()) {
      if (level_of(items[i]) < k) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < items.size() && level_of(items[j]) >= k) ++j;
      std::reverse(items.begin() + static_cast<std::ptrdiff_t>(i),
                   items.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
}

}  // namespace

std::u32string decode_code_points(std::string_view text) {
  std::u32string out;
  // Each code point takes at least one byte, so the byte count bounds the result.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(utf8_next(text, pos));
  return out;
}

bool is_combining_mark(char32_t c) {
  // Everything outside the table's overall span, 0x0300 to 0xFE2F, is rejected without a search.
  if (c < 0x0300 || c > 0xFE2F) return false;
  const auto* end = std::end(kCombiningMarks);
  // upper_bound finds the first range starting after c, so only the range before it can hold c.
  // For 0x05C0 that is {0x05BF, 0x05BF}, whose last is below c, so the result is false.
  const auto* it = std::upper_bound(std::begin(kCombiningMarks), end, c,
                                    [](char32_t v, const Range& r) { return v < r.first; });
  return it != std::begin(kCombiningMarks) && c <= (it - 1)->last;
}

bool is_invisible_format(char32_t c) {
  return c == 0x00AD || c == 0x061C || in_range(c, 0x200B, 0x200F) || in_range(c, 0x202A, 0x202E) ||
         in_range(c, 0x2060, 0x2064) || in_range(c, 0x2066, 0x2069) || c == 0xFEFF;
}

bool is_bidi_digit(char32_t c) {
  return in_range(c, 0x30, 0x39) || in_range(c, 0x0660, 0x0669) || in_range(c, 0x06F0, 0x06F9) ||
         in_range(c, 0xFF10, 0xFF19);
}

bool is_rtl(char32_t c) {
  if (c < 0x0590) return false;
  // Marks, format characters and digits are tested first because the broad ranges below would
  // otherwise claim them.
  if (is_combining_mark(c) || is_invisible_format(c) || is_bidi_digit(c)) return false;
  if (in_range(c, 0x0600, 0x0605) || c == 0x060C || c == 0x066B || c == 0x066C) return false;
  return in_range(c, 0x0590, 0x05FF) || in_range(c, 0x0606, 0x060B) ||
         in_range(c, 0x060D, 0x066A) || in_range(c, 0x066D, 0x08FF) ||
         in_range(c, 0xFB1D, 0xFDFF) || in_range(c, 0xFE70, 0xFEFE);
}

bool is_strong_ltr(char32_t c) {
  if (in_range(c, 'A', 'Z') || in_range(c, 'a', 'z')) return true;
  // Below 0xAA only the ASCII letters handled above are strong left-to-right.
  if (c < 0xAA) return false;
  // Several of the ranges below, such as 0x0900 to 0x13FF, contain combining marks, so this
  // exclusion has to come first.
  if (is_combining_mark(c) || is_invisible_format(c) || is_rtl(c)) return false;
  return c == 0xAA || c == 0xB5 || c == 0xBA || in_range(c, 0xC0, 0xD6) ||
         in_range(c, 0xD8, 0xF6) || in_range(c, 0xF8, 0x02AF) || in_range(c, 0x0370, 0x03FF) ||
         in_range(c, 0x0400, 0x052F) || in_range(c, 0x0530, 0x058F) ||
         in_range(c, 0x0900, 0x13FF) || in_range(c, 0x1780, 0x17FF) ||
         in_range(c, 0x1E00, 0x1FFF) || in_range(c, 0x3040, 0x30FF) ||
         in_range(c, 0x3400, 0x9FFF) || in_range(c, 0xAC00, 0xD7AF) ||
         in_range(c, 0xF900, 0xFAFF) || in_range(c, 0xFF21, 0xFF3A) ||
         in_range(c, 0xFF41, 0xFF5A) || in_range(c, 0xFF66, 0xFFDC);
}

bool paragraph_is_rtl(std::string_view text) {
  const std::u32string cps = decode_code_points(text);
  // A text with no right-to-left character can never be a right-to-left paragraph, so the scan is
  // skipped.
  if (!has_rtl(cps)) return false;
  for (char32_t c : cps) {
    if (is_rtl(c)) return true;
    // Kana and CJK do not decide the direction, so a Japanese word followed by Hebrew gives true,
    // while a Latin letter before the first right-to-left character gives false.
    if (is_strong_ltr(c) && !is_cjk_letter(c)) return false;
  }
  return false;
}

bool is_rtl_language(std::string_view code) {
  std::string_view s = trim_white_space(code);
  const std::size_t cut = s.find_first_of("_-");
  // "he-IL" and "he_IL" both reduce to "he", and "AR" matches "ar" after lowering.
  if (cut != std::string_view::npos) s = s.substr(0, cut);
  const std::string lower = ascii_lower(s);
  for (std::string_view rtl : {"ar", "he", "iw", "fa", "ur", "ps", "yi"}) {
    if (lower == rtl) return true;
  }
  return false;
}

bool is_rtl_language(const std::optional<std::string>& code) {
  return code.has_value() && is_rtl_language(std::string_view(*code));
}

std::string strip_invisible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = utf8_next(text, pos);
    // The joiners are kept because arabic_join reads them.
    if (is_invisible_format(c) && c != 0x200C && c != 0x200D) continue;
    utf8_append(out, c);
  }
  return out;
}

std::vector<std::uint8_t> bidi_levels(std::span<const char32_t> text, bool rtl_paragraph) {
  const std::size_t n = text.size();
  std::vector<std::uint8_t> cls(n);
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = text[i];
    cls[i] = is_rtl(c) ? kRtl : is_bidi_digit(c) ? kDigit : is_strong_ltr(c) ? kLtr : kNeutral;
  }
  // A chain of marks follows its base.
  for (std::size_t i = 1; i < n; ++i) {
    // Ascending order lets a chain of marks inherit its base's class through each predecessor. A
    // mark at index 0 has no base and stays neutral.
    if (is_combining_mark(text[i])) cls[i] = cls[i - 1];
  }
  // Neutrals: the direction of the nearest strong character on each side
  // (digits count as left-to-right), the paragraph's at either end.
  const bool p = rtl_paragraph;
  std::vector<std::uint8_t> resolved_rtl(n);
  std::vector<std::uint8_t> next_rtl(n);
  bool after = p;
  // Backward pass: next_rtl[i] is the direction of the nearest non-neutral after i, or the
  // paragraph's direction when none follows.
  for (std::size_t i = n; i-- > 0;) {
    next_rtl[i] = after;
    if (cls[i] != kNeutral) after = cls[i] == kRtl;
  }
  bool before = p;
  for (std::size_t i = 0; i < n; ++i) {
    if (cls[i] == kNeutral) {
      const bool next = next_rtl[i] != 0;
      // A neutral between two sides that agree takes their direction, otherwise the paragraph's.
      // In a left-to-right paragraph, a comma between two Hebrew words resolves right-to-left.
      resolved_rtl[i] = before == next ? before : p;
    } else {
      resolved_rtl[i] = cls[i] == kRtl;
      before = cls[i] == kRtl;
    }
  }
  std::vector<std::uint8_t> levels(n);
  // Left-to-right text in a right-to-left paragraph gets level 2 so it keeps its order. For "אב
  // 12" in such a paragraph the levels are 1,1,1,2,2: level 2 reverses "12", then level 1 reverses
  // all five, giving "12 בא".
  for (std::size_t i = 0; i < n; ++i) levels[i] = resolved_rtl[i] ? 1 : (p ? 2 : 0);
  return levels;
}

std::vector<BidiRun> bidi_runs(std::string_view text, bool rtl_paragraph) {
  std::vector<BidiRun> runs;
  if (text.empty()) return runs;
  const std::u32string cps = decode_code_points(text);
  // Fast path: one left-to-right run holding the input bytes unchanged, whereas the other path
  // re-encodes the decoded code points.
  if (!rtl_paragraph && !has_rtl(cps)) {
    runs.push_back(BidiRun{std::string(text), 0, cps.size(), false});
    return runs;
  }
  const std::vector<std::uint8_t> levels = bidi_levels(cps, rtl_paragraph);
  struct Span {
    std::size_t start;
    std::size_t length;
    std::uint8_t level;
  };
  std::vector<Span> spans;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    // Adjacent code points of equal level merge into one span, so the runs hold at most three
    // levels, alternating.
    if (!spans.empty() && spans.back().level == levels[i]) {
      ++spans.back().length;
    } else {
      spans.push_back(Span{i, 1, levels[i]});
    }
  }
  // Only whole spans are reordered, so each run's text stays in logical order for the shaper.
  reorder_by_levels(spans, [](const Span& s) { return s.level; });
  runs.reserve(spans.size());
  for (const Span& s : spans) {
    BidiRun run;
    run.start = s.start;
    run.length = s.length;
    run.rtl = (s.level & 1) != 0;
    for (std::size_t i = s.start; i < s.start + s.length; ++i) utf8_append(run.text, cps[i]);
    runs.push_back(std::move(run));
  }
  return runs;
}

char32_t bidi_mirror(char32_t c) {
  static constexpr std::array<std::pair<char32_t, char32_t>, 14> kPairs = {{
      {'(', ')'},
      {'<', '>'},
      {'[', ']'},
      {'{', '}'},
      {0x00AB, 0x00BB},
      {0x2039, 0x203A},
      {0x3008, 0x3009},
      {0x300A, 0x300B},
      {0x300C, 0x300D},
      {0x300E, 0x300F},
      {0x3014, 0x3015},
      {0xFF08, 0xFF09},
      {0xFF3B, 0xFF3D},
      {0xFF5B, 0xFF5D},
  }};
  // Each pair is matched in both directions, so '(' gives ')' and ')' gives '('.
  for (const auto& [a, b] : kPairs) {
    if (c == a) return b;
    if (c == b) return a;
  }
  return c;
}

std::string visual_order(std::string_view text, bool rtl_paragraph) {
  std::string stripped = strip_invisible(text);
  // Left-to-right text is returned without Arabic joining or reordering.
  if (!rtl_paragraph && !has_rtl(decode_code_points(stripped))) return stripped;
  // Levels are computed on the joined text because a lam-alef ligature changes the number of code
  // points, and the levels must index the same sequence.
  const std::u32string joined = decode_code_points(arabic_join(stripped));
  if (joined.empty()) return {};
  const std::vector<std::uint8_t> levels = bidi_levels(joined, rtl_paragraph);
  struct Cluster {
    std::u32string chars;
    std::uint8_t level;
  };
  std::vector<Cluster> clusters;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    char32_t c = joined[i];
    const bool mark = is_combining_mark(c);
    // Only base characters at odd levels are mirrored; marks are left as they are.
    if (!mark && (levels[i] & 1) != 0) c = bidi_mirror(c);
    // A mark joins the previous cluster so it stays after its base when clusters are reversed. A
    // mark at index 0 starts its own cluster.
    if (i > 0 && mark) {
      clusters.back().chars.push_back(c);
    } else {
      clusters.push_back(Cluster{std::u32string(1, c), levels[i]});
    }
  }
  reorder_by_levels(clusters, [](const Cluster& cl) { return cl.level; });
  std::string out;
  out.reserve(stripped.size());
  for (const Cluster& cl : clusters) {
    for (char32_t c : cl.chars) utf8_append(out, c);
  }
  return out;
}

}  // namespace quorel
