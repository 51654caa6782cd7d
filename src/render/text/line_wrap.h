// Breaking a dialogue body into lines for the shaped path: tokens that keep
// Japanese kinsoku (closing punctuation never starts a line, an opening
// bracket never ends one), words, runs of Thai-like scripts, measured with
// the shaped width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/text/text_context.h"

namespace quorel {

class ShapeMemo;

// The lines (never empty) of `text` within max(size, 16, wrap_width) pixels.
std::vector<std::string> wrap_lines(std::string_view text, std::uint32_t size,
                                    std::int32_t wrap_width, bool rtl_paragraph,
                                    const TextContext& context);
// The same, measuring through `memo` (one composition may wrap a text at many sizes).
std::vector<std::string> wrap_lines(std::string_view text, std::uint32_t size,
                                    std::int32_t wrap_width, bool rtl_paragraph,
                                    const TextContext& context, ShapeMemo& memo);
// The first `max_lines` (at least 1) lines of wrap_lines, without measuring
// the rest: a caller that only counts lines up to a limit stops early.
std::vector<std::string> wrap_lines_limited(std::string_view text, std::uint32_t size,
                                            std::int32_t wrap_width, bool rtl_paragraph,
                                            const TextContext& context, ShapeMemo& memo,
                                            std::size_t max_lines);

// A text decoded and cut into paragraphs and tokens once, for a caller that
// wraps it at many sizes. wrap() answers exactly what wrap_lines_limited does.
class WrapText {
 public:
  explicit WrapText(std::string_view text);

  std::vector<std::string> wrap(std::uint32_t size, std::int32_t wrap_width, bool rtl_paragraph,
                                const TextContext& context, ShapeMemo& memo,
                                std::size_t max_lines) const;

 private:
  class Filler;
  // Code point ranges [begin, end) of the text.
  struct Token {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool white = false;
  };
  struct Paragraph {
    std::size_t first_token = 0;
    std::size_t end_token = 0;
    bool blank = false;  // white space only: one empty line
  };
  void tokenize(std::size_t begin, std::size_t end);

  std::u32string code_points_;
  // UTF-8 of the code points without the dropped ones (the lines' text), and
  // without invisible format characters as well (what gets measured), each
  // with the byte offset of every code point and of the end.
  std::string kept_;
  std::vector<std::size_t> kept_at_;
  std::string visible_;
  std::vector<std::size_t> visible_at_;
  std::vector<Token> tokens_;
  std::vector<Paragraph> paragraphs_;
};

}  // namespace quorel
