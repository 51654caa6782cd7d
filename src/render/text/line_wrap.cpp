#include "render/text/line_wrap.h"

#include <algorithm>
#include <limits>

#include "encoding/unicode.h"
#include "render/text/bidi.h"
#include "render/text/shaping.h"
#include "render/text/text_layout.h"

namespace quorel {
namespace {

constexpr bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// White space between tokens (line feeds are gone and CR is handled apart).
bool is_break_space(char32_t c) {
  return in(c, 0x09, 0x0C) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         in(c, 0x2000, 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_kana_or_cjk(char32_t c) {
  return in(c, 0x3040, 0x30FF) || in(c, 0x3400, 0x9FFF) || in(c, 0xF900, 0xFAFF) ||
         in(c, 0xFF66, 0xFF9F);
}

bool is_kinsoku(char32_t c) { return is_line_start_forbidden(c) || is_line_end_forbidden(c); }

// Scripts written without spaces that we cannot break inside.
bool is_unspaced_script(char32_t c) {
  return in(c, 0x0E00, 0x0EFF) || in(c, 0x1000, 0x109F) || in(c, 0x1780, 0x17FF) ||
         in(c, 0x19E0, 0x19FF) || in(c, 0xA9E0, 0xA9FF) || in(c, 0xAA60, 0xAA7F);
}

bool is_dropped(char32_t c) { return c == '\r' || c == 0x200B; }

struct Token {
  std::u32string chars;
  bool white = false;
};

std::vector<Token> tokenize(const std::u32string& p) {
  std::vector<Token> tokens;
  const std::size_t n = p.size();
  std::size_t i = 0;
  // Marks and line-start-forbidden characters directly after position j.
  const auto take_tail = [&](std::u32string& out, std::size_t& j) {
    while (j < n && (is_combining_mark(p[j]) || is_line_start_forbidden(p[j])))
      out.push_back(p[j++]);
  };
  while (i < n) {
    const char32_t c = p[i];
    if (is_dropped(c)) {
      ++i;
      continue;
    }
    Token t;
    if (is_break_space(c)) {
      t.white = true;
      while (i < n && is_break_space(p[i])) t.chars.push_back(p[i++]);
    } else if (is_kana_or_cjk(c) || is_kinsoku(c)) {
      t.chars.push_back(p[i++]);
      take_tail(t.chars, i);
      if (is_line_end_forbidden(c) && i < n && !is_break_space(p[i]) && !is_dropped(p[i])) {
        t.chars.push_back(p[i++]);
        take_tail(t.chars, i);
      }
    } else if (is_unspaced_script(c)) {
      while (i < n && (is_unspaced_script(p[i]) || is_combining_mark(p[i])))
        t.chars.push_back(p[i++]);
    } else {
      while (i < n) {
        const char32_t w = p[i];
        if (is_break_space(w) || is_dropped(w) || is_kana_or_cjk(w) || is_line_end_forbidden(w)) {
          break;
        }
        t.chars.push_back(w);
        ++i;
        if (w == '-' || w == '/' || w == 0x2014) break;
      }
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

std::string to_utf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (char32_t c : s) utf8_append(out, c);
  return out;
}

std::u32string_view trim_trailing_space(std::u32string_view s) {
  while (!s.empty() && is_break_space(s.back())) s.remove_suffix(1);
  return s;
}

class Filler {
 public:
  Filler(std::uint32_t size, std::int64_t limit, bool rtl, const TextContext& context,
         ShapeMemo& memo, std::size_t max_lines, std::vector<std::string>& lines)
      : size_(size),
        limit_(limit),
        rtl_(rtl),
        context_(context),
        memo_(memo),
        max_lines_(max_lines),
        lines_(lines) {}

  bool full() const { return lines_.size() >= max_lines_; }

  void paragraph(const std::u32string& p) {
    if (std::all_of(p.begin(), p.end(), [](char32_t c) { return is_white_space(c); })) {
      lines_.emplace_back();
      return;
    }
    std::u32string cur;
    for (const Token& token : tokenize(p)) {
      if (full()) return;
      if (token.white && cur.empty()) continue;
      std::u32string candidate = cur + token.chars;
      if (fits(trim_trailing_space(candidate))) {
        cur = std::move(candidate);
        continue;
      }
      if (!cur.empty()) emit(cur);
      cur.clear();
      if (token.white) continue;
      if (fits(token.chars)) {
        cur = token.chars;
        continue;
      }
      // Too wide alone: cut between clusters.
      std::u32string piece;
      std::size_t i = 0;
      while (i < token.chars.size()) {
        std::size_t j = i + 1;
        while (j < token.chars.size() && (is_combining_mark(token.chars[j]) ||
                                          token.chars[j] == 0x200C || token.chars[j] == 0x200D)) {
          ++j;
        }
        const std::u32string_view cluster(token.chars.data() + i, j - i);
        if (piece.empty()) {
          piece.assign(cluster);
        } else {
          std::u32string grown = piece;
          grown.append(cluster);
          if (fits(grown)) {
            piece = std::move(grown);
          } else {
            lines_.push_back(to_utf8(piece));
            if (full()) return;
            piece.assign(cluster);
          }
        }
        i = j;
      }
      cur = std::move(piece);
    }
    if (!cur.empty()) emit(cur);
  }

 private:
  bool fits(std::u32string_view s) {
    return text_width(to_utf8(s), size_, rtl_, context_, &memo_) <= limit_;
  }
  void emit(std::u32string_view s) { lines_.push_back(to_utf8(trim_trailing_space(s))); }

  std::uint32_t size_;
  std::int64_t limit_;
  bool rtl_;
  const TextContext& context_;
  ShapeMemo& memo_;
  std::size_t max_lines_;
  std::vector<std::string>& lines_;
};

}  // namespace

std::vector<std::string> wrap_lines(std::string_view text, std::uint32_t size,
                                    std::int32_t wrap_width, bool rtl_paragraph,
                                    const TextContext& context) {
  ShapeMemo memo;
  return wrap_lines(text, size, wrap_width, rtl_paragraph, context, memo);
}

std::vector<std::string> wrap_lines(std::string_view text, std::uint32_t size,
                                    std::int32_t wrap_width, bool rtl_paragraph,
                                    const TextContext& context, ShapeMemo& memo) {
  return wrap_lines_limited(text, size, wrap_width, rtl_paragraph, context, memo,
                            std::numeric_limits<std::size_t>::max());
}

std::vector<std::string> wrap_lines_limited(std::string_view text, std::uint32_t size,
                                            std::int32_t wrap_width, bool rtl_paragraph,
                                            const TextContext& context, ShapeMemo& memo,
                                            std::size_t max_lines) {
  const std::int64_t limit =
      std::max({static_cast<std::int64_t>(size), std::int64_t{16}, std::int64_t{wrap_width}});
  std::vector<std::string> lines;
  Filler filler(size, limit, rtl_paragraph, context, memo, std::max<std::size_t>(max_lines, 1),
                lines);
  const std::u32string all = decode_code_points(text);
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = all.find(U'\n', start);
    const std::size_t end = nl == std::u32string::npos ? all.size() : nl;
    std::u32string paragraph = all.substr(start, end - start);
    while (!paragraph.empty() && paragraph.back() == U'\r') paragraph.pop_back();
    filler.paragraph(paragraph);
    if (nl == std::u32string::npos || filler.full()) break;
    start = nl + 1;
  }
  // The filler stops soon after the limit; an emit at a paragraph's end may
  // pass it by a line or two.
  if (lines.size() > max_lines) lines.resize(std::max<std::size_t>(max_lines, 1));
  if (lines.empty()) lines.emplace_back();
  return lines;
}

}  // namespace quorel
