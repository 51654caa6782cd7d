/*
 * Splits a message into speaker and body after normalising it. It tries three naming conventions
 * in a fixed order: a bracketed name at the start, a short name line over a quoted or
 * parenthesised line, and a short name directly before 「. Each matcher returns views into the
 * normalised text. The split then cuts that text in place down to the body, which is a contiguous
 * part of it.
 */
#include "runtime/translation/speaker_split.h"

#include <algorithm>
#include <array>

#include "encoding/unicode.h"
#include "runtime/translation/translation_key.h"

namespace quorel {
namespace {

struct BracketPair {
  std::string_view open;
  std::string_view close;
};

// Tried in this order; only a pair whose opening bracket starts the text.
constexpr std::array<BracketPair, 7> kNameBrackets = {{
    {"\u3010", "\u3011"},  // 【 】
    {"\uFF3B", "\uFF3D"},  // ［ ］
    {"[", "]"},
    {"<", ">"},
    {"\u3008", "\u3009"},  // 〈 〉
    {"\uFF1C", "\uFF1E"},  // ＜ ＞
    {"\u300A", "\u300B"},  // 《 》
}};

constexpr std::string_view kCornerOpen = "\u300C";       // 「
constexpr std::string_view kWhiteCornerOpen = "\u300E";  // 『
constexpr std::string_view kFullwidthParen = "\uFF08";   // （
constexpr std::string_view kFullwidthColon = "\uFF1A";   // ：

// Sentence punctuation: a text holding one is a line of dialogue, not a name.
constexpr std::array<char32_t, 9> kNameLinePunctuation = {
    U'!', U',', U'.', U'?', U'\u2026', U'\u3001', U'\u3002', U'\uFF01', U'\uFF1F'};
// Quotes and sentence punctuation: a name before 「 holds none of them.
constexpr std::array<char32_t, 13> kQuoteNamePunctuation = {
    U'\u3001', U'\u3002', U'\u300C', U'\u300D', U'\u300E', U'\u300F', U'\uFF01',
    U'\uFF1F', U'!',      U',',      U'.',      U'?',      U'\u2026'};

// Whether `s` holds at most `limit` characters; stops counting past it, as
// the text before a line feed or a quote may be a whole long page.
bool at_most_chars(std::string_view s, std::size_t limit) {
  std::size_t n = 0;
  // Counts code points with utf8_next. For "abc" with limit 2, the third pass finds n equal to 2
  // with text left and returns false; "ab" ends the loop and passes.
  for (std::size_t pos = 0; pos < s.size(); ++n) {
    if (n == limit) return false;
    (void)utf8_next(s, pos);
  }
  return true;
}

template <std::size_t N>
bool contains_any(std::string_view s, const std::array<char32_t, N>& set) {
  return any_character(
      s, [&](char32_t c) { return std::find(set.begin(), set.end(), c) != set.end(); });
}

bool contains_white_space(std::string_view s) {
  return any_character(s, [](char32_t c) { return is_white_space(c); });
}

// A recognised name and its body, both parts of the normalised text.
struct NamedParts {
  std::string_view speaker;
  std::string_view body;
};

std::optional<NamedParts> bracketed_name(std::string_view s) {
  for (const BracketPair& pair : kNameBrackets) {
    if (!s.starts_with(pair.open)) continue;
    // The close bracket is searched only after the opening one, and its first occurrence wins: in
    // 【A】B】 the name is A.
    const std::size_t close = s.find(pair.close, pair.open.size());
    if (close == std::string_view::npos) continue;
    const std::string_view name =
        trim_white_space(s.substr(pair.open.size(), close - pair.open.size()));
    std::string_view rest = trim_white_space(s.substr(close + pair.close.size()));
    // One colon, fullwidth or ASCII, may follow the name; only the first is taken off.
    if (rest.starts_with(kFullwidthColon)) {
      rest = trim_white_space(rest.substr(kFullwidthColon.size()));
    } else if (rest.starts_with(':')) {
      rest = trim_white_space(rest.substr(1));
    }
    // An empty, overlong or bodiless match moves on to the next pair rather than ending the
    // search.
    if (!name.empty() && at_most_chars(name, kMaxBracketedNameChars) && !rest.empty()) {
      return NamedParts{name, rest};
    }
  }
  return std::nullopt;
}

std::optional<NamedParts> name_line(std::string_view s) {
  // Only the first line feed counts: the head is the first line and the tail is everything after
  // it.
  const std::size_t lf = s.find('\n');
  if (lf == std::string_view::npos) return std::nullopt;
  const std::string_view head = trim_white_space(s.substr(0, lf));
  const std::string_view tail = trim_white_space(s.substr(lf + 1));
  const bool head_ok = !head.empty() && at_most_chars(head, kMaxNameLineChars) &&
                       !head.starts_with(kCornerOpen) && !head.starts_with(kWhiteCornerOpen) &&
                       !contains_any(head, kNameLinePunctuation);
  // The tail keeps its opening mark: Name, a line feed, then 「text」 gives speaker Name and body
  // 「text」.
  const bool tail_ok = tail.starts_with(kCornerOpen) || tail.starts_with(kWhiteCornerOpen) ||
                       tail.starts_with(kFullwidthParen) || tail.starts_with('(');
  if (!head_ok || !tail_ok) return std::nullopt;
  return NamedParts{head, tail};
}

std::optional<NamedParts> name_before_quote(std::string_view s) {
  const std::size_t quote = s.find(kCornerOpen);
  // A 「 at the very start leaves no room for a name.
  if (quote == std::string_view::npos || quote == 0) return std::nullopt;
  const std::string_view name = trim_white_space(s.substr(0, quote));
  // The body starts at the quote itself, so Name「text」 gives body 「text」.
  const std::string_view body = trim_white_space(s.substr(quote));
  if (name.empty() || !at_most_chars(name, kMaxNameBeforeQuoteChars) ||
      contains_white_space(name) || contains_any(name, kQuoteNamePunctuation)) {
    return std::nullopt;
  }
  return NamedParts{name, body};
}

}  // namespace

void split_speaker_body_into(std::string_view text, std::optional<std::string>& speaker,
                             std::string& body) {
  // Normalising first means every convention sees the same text, and the views below point into
  // body.
  normalize_translation_key_into(text, body);
  const std::string_view s = body;
  std::optional<NamedParts> split;
  // Conventions are tried in order and the first match wins; an empty text matches none.
  if (!s.empty()) split = bracketed_name(s);
  if (!s.empty() && !split) split = name_line(s);
  if (!s.empty() && !split) split = name_before_quote(s);
  if (!split) {
    speaker.reset();
    return;
  }
  // The speaker is copied out before body is cut, since split->speaker points into body.
  if (speaker) {
    speaker->assign(split->speaker);
  } else {
    speaker.emplace(split->speaker);
  }
  // The body is the end of the text: cut in place, keeping the buffer.
  const auto start = static_cast<std::size_t>(split->body.data() - s.data());
  // The tail is erased first, so start still marks the body's first byte for the second erase.
  body.erase(start + split->body.size());
  body.erase(0, start);
}

SpeakerBody split_speaker_body(std::string_view text) {
  // Fresh strings, for callers that do not reuse buffers.
  SpeakerBody split;
  split_speaker_body_into(text, split.speaker, split.body);
  return split;
}

}  // namespace quorel
