/*
 * Breaks text into lines no wider than a limit. WrapText decodes the text once into code points,
 * then builds two UTF-8 forms with an offset for each code point: kept_ lacks the dropped
 * characters, and visible_ also lacks invisible format characters other than the joiners. It
 * splits the text at line feeds into paragraphs of break tokens. wrap runs a Filler over the
 * paragraphs: it packs tokens greedily, measures candidates through the ShapeMemo on the visible
 * form with an estimate as fallback, cuts a token too wide alone between clusters and emits lines
 * from the kept form.
 */
#include "render/text/line_wrap.h"

#include <algorithm>
#include <limits>

#include "encoding/unicode.h"
#include "render/text/bidi.h"
#include "render/text/code_point_range.h"
#include "render/text/shaping.h"
#include "render/text/text_layout.h"

namespace quorel {
namespace {

// White space between tokens (line feeds are gone and CR is handled apart).
bool is_break_space(char32_t c) {
  return in_range(c, 0x09, 0x0C) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         in_range(c, 0x2000, 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_kana_or_cjk(char32_t c) {
  return in_range(c, 0x3040, 0x30FF) || in_range(c, 0x3400, 0x9FFF) ||
         in_range(c, 0xF900, 0xFAFF) || in_range(c, 0xFF66, 0xFF9F);
}

bool is_kinsoku(char32_t c) { return is_line_start_forbidden(c) || is_line_end_forbidden(c); }

// Scripts written without spaces that we cannot break inside.
bool is_unspaced_script(char32_t c) {
  return in_range(c, 0x0E00, 0x0EFF) || in_range(c, 0x1000, 0x109F) ||
         in_range(c, 0x1780, 0x17FF) || in_range(c, 0x19E0, 0x19FF) ||
         in_range(c, 0xA9E0, 0xA9FF) || in_range(c, 0xAA60, 0xAA7F);
}

// Both are skipped by the tokenizer and left out of both UTF-8 forms, so they never reach a line.
bool is_dropped(char32_t c) { return c == '\r' || c == 0x200B; }

}  // namespace

// Splits code points [begin, end) into tokens; lines break only between tokens. Runs of break
// spaces form white tokens. Each kana, CJK or kinsoku character forms a token with its trailing
// marks and line-start-forbidden characters. A run of an unspaced script forms one token, and
// other text forms words.
void WrapText::tokenize(std::size_t begin, std::size_t end) {
  const std::u32string& p = code_points_;
  const std::size_t n = end;
  std::size_t i = begin;
  // Marks and line-start-forbidden characters directly after position j.
  const auto take_tail = [&](std::size_t& j) {
    while (j < n && (is_combining_mark(p[j]) || is_line_start_forbidden(p[j]))) ++j;
  };
  while (i < n) {
    const char32_t c = p[i];
    if (is_dropped(c)) {
      ++i;
      continue;
    }
    Token t;
    t.begin = i;
    if (is_break_space(c)) {
      t.white = true;
      while (i < n && is_break_space(p[i])) ++i;
    } else if (is_kana_or_cjk(c) || is_kinsoku(c)) {
      ++i;
      take_tail(i);
      // A line-end-forbidden character also takes the next character and its tail, so the two
      // cannot be split across lines.
      if (is_line_end_forbidden(c) && i < n && !is_break_space(p[i]) && !is_dropped(p[i])) {
        ++i;
        take_tail(i);
      }
    } else if (is_unspaced_script(c)) {
      while (i < n && (is_unspaced_script(p[i]) || is_combining_mark(p[i]))) ++i;
    } else {
      while (i < n) {
        const char32_t w = p[i];
        // A word stops before any character that opens its own token, so a space or CJK character
        // right after a word is not swallowed.
        if (is_break_space(w) || is_dropped(w) || is_kana_or_cjk(w) || is_line_end_forbidden(w)) {
          break;
        }
        ++i;
        // The hyphen, slash or dash stays with the word before it and allows a break after it;
        // e.g. "well-known" gives "well-" and "known".
        if (w == '-' || w == '/' || w == 0x2014) break;
      }
    }
    t.end = i;
    tokens_.push_back(t);
  }
}

WrapText::WrapText(std::string_view text) : code_points_(decode_code_points(text)) {
  const std::u32string& cps = code_points_;
  const std::size_t n = cps.size();
  kept_.reserve(text.size());
  visible_.reserve(text.size());
  // The extra entry at n marks the end, so every range [begin, end), including end = n, maps to
  // byte offsets.
  kept_at_.resize(n + 1);
  visible_at_.resize(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    kept_at_[i] = kept_.size();
    visible_at_[i] = visible_.size();
    const char32_t c = cps[i];
    // A dropped character adds no bytes, so its offset equals that of the next character.
    if (is_dropped(c)) continue;
    utf8_append(kept_, c);
    // What strip_invisible keeps: the joiners stay for Arabic joining.
    if (!is_invisible_format(c) || c == 0x200C || c == 0x200D) utf8_append(visible_, c);
  }
  kept_at_[n] = kept_.size();
  visible_at_[n] = visible_.size();

  // Each line feed ends a paragraph, so text ending in a line feed gets a final blank paragraph;
  // CRs just before the line feed are trimmed.
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = cps.find(U'\n', start);
    std::size_t end = nl == std::u32string::npos ? n : nl;
    while (end > start && cps[end - 1] == U'\r') --end;
    Paragraph paragraph;
    paragraph.first_token = tokens_.size();
    // A paragraph of only white space, or of nothing, is blank: it gets no tokens and yields one
    // empty line.
    paragraph.blank = std::all_of(cps.begin() + static_cast<std::ptrdiff_t>(start),
                                  cps.begin() + static_cast<std::ptrdiff_t>(end),
                                  [](char32_t c) { return is_white_space(c); });
    if (!paragraph.blank) tokenize(start, end);
    paragraph.end_token = tokens_.size();
    paragraphs_.push_back(paragraph);
    if (nl == std::u32string::npos) break;
    start = nl + 1;
  }
}

// Fills lines greedily, token by token. Lines are code point ranges of the
// text; a range never holds a line feed, and the dropped characters inside it
// are left out of both its UTF-8 forms.
class WrapText::Filler {
 public:
  Filler(const WrapText& text, std::uint32_t size, std::int64_t limit, bool rtl,
         const TextContext& context, ShapeMemo& memo, std::size_t max_lines,
         std::vector<std::string>& lines)
      : text_(text),
        size_(size),
        limit_(limit),
        rtl_(rtl),
        context_(context),
        memo_(memo),
        max_lines_(max_lines),
        lines_(lines) {}

  // max_lines_ is at least 1, so this is false before the first line.
  bool full() const { return lines_.size() >= max_lines_; }

  void paragraph(const Paragraph& p) {
    if (p.blank) {
      lines_.emplace_back();
      return;
    }
    // Bounds how far fits() may stretch its shaping; it is 0 when the paragraph has no tokens.
    paragraph_end_ = p.end_token > p.first_token ? text_.tokens_[p.end_token - 1].end : 0;
    stretch_begin_ = stretch_end_ = 0;
    const std::u32string& cps = text_.code_points_;
    bool has_cur = false;
    std::size_t cur_begin = 0;
    std::size_t cur_end = 0;
    for (std::size_t t = p.first_token; t < p.end_token; ++t) {
      if (full()) return;
      const Token& token = text_.tokens_[t];
      // Spaces at the start of a line are skipped.
      if (token.white && !has_cur) continue;
      const std::size_t begin = has_cur ? cur_begin : token.begin;
      // The candidate runs from the line's start to this token's end and is measured without its
      // trailing spaces, so a line may end in spaces that would not fit.
      if (fits(begin, trim_trailing_space(begin, token.end))) {
        cur_begin = begin;
        cur_end = token.end;
        has_cur = true;
        continue;
      }
      // The token does not fit: the current line goes out, and a space token that broke it is
      // dropped instead of starting the next line.
      if (has_cur) emit(cur_begin, cur_end);
      has_cur = false;
      if (token.white) continue;
      if (fits(token.begin, token.end)) {
        cur_begin = token.begin;
        cur_end = token.end;
        has_cur = true;
        continue;
      }
      // Too wide alone: cut between clusters.
      std::size_t piece_begin = token.begin;
      std::size_t piece_end = token.begin;
      std::size_t i = token.begin;
      while (i < token.end) {
        // j covers the combining marks and joiners that follow, so none of them starts a piece.
        std::size_t j = i + 1;
        while (j < token.end &&
               (is_combining_mark(cps[j]) || cps[j] == 0x200C || cps[j] == 0x200D)) {
          ++j;
        }
        // A piece's first cluster is taken unmeasured, so a cluster wider than the limit still
        // becomes a line of its own.
        if (piece_end == piece_begin) {
          piece_begin = i;
          piece_end = j;
        } else if (fits(piece_begin, j)) {
          piece_end = j;
        } else {
          // Pieces go out without trimming, since a cut token holds no spaces.
          lines_.push_back(kept(piece_begin, piece_end));
          if (full()) return;
          piece_begin = i;
          piece_end = j;
        }
        i = j;
      }
      // The last piece stays open as the current line, so the following tokens may still join it.
      cur_begin = piece_begin;
      cur_end = piece_end;
      has_cur = true;
    }
    // Emitted without a full() check; wrap trims any surplus.
    if (has_cur) emit(cur_begin, cur_end);
  }

 private:
  // The end of [begin, end) without its trailing spaces (and the dropped
  // characters among them, which no form of the range holds).
  std::size_t trim_trailing_space(std::size_t begin, std::size_t end) const {
    const std::u32string& cps = text_.code_points_;
    while (end > begin && (is_break_space(cps[end - 1]) || is_dropped(cps[end - 1]))) --end;
    return end;
  }
  std::string_view kept_view(std::size_t begin, std::size_t end) const {
    return std::string_view(text_.kept_)
        .substr(text_.kept_at_[begin], text_.kept_at_[end] - text_.kept_at_[begin]);
  }
  std::string kept(std::size_t begin, std::size_t end) const {
    return std::string(kept_view(begin, end));
  }
  // text_width of the range: shaped, else estimated. The candidates of one
  // line grow from one start, so each is measured as a prefix of a longer
  // stretch from that start, shaped once; the stretch doubles when a
  // candidate outgrows it.
  bool fits(std::size_t begin, std::size_t end) {
    // E.g. a first candidate of 3 code points starting at 10 shapes [10, 24) unless the paragraph
    // ends sooner. Later candidates up to 24 reuse that stretch, and a longer one reshapes up to
    // twice its length plus 8.
    if (begin != stretch_begin_ || end > stretch_end_) {
      stretch_begin_ = begin;
      stretch_end_ = std::max(end, std::min(paragraph_end_, begin + 2 * (end - begin) + 8));
    }
    const std::size_t from = text_.visible_at_[begin];
    const std::string_view stretch =
        std::string_view(text_.visible_).substr(from, text_.visible_at_[stretch_end_] - from);
    const std::optional<std::int32_t> shaped =
        memo_.prefix_width(stretch, text_.visible_at_[end] - from, size_, rtl_, context_);
    // When the memo gives no width, the kept form is estimated instead.
    const std::int32_t width = shaped ? *shaped : estimate_text_width(kept_view(begin, end), size_);
    return width <= limit_;
  }
  void emit(std::size_t begin, std::size_t end) {
    lines_.push_back(kept(begin, trim_trailing_space(begin, end)));
  }

  const WrapText& text_;
  std::uint32_t size_;
  std::int64_t limit_;
  bool rtl_;
  const TextContext& context_;
  ShapeMemo& memo_;
  std::size_t max_lines_;
  std::vector<std::string>& lines_;
  std::size_t paragraph_end_ = 0;  // code point after the paragraph's last token
  std::size_t stretch_begin_ = 0;  // code points shaped for the line's candidates
  std::size_t stretch_end_ = 0;
};

std::vector<std::string> WrapText::wrap(std::uint32_t size, std::int32_t wrap_width,
                                        bool rtl_paragraph, const TextContext& context,
                                        ShapeMemo& memo, std::size_t max_lines) const {
  // The limit is never below the size or 16, so a tiny or negative wrap_width still leaves room;
  // e.g. size 24 with width 10 gives a limit of 24.
  const std::int64_t limit =
      std::max({static_cast<std::int64_t>(size), std::int64_t{16}, std::int64_t{wrap_width}});
  std::vector<std::string> lines;
  Filler filler(*this, size, limit, rtl_paragraph, context, memo,
                std::max<std::size_t>(max_lines, 1), lines);
  for (const Paragraph& paragraph : paragraphs_) {
    filler.paragraph(paragraph);
    if (filler.full()) break;
  }
  // The filler stops soon after the limit; an emit at a paragraph's end may
  // pass it by a line or two.
  if (lines.size() > max_lines) lines.resize(std::max<std::size_t>(max_lines, 1));
  // Callers always get at least one line, which is empty when nothing was emitted.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::vector<std::string> wrap_lines(std::string_view text, std::uint32_t size,
                                    std::int32_t wrap_width, bool rtl_paragraph,
                                    const TextContext& context) {
  // This memo lasts only for the call.
  ShapeMemo memo;
  return wrap_lines(text, size, wrap_width, rtl_paragraph, context, memo);
}

std::vector<std::string> wrap_lines(std::string_view text, std::uint32_t size,
                                    std::int32_t wrap_width, bool rtl_paragraph,
                                    const TextContext& context, ShapeMemo& memo) {
  // The largest size_t stands for no line limit.
  return wrap_lines_limited(text, size, wrap_width, rtl_paragraph, context, memo,
                            std::numeric_limits<std::size_t>::max());
}

std::vector<std::string> wrap_lines_limited(std::string_view text, std::uint32_t size,
                                            std::int32_t wrap_width, bool rtl_paragraph,
                                            const TextContext& context, ShapeMemo& memo,
                                            std::size_t max_lines) {
  // Decodes and tokenises the text anew on each call.
  return WrapText(text).wrap(size, wrap_width, rtl_paragraph, context, memo, max_lines);
}

}  // namespace quorel
