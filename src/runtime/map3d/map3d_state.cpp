/*
 * Holds the facing tables and the simpler parts of Map3dState: placing the camera on the player's
 * cell, reading and writing cells of the walk grid, finding the region that holds a cell, and
 * building the position and the saved snapshot. A facing indexes a four-entry table through its
 * two low bits, so any int32 facing maps to one of the four directions. Changing a cell writes the
 * grid byte when the cell exists and also records an override, kept in order of first change,
 * which snapshot copies into the saved form.
 */
#include "runtime/map3d/map3d_state.h"

#include <cmath>

#include "render/pixel_math.h"

namespace quorel {
namespace {

struct Direction {
  float yaw;
  GridStep forward;
  GridStep back;
};

// West is -90, not 270: a left turn from it eases on to -180.
constexpr Direction kDirections[4] = {
    {0.0f, {0, 1}, {0, -1}},
    {90.0f, {1, 0}, {-1, 0}},
    {180.0f, {0, -1}, {0, 1}},
    {-90.0f, {-1, 0}, {1, 0}},
};

// Only the two low bits are used, so negative facings wrap as well: -1 & 3 is 3 (west) and 4 & 3
// is 0.
const Direction& direction(std::int32_t dir) { return kDirections[dir & 3]; }

// Rounds half away from zero after scaling. For example, a height of 0.25 at scale 10 gives 2.5,
// which becomes 3, and -0.25 gives -3.
std::int32_t scaled_rounded(float value, float scale) {
  return pixel::float_to_i32(pixel::round_half_away(value * scale));
}

}  // namespace

float dir_yaw(std::int32_t dir) { return direction(dir).yaw; }
GridStep dir_forward_step(std::int32_t dir) { return direction(dir).forward; }
GridStep dir_back_step(std::int32_t dir) { return direction(dir).back; }
// Adding 3 is a quarter turn back modulo 4, so left from 0 gives 3 (yaw -90) and right from 3
// gives 0.
std::int32_t dir_turned(std::int32_t dir, bool left) { return ((dir & 3) + (left ? 3 : 1)) & 3; }

void Map3dState::snap_camera() {
  camera.eye_x = static_cast<float>(grid_x) + 0.5f;
  camera.eye_y = height_offset + kDefaultEyeHeight;
  camera.eye_z = static_cast<float>(grid_y) + 0.5f;
  camera.yaw = dir_yaw(dir);
  camera.pitch = pitch_deg;
  animation.active = false;
}

// The 64-bit index keeps uy * grid_w + ux from overflowing, and the size test stops a grid shorter
// than grid_w * grid_h from being read past its end.
bool Map3dState::cell_inside(std::int32_t x, std::int32_t y) const {
  if (!map || x < 0 || y < 0) return false;
  const auto ux = static_cast<std::uint64_t>(x);
  const auto uy = static_cast<std::uint64_t>(y);
  return ux < map->grid_w && uy < map->grid_h && uy * map->grid_w + ux < map->grid.size();
}

bool Map3dState::cell_walkable(std::int32_t x, std::int32_t y) const {
  return cell_inside(x, y) &&
         map->grid[static_cast<std::size_t>(y) * map->grid_w + static_cast<std::size_t>(x)] == 0;
}

// The bounds are inclusive on all four edges. A region with a negative id is skipped, so a cell
// covered only by such regions has none.
const MapRegion* Map3dState::region_at(std::int32_t x, std::int32_t y) const {
  if (!map) return nullptr;
  for (const MapRegion& r : map->regions) {
    if (r.id >= 0 && r.x1 <= x && x <= r.x2 && r.y1 <= y && y <= r.y2) return &r;
  }
  return nullptr;
}

// The sum is taken in 64 bits so that a step from the edge of the int32 range is refused instead
// of wrapping.
std::optional<std::pair<std::int32_t, std::int32_t>> Map3dState::walkable_neighbour(GridStep d) const {
  const std::int64_t x = std::int64_t{grid_x} + d.dx;
  const std::int64_t y = std::int64_t{grid_y} + d.dy;
  if (x < 0 || y < 0 || x > INT32_MAX || y > INT32_MAX) return std::nullopt;
  const auto cx = static_cast<std::int32_t>(x);
  const auto cy = static_cast<std::int32_t>(y);
  if (!cell_walkable(cx, cy)) return std::nullopt;
  return std::pair{cx, cy};
}

// Byte 0 means free and 1 means blocked. A cell outside the grid is ignored here, though
// set_cell_walkable still records it.
void Map3dState::write_cell(std::int32_t x, std::int32_t y, bool walkable) {
  if (cell_inside(x, y)) {
    map->grid[static_cast<std::size_t>(y) * map->grid_w + static_cast<std::size_t>(x)] = walkable ? 0 : 1;
  }
}

void Map3dState::set_cell_walkable(std::int32_t x, std::int32_t y, bool walkable) {
  write_cell(x, y, walkable);
  // Kept also for cells the map does not have, in the order of first change.
  for (CellOverride& o : cell_walkable_overrides) {
    // An existing entry for the cell is updated in place, so each cell appears once and keeps its
    // first position.
    if (o.x == x && o.y == y) {
      o.walkable = walkable;
      return;
    }
  }
  cell_walkable_overrides.push_back({x, y, walkable});
}

std::optional<Map3dPosition> Map3dState::position() const {
  if (!map) return std::nullopt;
  return position_record();
}

Map3dPosition Map3dState::position_record() const {
  return Map3dPosition{grid_x, grid_y, dir, scaled_rounded(height_offset, 10.0f),
                       scaled_rounded(pitch_deg, 100.0f)};
}

// Only these fields are saved. The camera, the animation, the loaded map and models, and the
// pending and last region records are rebuilt instead.
Map3DSnapshot Map3dState::snapshot() const {
  Map3DSnapshot s;
  s.map_name = map_name;
  s.grid_x = grid_x;
  s.grid_y = grid_y;
  s.dir = dir;
  s.height_offset = height_offset;
  s.pitch_deg = pitch_deg;
  s.time_of_day_code = time_of_day_code;
  s.speed_scale = speed_scale;
  s.move_mode = move_mode;
  s.active_roam = active_roam;
  s.render_enabled = render_enabled;
  s.visible_over_2d = visible_over_2d;
  s.cell_walkable_overrides = cell_walkable_overrides;
  return s;
}

void Map3dState::reset() { *this = Map3dState{}; }

}  // namespace quorel
