// The live-translation state and the 3D-map state the runtime host owns. The
// map mode's module is built separately; until it is linked in, the stand-in
// below behaves as no map loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "render/surface.h"
#include "runtime/translation/speaker_split.h"
#include "runtime/translation/translation_state.h"

namespace quorel {

class Map3dState {
 public:
  bool map_loaded = false;
  bool render_enabled = false;
  bool visible_over_2d = false;
  bool redraw_pending = false;
  std::int32_t grid_x = 0;
  std::int32_t grid_y = 0;
  std::int32_t facing = 0;
  float height_offset = 0.0f;
  float pitch_degrees = 0.0f;

  // (an event region was entered, its id)
  std::pair<bool, std::int32_t> animate(std::uint32_t) { return {false, 0}; }
  bool render(Surface&) { return false; }
  void draw_minimap(Surface&) {}
  void reset() { *this = Map3dState(); }
};

}  // namespace quorel
