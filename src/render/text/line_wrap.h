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

}  // namespace quorel
