// Numbers of the message-box system variables, which move under the
// review profile.
#pragma once

#include <cstdint>

#include "vm/state.h"

namespace quorel {

struct TextVars {
  std::int32_t font_size = 30;
  std::int32_t line_pitch = 31;
  std::int32_t spacing = 32;
  std::int32_t color = 35;
  std::int32_t box_left, box_top, box_right, box_bottom;
  std::int32_t cursor_x, cursor_y;
  std::int32_t msg_id;
  std::int32_t target_layer;
  std::int32_t text_mode;
};

inline TextVars text_vars(EngineProfile profile) {
  if (profile == EngineProfile::VarneEngineReview) {
    return {30, 31, 32, 35, 46, 47, 48, 49, 50, 51, 54, 53, 55};
  }
  return {30, 31, 32, 35, 42, 43, 44, 45, 46, 47, 48, 49, 50};
}

}  // namespace quorel
