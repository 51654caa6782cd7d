// The script's map commands. Each sets the state at once (a move or turn by
// script snaps the camera, no animation) and marks the view for redrawing
// where it changed what is seen; the runtime draws it afterwards.
#include <tuple>
#include <type_traits>

#include "runtime/map3d/map3d_state.h"

namespace quorel {
namespace {

using M = Map3dCommand;

// Maps a script speed code to the multiplier kept in speed_scale: 0 gives 0.75, 2 gives 1.35, and
// any other code, 1 and negatives included, gives 1.0. Step and turn durations are divided by it,
// so with code 2 a 160 ms step takes about 119 ms.
float speed_of_code(std::int32_t code) {
  switch (code) {
    case 0:
      return 0.75f;
    case 2:
      return 1.35f;
    default:
      return 1.0f;
  }
}

}  // namespace

// Handles one script command by its variant form. A value comes back only for forms that report
// something: TestCell gives 1 or 0, CheckRegion gives a region id or -1, and Show gives -1 when no
// map is loaded. Every other form gives nullopt. Because of the static_assert in the last branch,
// adding a form without a branch fails to compile.
std::optional<std::int32_t> Map3dState::command(const Map3dCommand& command, const AssetFs& assets) {
  return std::visit(
      [&](const auto& f) -> std::optional<std::int32_t> {
        using Form = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<Form, M::Load>) {
          // load_map returns without touching any state when the file is missing or fails to
          // parse, so a bad name keeps the current map.
          load_map(f.file_name, assets);
        } else if constexpr (std::is_same_v<Form, M::Clear>) {
          // Position, facing, height, pitch, speed and time of day stay.
          map_name.reset();
          // With no map, render() draws nothing and Show fails until another Load.
          map.reset();
          models.clear();
          texture_cache.clear();
          cell_walkable_overrides.clear();
          animation.active = false;
          active_roam = false;
          render_enabled = false;
          redraw_pending = false;
          // The pending event and the region memory are dropped, so a region seen before the clear
          // can fire again on the next map.
          pending_event = {};
          last_region = {};
        } else if constexpr (std::is_same_v<Form, M::Show>) {
          // The flags are set first. If no map is loaded, only roaming is undone, so
          // render_enabled and visible_over_2d stay set even when Show reports -1.
          active_roam = true;
          render_enabled = true;
          visible_over_2d = true;
          redraw_pending = true;
          pending_event = {};
          if (!map) {
            active_roam = false;
            return -1;
          }
        } else if constexpr (std::is_same_v<Form, M::SetPosition>) {
          // A negative coordinate keeps that axis, so (-1, 5) changes only y. A facing outside
          // 0..3 keeps the current one. record_region stores this spot, so a CheckRegion right
          // after it on the same spot returns -1.
          if (f.x >= 0) grid_x = f.x;
          if (f.y >= 0) grid_y = f.y;
          if (f.dir >= 0 && f.dir <= 3) dir = f.dir;
          snap_camera();
          record_region();
          redraw_pending = true;
        } else if constexpr (std::is_same_v<Form, M::StepForward> ||
                             std::is_same_v<Form, M::StepBack>) {
          // A script step moves one cell only when walkable_neighbour finds one. A blocked step
          // does nothing and, unlike the player's step(), never raises a region event.
          const GridStep d =
              std::is_same_v<Form, M::StepForward> ? dir_forward_step(dir) : dir_back_step(dir);
          if (const auto target = walkable_neighbour(d)) {
            std::tie(grid_x, grid_y) = *target;
            snap_camera();
            redraw_pending = true;
          }
        } else if constexpr (std::is_same_v<Form, M::TurnLeft> || std::is_same_v<Form, M::TurnRight>) {
          dir = dir_turned(dir, std::is_same_v<Form, M::TurnLeft>);
          snap_camera();
          redraw_pending = true;
        } else if constexpr (std::is_same_v<Form, M::SetMoveMode>) {
          move_mode = f.mode;
        } else if constexpr (std::is_same_v<Form, M::SetCamera>) {
          // The height comes in tenths: 15 gives 1.5.
          height_offset = static_cast<float>(f.height) / 10.0f;
          snap_camera();
          redraw_pending = true;
        } else if constexpr (std::is_same_v<Form, M::MoveTo>) {
          // Like SetPosition but keeps the facing and records no region, so a later CheckRegion
          // can still fire on arrival.
          if (f.x >= 0) grid_x = f.x;
          if (f.y >= 0) grid_y = f.y;
          snap_camera();
          redraw_pending = true;
        } else if constexpr (std::is_same_v<Form, M::SetCellWalkable>) {
          set_cell_walkable(f.x, f.y, f.walkable);
        } else if constexpr (std::is_same_v<Form, M::TestCell>) {
          return cell_walkable(f.x, f.y) ? 1 : 0;
        } else if constexpr (std::is_same_v<Form, M::CheckRegion>) {
          return fire_region();
        } else if constexpr (std::is_same_v<Form, M::SetPitch>) {
          // The value is taken as degrees. The percent form below divides by 100, so 4550 gives
          // 45.5 degrees. Both forms keep pitch_deg and camera.pitch equal without a snap.
          pitch_deg = static_cast<float>(f.degrees);
          camera.pitch = pitch_deg;
          redraw_pending = true;
        } else if constexpr (std::is_same_v<Form, M::ResetPitch>) {
          pitch_deg = 0.0f;
          camera.pitch = 0.0f;
          redraw_pending = true;
        } else if constexpr (std::is_same_v<Form, M::SetTimeOfDay>) {
          // Codes outside 0..4 become 0. The textures are rebuilt only when the code actually
          // changes, since a rebuild reloads every texture.
          const auto code = static_cast<std::uint8_t>(f.code >= 0 && f.code <= 4 ? f.code : 0);
          if (code != time_of_day_code) {
            time_of_day_code = code;
            rebuild_for_time_of_day(assets);
            redraw_pending = true;
          }
        } else if constexpr (std::is_same_v<Form, M::EnableView>) {
          render_enabled = true;
          visible_over_2d = true;
          // A redraw is only requested when there is a map to draw.
          if (map) redraw_pending = true;
        } else if constexpr (std::is_same_v<Form, M::DisableView>) {
          render_enabled = false;
          redraw_pending = false;
        } else if constexpr (std::is_same_v<Form, M::Nop>) {
          // Nothing.
        } else if constexpr (std::is_same_v<Form, M::SetSpeed>) {
          speed_scale = speed_of_code(f.speed);
        } else if constexpr (std::is_same_v<Form, M::SetPitchPercent>) {
          pitch_deg = static_cast<float>(f.pitch) / 100.0f;
          camera.pitch = pitch_deg;
          redraw_pending = true;
        } else {
          static_assert(sizeof(Form) == 0, "every command form is handled");
        }
        return std::nullopt;
      },
      command.form);
}

}  // namespace quorel
