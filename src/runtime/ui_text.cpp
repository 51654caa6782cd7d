/*
 * Builds the one decorated text style the runtime draws with and draws a single label in it.
 * draw_ui_label wraps the text in one segment, takes its style from decorated_style and hands both
 * to draw_layout with the label's origin and clip.
 */
#include "runtime/ui_text.h"

#include <string>

namespace quorel {

TextStyle decorated_style(float size, float line_height, Rgba colour,
                          std::optional<float> wrap_width) {
  TextStyle s;
  s.wrap_width = wrap_width;
  s.size = size;
  s.line_height = line_height;
  s.letter_spacing = 0.0f;
  s.colour = colour;
  s.outline_radius = 1;
  s.outline = 1;
  s.outline_colour = {0, 0, 0, 220};
  s.shadow = 1;
  s.shadow_dx = 2;
  s.shadow_dy = 2;
  s.shadow_colour = {0, 0, 0, 160};
  s.ruby_scale = 0.45f;
  s.ruby_gap = 2.0f;
  return s;
}

LayoutResult draw_ui_label(TextRenderer& renderer, Surface& surface, std::string_view text,
                           const UiLabel& label) {
  // The segment lives on this call's stack, and the one-element span over it is used only for the
  // draw_layout call.
  const TextSegment segment{std::string(text)};
  const TextStyle style =
      decorated_style(label.size, label.line_height, label.colour, label.wrap_width);
  return draw_layout(renderer, surface, label.x, label.y, std::span(&segment, 1), style,
                     label.clip);
}

}  // namespace quorel
