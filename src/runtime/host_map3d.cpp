// The 3D map's display switches, commands and position as the scripts use
// them. The view is drawn into layer 0 at once whenever a redraw is due.
#include "runtime/runtime_host.h"

namespace quorel {

void RuntimeHost::render_map3d_now() {
  if (!map3d.redraw_pending || !map3d.map || !map3d.render_enabled || !map3d.visible_over_2d) {
    return;
  }
  if (map3d.render(scene.layers.back_buffer())) {
    // The view replaced whatever dialogue layer 0 held.
    clear_current_dialogue(std::nullopt);
  }
}

void RuntimeHost::map3d_display(std::uint8_t code, std::int32_t) {
  switch (code) {
    case 6:
    case 8:
      map3d.visible_over_2d = true;
      if (map3d.map) {
        map3d.render_enabled = true;
        map3d.redraw_pending = true;
        render_map3d_now();
      }
      break;
    case 5:
    case 7:
      map3d.visible_over_2d = false;
      break;
    default:
      render_map3d_now();
      break;
  }
}

std::optional<std::int32_t> RuntimeHost::map3d_command(const Map3dCommand& command) {
  const std::optional<std::int32_t> answer = map3d.command(command, files.assets);
  render_map3d_now();
  return answer;
}

std::optional<Map3dPosition> RuntimeHost::map3d_position() { return map3d.position(); }

}  // namespace quorel
