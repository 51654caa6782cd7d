// The one look of every text the runtime draws itself (script text into its
// layer, the dialogue box, buttons, the backlog and the save screens): a
// thin dark outline, a soft shadow down and to the right, small ruby.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "render/pixel_math.h"
#include "render/surface.h"
#include "render/text/text_draw.h"
#include "render/text/text_layout.h"

namespace quorel {

// ⌈v⌉ as a 32-bit value, saturating, NaN as 0.
inline std::int32_t ceil_to_i32(float v) { return pixel::float_to_i32(std::ceil(v)); }

TextStyle decorated_style(float size, float line_height, Rgba colour,
                          std::optional<float> wrap_width);

// A label: origin, size, line pitch, wrap width, colour and clip.
struct UiLabel {
  std::int32_t x = 0;
  std::int32_t y = 0;
  float size = 16.0f;
  float line_height = 34.0f;
  float wrap_width = 0.0f;
  Rgba colour = {255, 255, 255, 255};
  std::optional<Rect> clip;
};

// Draws the text as one segment and answers its layout, relative to the origin.
LayoutResult draw_ui_label(TextRenderer& renderer, Surface& surface, std::string_view text,
                           const UiLabel& label);

}  // namespace quorel
