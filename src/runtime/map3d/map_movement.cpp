// The walk: steps and quarter turns by the player, eased over a short time
// (smoothstep), region events when a move ends in an event region or a
// forward step bumps into a wall inside one, and restoring a saved walk.
#include <algorithm>
#include <tuple>

#include "runtime/map3d/map3d_state.h"

namespace quorel {
namespace {

constexpr float kStepMs = 160.0f;
constexpr float kStepMinMs = 60.0f;
constexpr float kStepMaxMs = 260.0f;
constexpr float kTurnMs = 140.0f;
constexpr float kTurnMinMs = 60.0f;
constexpr float kTurnMaxMs = 240.0f;

// The player's spot as the last region test saw it.
LastRegion spot_in(const Map3dState& s, std::int32_t region_id) {
  return LastRegion{true, s.grid_x, s.grid_y, s.dir, region_id};
}

float lerp(float from, float to, float s) { return from + (to - from) * s; }

}  // namespace

void Map3dState::record_region() {
  const MapRegion* r = region_at(grid_x, grid_y);
  last_region = r ? spot_in(*this, r->id) : LastRegion{false, grid_x, grid_y, dir, 0};
}

std::int32_t Map3dState::fire_region() {
  const MapRegion* r = region_at(grid_x, grid_y);
  if (!r) {
    last_region.set = false;
    return -1;
  }
  const LastRegion here = spot_in(*this, r->id);
  if (last_region == here) return -1;
  last_region = here;
  return r->id;
}

bool Map3dState::step(std::int32_t delta) {
  if (animation.active || !map) return false;
  GridStep d = dir_forward_step(dir);
  d.dx *= delta;
  d.dy *= delta;
  if (const auto target = walkable_neighbour(d)) {
    // The player is on the new cell at once; only the camera takes its time.
    std::tie(grid_x, grid_y) = *target;
    animation.active = true;
    animation.moves = true;
    animation.from_eye = {camera.eye_x, camera.eye_y, camera.eye_z};
    animation.to_eye = {static_cast<float>(grid_x) + 0.5f, height_offset + kDefaultEyeHeight,
                        static_cast<float>(grid_y) + 0.5f};
    animation.from_yaw = dir_yaw(dir);
    animation.to_yaw = animation.from_yaw;
    animation.elapsed_ms = 0.0f;
    animation.duration_ms = std::clamp(kStepMs / speed_scale, kStepMinMs, kStepMaxMs);
    redraw_pending = true;
    return true;
  }
  // Walking into a wall inside an event region is a way out of it.
  if (delta > 0 && active_roam) {
    if (const MapRegion* r = region_at(grid_x, grid_y)) {
      last_region = spot_in(*this, r->id);
      active_roam = false;
      pending_event = {true, r->id};
      return true;
    }
  }
  return false;
}

bool Map3dState::turn(bool left) {
  if (animation.active) return false;
  // West is -90: turning left from it eases on to -180 before the snap to 180.
  const float from = dir_yaw(dir);
  dir = dir_turned(dir, left);
  animation.active = true;
  animation.moves = false;
  animation.from_eye = {camera.eye_x, camera.eye_y, camera.eye_z};
  animation.to_eye = animation.from_eye;
  animation.from_yaw = from;
  animation.to_yaw = left ? from - 90.0f : from + 90.0f;
  animation.elapsed_ms = 0.0f;
  animation.duration_ms = std::clamp(kTurnMs / speed_scale, kTurnMinMs, kTurnMaxMs);
  redraw_pending = true;
  return true;
}

RegionEvent Map3dState::animate(std::uint32_t elapsed_ms) {
  if (animation.active) {
    const float elapsed = animation.elapsed_ms + static_cast<float>(elapsed_ms);
    float t = elapsed / std::max(animation.duration_ms, 1.0f);
    if (t < 0.0f) t = 0.0f;
    if (!(t < 1.0f)) t = 1.0f;  // NaN ends the move too
    const float s = t * t * (3.0f - 2.0f * t);
    camera.eye_x = lerp(animation.from_eye[0], animation.to_eye[0], s);
    camera.eye_y = lerp(animation.from_eye[1], animation.to_eye[1], s);
    camera.eye_z = lerp(animation.from_eye[2], animation.to_eye[2], s);
    camera.yaw = lerp(animation.from_yaw, animation.to_yaw, s);
    redraw_pending = true;
    if (t < 1.0f) {
      animation.elapsed_ms = elapsed;
    } else {
      const float pitch = camera.pitch;
      snap_camera();
      camera.pitch = pitch;
      // Only arriving on a cell enters a region; turning on the spot does not.
      const MapRegion* r = animation.moves ? region_at(grid_x, grid_y) : nullptr;
      if (r) {
        const LastRegion here = spot_in(*this, r->id);
        if (last_region != here) {
          // Entering a region ends the walk; the event is reported now, once.
          last_region = here;
          active_roam = false;
          pending_event = {};
          return RegionEvent{true, r->id};
        }
      } else if (animation.moves) {
        last_region.set = false;
      }
    }
  }
  if (!pending_event.set) return RegionEvent{};
  const RegionEvent event{true, pending_event.region_id};
  pending_event = {};
  return event;
}

void Map3dState::apply_snapshot(const Map3DSnapshot& saved, const AssetFs& assets) {
  reset();
  // Before the map loads, so its textures are those of the saved time of day.
  time_of_day_code = static_cast<std::uint8_t>(
      saved.time_of_day_code >= 0 && saved.time_of_day_code <= 4 ? saved.time_of_day_code : 0);
  if (saved.map_name) load_map(*saved.map_name, assets);
  grid_x = saved.grid_x;
  grid_y = saved.grid_y;
  dir = saved.dir;
  height_offset = saved.height_offset;
  pitch_deg = saved.pitch_deg;
  speed_scale = saved.speed_scale > 0.0f ? saved.speed_scale : 1.0f;
  move_mode = saved.move_mode;
  active_roam = saved.active_roam;
  render_enabled = saved.render_enabled;
  visible_over_2d = saved.visible_over_2d;
  cell_walkable_overrides = saved.cell_walkable_overrides;
  for (const CellOverride& o : cell_walkable_overrides) write_cell(o.x, o.y, o.walkable);
  snap_camera();
  redraw_pending = map.has_value() && render_enabled && visible_over_2d;
}

}  // namespace quorel
