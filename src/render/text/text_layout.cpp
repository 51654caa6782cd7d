/*
 * Places styled text segments as glyphs along lines with greedy wrapping. layout_segments decodes
 * each segment into reused thread-local code point buffers, reads advances lazily through
 * AdvanceMemo, and keeps the pen x and line index running across segments. A segment with ruby and
 * no newline is placed as one unbreakable block with its annotation centred above; other segments
 * are walked character by character with word wrapping and bracket rules for breaks. All lines
 * share one pitch, so each glyph's baseline follows from its line index alone.
 */
#include "render/text/text_layout.h"

#include <cmath>
#include <string_view>

#include "encoding/unicode.h"

namespace quorel {
namespace {

bool is_control(char32_t c) {
  // C0 and C1 control codes, except any that is_white_space accepts.
  return (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) && !is_white_space(c);
}

bool is_cjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF);
}

// CJK characters are not word characters, so each of them can start a new line on its own.
bool is_word(char32_t c) { return !is_white_space(c) && !is_control(c) && !is_cjk(c); }

void decode_into(std::string_view text, std::vector<char32_t>& out) {
  out.clear();
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(utf8_next(text, pos));
}

// Advances of one segment's code points at one size, computed when first needed.
class AdvanceMemo {
 public:
  AdvanceMemo(TextRenderer& renderer, const std::vector<char32_t>& cps, float size,
              std::vector<float>& store)
      : renderer_(renderer), cps_(cps), size_(size), store_(store) {
    // NaN marks an advance not yet asked for; the store is a scratch vector reused across
    // segments.
    store_.assign(cps.size(), std::nanf(""));
  }
  float operator()(std::size_t i) {
    float& v = store_[i];
    if (std::isnan(v)) {
      v = renderer_.advance_width(cps_[i], size_);
      // A font could report NaN; keep it from being recomputed forever.
      if (std::isnan(v)) v = 0.0f;
    }
    return v;
  }

 private:
  TextRenderer& renderer_;
  const std::vector<char32_t>& cps_;
  float size_;
  std::vector<float>& store_;
};

// Buffers kept per thread between calls so their storage is reused; AdvanceMemo holds references
// into them.
struct Scratch {
  std::vector<char32_t> cps;
  std::vector<float> advances;
  std::vector<char32_t> ruby_cps;
  std::vector<float> ruby_advances;
};

}  // namespace

// Opening brackets: never left at the end of a line.
bool is_line_end_forbidden(char32_t c) {
  switch (c) {
    case 0xFF08:
    case 0x3014:
    case 0xFF3B:
    case 0xFF5B:
    case 0x3008:
    case 0x300A:
    case 0x300C:
    case 0x300E:
    case 0x3010:
      return true;
    default:
      return false;
  }
}

// Closing brackets and punctuation: never moved to the start of a line.
bool is_line_start_forbidden(char32_t c) {
  switch (c) {
    case 0xFF09:
    case 0x3015:
    case 0xFF3D:
    case 0xFF5D:
    case 0x3009:
    case 0x300B:
    case 0x300D:
    case 0x300F:
    case 0x3011:
    case 0x3002:
    case 0x3001:
    case 0x30FB:
    case 0xFF1F:
    case 0xFF01:
      return true;
    default:
      return false;
  }
}

LayoutResult layout_segments(TextRenderer& renderer, std::span<const TextSegment> segments,
                             const TextStyle& style) {
  static thread_local Scratch scratch;
  LayoutResult result;

  bool any_ruby = false;
  for (const auto& seg : segments) any_ruby |= seg.ruby && !seg.ruby->empty();
  // Space for ruby is reserved above every line as soon as any segment has ruby.
  const float ruby_extra = any_ruby ? style.ruby_scale * style.size + style.ruby_gap : 0.0f;
  // E.g. size 20, ruby_scale 0.5, ruby_gap 2 gives ruby_extra 12, a pitch of at least 32 and a
  // first baseline of 12 + 17 = 29.
  const float pitch = std::fmax(style.line_height, style.size + ruby_extra);
  const float first_baseline = ruby_extra + 0.85f * style.size;
  auto baseline_of = [&](std::uint64_t line) {
    return static_cast<float>(line) * pitch + first_baseline;
  };

  const float spacing = style.letter_spacing;
  const bool wraps = style.wrap_width.has_value();
  const float wrap = wraps ? *style.wrap_width : 0.0f;
  std::uint64_t line = 0;
  float x = 0.0f;
  float widest = 0.0f;
  auto& glyphs = result.glyphs;

  for (const auto& seg : segments) {
    // The segment size is kept at least 1 pixel.
    const float seg_size = std::fmax(seg.size.value_or(style.size), 1.0f);
    const Rgba colour = seg.colour.value_or(style.colour);
    // Letter spacing follows every glyph, so widest includes the trailing spacing of a line.
    auto place = [&](char32_t c, float adv) {
      glyphs.push_back(GlyphPlacement{line, x, baseline_of(line), seg_size, colour,
                                      static_cast<std::uint32_t>(c), 0});
      x += adv + spacing;
      widest = std::fmax(widest, x);
    };
    decode_into(seg.text, scratch.cps);
    const auto& cps = scratch.cps;
    const std::size_t n = cps.size();
    AdvanceMemo advance(renderer, cps, seg_size, scratch.advances);

    // A segment containing a newline drops its ruby and is laid out as plain text.
    const bool ruby_run =
        seg.ruby && !seg.ruby->empty() && seg.text.find('\n') == std::string::npos;
    if (ruby_run) {
      float base_width = 0.0f;
      for (std::size_t i = 0; i < n; ++i) base_width += advance(i) + spacing;
      // The whole base moves to a new line if it would overflow, unless the pen is already at a
      // line start.
      if (wraps && x > 0.0f && x + base_width > wrap) {
        ++line;
        x = 0.0f;
      }
      const float start_x = x;
      for (std::size_t i = 0; i < n; ++i) place(cps[i], advance(i));
      // Ruby glyphs are never smaller than 6 pixels.
      const float ruby_size = std::fmax(style.ruby_scale * seg_size, 6.0f);
      decode_into(*seg.ruby, scratch.ruby_cps);
      scratch.ruby_advances.clear();
      float ruby_width = 0.0f;
      for (char32_t r : scratch.ruby_cps) {
        scratch.ruby_advances.push_back(renderer.advance_width(r, ruby_size));
        ruby_width += scratch.ruby_advances.back();
      }
      const float ruby_baseline = baseline_of(line) - 0.85f * seg_size - style.ruby_gap;
      // A ruby wider than its base starts left of the base and can reach a negative x.
      float rx = start_x + (base_width - ruby_width) * 0.5f;
      for (std::size_t k = 0; k < scratch.ruby_cps.size(); ++k) {
        glyphs.push_back(GlyphPlacement{line, rx, ruby_baseline, ruby_size, colour,
                                        static_cast<std::uint32_t>(scratch.ruby_cps[k]), 1});
        rx += scratch.ruby_advances[k];
      }
      // A ruby ending beyond the base widens the line.
      widest = std::fmax(widest, std::fmax(x, rx));
      continue;
    }

    // Set after a wrap on a space, so further spaces are dropped at the start of the new line.
    bool skip_spaces = false;
    for (std::size_t i = 0; i < n; ++i) {
      const char32_t c = cps[i];
      if (c == U'\n') {
        ++line;
        x = 0.0f;
        skip_spaces = false;
        continue;
      }
      if (c == U'\r') continue;
      if (c == U' ' && skip_spaces) continue;
      const float adv = advance(i);
      // Breaks are only considered away from a line start, so an item wider than the wrap still
      // gets placed.
      if (wraps && x > 0.0f) {
        const bool word_start = is_word(c) && (i == 0 || !is_word(cps[i - 1]));
        if (word_start) {
          float word_width = 0.0f;
          for (std::size_t j = i; j < n && is_word(cps[j]); ++j) word_width += advance(j) + spacing;
          // E.g. wrap 100, x 70, word 40 gives 110 and a new line; a word wider than the wrap is
          // not moved, and its later characters break one by one in the branch below.
          if (word_width <= wrap && x + word_width > wrap) {
            ++line;
            x = 0.0f;
          }
        } else {
          const bool overflow = x + adv > wrap;
          // An overflowing space becomes the break itself and is not drawn.
          if (c == U' ' && overflow) {
            ++line;
            x = 0.0f;
            skip_spaces = true;
            continue;
          }
          const bool has_next = i + 1 < n && cps[i + 1] != U'\n' && cps[i + 1] != U'\r';
          const float next_adv = has_next ? advance(i + 1) : 0.0f;
          bool brk = false;
          if (is_line_end_forbidden(c)) {
            // An opening bracket also breaks when it plus the next character would not fit, so it
            // moves down with that character.
            brk = overflow || x + adv + spacing + next_adv > wrap;
          } else if (overflow) {
            // Closing punctuation is left to overhang the wrap width.
            brk = !is_line_start_forbidden(c);
          }
          if (brk) {
            ++line;
            x = 0.0f;
          }
        }
      }
      place(c, adv);
      skip_spaces = false;
    }
  }

  // Any non-empty segment list counts at least one line, even when its text is empty.
  result.line_count = segments.empty() ? 0 : line + 1;
  result.widest_line = widest;
  result.total_height = static_cast<float>(result.line_count) * pitch;
  return result;
}

}  // namespace quorel
