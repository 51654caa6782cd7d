// The unshaped text path: styled segments become one positioned glyph per code
// point, with line breaking at a wrap width (whole Latin words, single CJK
// characters, Japanese kinsoku rules) and ruby centred above its base run.
// Text needing reordering arrives here already in visual order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "render/text/text_renderer.h"

namespace quorel {

using Rgba = std::array<std::uint8_t, 4>;

// The colour word of the surfaces: R in the low byte, A in the high byte.
constexpr std::uint32_t colour_word(const Rgba& c) {
  return static_cast<std::uint32_t>(c[0]) | (static_cast<std::uint32_t>(c[1]) << 8) |
         (static_cast<std::uint32_t>(c[2]) << 16) | (static_cast<std::uint32_t>(c[3]) << 24);
}

struct TextSegment {
  TextSegment() = default;
  TextSegment(std::string text_, std::optional<std::string> ruby_ = std::nullopt,
              std::optional<float> size_ = std::nullopt, std::optional<Rgba> colour_ = std::nullopt)
      : text(std::move(text_)), ruby(std::move(ruby_)), size(size_), colour(colour_) {}

  std::string text;                 // UTF-8
  std::optional<std::string> ruby;  // absent and empty mean the same
  std::optional<float> size;        // absent: the style's
  std::optional<Rgba> colour;       // absent: the style's
};

struct TextStyle {
  std::optional<float> wrap_width;  // absent: no wrapping
  float size = 16.0f;
  float line_height = 0.0f;     // the minimum line pitch
  float letter_spacing = 0.0f;  // after every base glyph
  Rgba colour = {255, 255, 255, 255};
  std::int32_t outline_radius = 1;
  std::uint8_t outline = 0;  // 1 = on
  Rgba outline_colour = {0, 0, 0, 220};
  std::uint8_t shadow = 0;  // non-zero = on
  std::int32_t shadow_dx = 2;
  std::int32_t shadow_dy = 2;
  Rgba shadow_colour = {0, 0, 0, 160};
  float ruby_scale = 0.45f;
  float ruby_gap = 2.0f;
};

struct GlyphPlacement {
  std::uint64_t line = 0;
  float x = 0;         // pen position from the layout origin
  float baseline = 0;  // from the layout origin, downwards
  float size = 0;
  Rgba colour = {0, 0, 0, 0};
  std::uint32_t code_point = 0;
  std::uint8_t ruby = 0;  // 1 for a ruby glyph
  bool operator==(const GlyphPlacement&) const = default;
};

struct LayoutResult {
  std::vector<GlyphPlacement> glyphs;  // segments in order: base glyphs, then ruby glyphs
  std::uint64_t line_count = 0;
  float widest_line = 0;
  float total_height = 0;
};

// Opening brackets, never left at the end of a line.
bool is_line_end_forbidden(char32_t c);
// Closing brackets and punctuation, never moved to the start of a line.
bool is_line_start_forbidden(char32_t c);

// Pure layout: reads fonts through the renderer, draws nothing.
LayoutResult layout_segments(TextRenderer& renderer, std::span<const TextSegment> segments,
                             const TextStyle& style);

}  // namespace quorel
