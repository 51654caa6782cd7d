// The 3D map's display switches, commands and position as the scripts use
// them. The view is drawn into layer 0 at once whenever a redraw is due.
#include <type_traits>

#include "render/pixel_math.h"
#include "runtime/runtime_host.h"

namespace quorel {

namespace {

// What a command answers while no map is loaded: showing the map fails, no
// cell is walkable and no region holds the player.
std::optional<std::int32_t> answer_without_map(const Map3dCommand& command) {
  return std::visit(
      [](const auto& f) -> std::optional<std::int32_t> {
        using Form = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<Form, Map3dCommand::Show> ||
                      std::is_same_v<Form, Map3dCommand::CheckRegion>) {
          return -1;
        } else if constexpr (std::is_same_v<Form, Map3dCommand::TestCell>) {
          return 0;
        } else {
          return std::nullopt;
        }
      },
      command.form);
}

}  // namespace

void RuntimeHost::render_map3d_now() {
  if (!map3d.redraw_pending || !map3d.render_enabled || !map3d.visible_over_2d ||
      !map3d.map_loaded) {
    return;
  }
  if (map3d.render(layers.back_buffer())) {
    clear_current_dialogue(std::nullopt);
    dirty = true;
  }
}

void RuntimeHost::map3d_display(std::uint8_t code, std::int32_t) {
  switch (code) {
    case 6:
    case 8:
      map3d.visible_over_2d = true;
      if (map3d.map_loaded) {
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
  dirty = true;
}

std::optional<std::int32_t> RuntimeHost::map3d_command(const Map3dCommand& command) {
  const std::optional<std::int32_t> answer = answer_without_map(command);
  render_map3d_now();
  return answer;
}

std::optional<Map3dPosition> RuntimeHost::map3d_position() {
  if (!map3d.map_loaded) return std::nullopt;
  return Map3dPosition{map3d.grid_x, map3d.grid_y, map3d.facing,
                       pixel::float_to_i32(pixel::round_half_away(map3d.height_offset * 10.0f)),
                       pixel::float_to_i32(pixel::round_half_away(map3d.pitch_degrees * 100.0f))};
}

}  // namespace quorel
