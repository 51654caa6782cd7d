// The state of the 3D map mode: the grid walk the scripts switch on. One
// instance lives in the runtime host from start-up to shutdown; scripts,
// player input and the frame tick change it, saves keep its `Map3DSnapshot`.
//
// Grid and world: the walk grid has grid_w columns and grid_h rows of one byte
// (0 free). Cell (x, y) is centred at world (x + 0.5, z = y + 0.5), y is up.
// Facing codes 0..3 look along +z, +x, -z and -x (yaw 0, 90, 180, -90).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/map3dm.h"
#include "formats/xmesh.h"
#include "scene3d/scene3d.h"
#include "runtime/slot_snapshot/host_snapshot.h"
#include "vm/host_commands.h"

namespace quorel {

class AssetFs;

struct GridStep {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  bool operator==(const GridStep&) const = default;
};

// The direction tables, indexed by the two low bits of a stored facing.
float dir_yaw(std::int32_t dir);
GridStep dir_forward_step(std::int32_t dir);
GridStep dir_back_step(std::int32_t dir);
// The facing (0..3) a quarter turn left or right of `dir` leads to. Only the
// two low bits take part, so a restored facing at either end of the 32-bit
// range turns like any other.
std::int32_t dir_turned(std::int32_t dir, bool left);

// A region event waiting to be reported to the script.
struct PendingRegionEvent {
  bool set = false;
  std::int32_t region_id = 0;
  bool operator==(const PendingRegionEvent&) const = default;
};

// Where, facing which way and in which region the last region test found the player.
struct LastRegion {
  bool set = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t dir = 0;
  std::int32_t region_id = 0;
  bool operator==(const LastRegion&) const = default;
};

// The move or turn in progress: the eye and yaw eased from `from` to `to`.
struct Map3dAnimation {
  bool active = false;
  bool moves = false;  // a step (only a finished step tests regions), not a turn
  Vec3f from_eye{0.0f, 0.0f, 0.0f};
  Vec3f to_eye{0.0f, 0.0f, 0.0f};
  float from_yaw = 0.0f;
  float to_yaw = 0.0f;
  float elapsed_ms = 0.0f;
  float duration_ms = 0.0f;
  bool operator==(const Map3dAnimation&) const = default;
};

// The camera of a fresh state: eye at the centre of cell (0, 0) at the default
// height, looking along +z, field of view 55, near 0.12, far 90.
inline constexpr Camera3d kInitialMapCamera{0.5f, 1.5f, 0.5f, 0.0f, 0.0f, 55.0f, 0.12f, 90.0f};
// The eye's height above the floor when height_offset is 0.
inline constexpr float kDefaultEyeHeight = 1.5f;

// What one call of Map3dState::animate reports: a region entered (or bumped
// into) and its id.
struct RegionEvent {
  bool fired = false;
  std::int32_t region_id = 0;
  bool operator==(const RegionEvent&) const = default;
};

// A default-constructed state is the state of a fresh start.
//
// Files: map3d_state.cpp (fields, position, saved form), map_loading.cpp
// (map, models, textures per time of day, the view), minimap.cpp (minimap and
// arrow buttons), map_commands.cpp (script commands), map_movement.cpp (steps,
// turns, animation, region events, restoring a saved form).
struct Map3dState {
  std::vector<XModel> models;                         // one per .x file of the map, in load order
  std::vector<float> depth_buffer;                    // the rasteriser's, kept between frames
  std::vector<CellOverride> cell_walkable_overrides;  // in order of first change
  std::optional<std::string> map_name;                // as the script wrote it
  std::optional<Map3dData> map;
  PendingRegionEvent pending_event;
  TextureCache texture_cache;  // textures of the current time of day
  Camera3d camera = kInitialMapCamera;
  Map3dAnimation animation;
  LastRegion last_region;
  std::int32_t grid_x = 0;
  std::int32_t grid_y = 0;
  std::int32_t dir = 0;  // normally 0..3; tables use its two low bits
  float height_offset = 0.0f;
  float pitch_deg = 0.0f;
  float speed_scale = 1.0f;    // > 0; divides animation durations
  std::int32_t move_mode = 0;  // saved and restored; nothing else reads it
  bool active_roam = false;
  bool render_enabled = false;
  bool visible_over_2d = true;
  bool redraw_pending = false;
  std::uint8_t time_of_day_code = 0;  // 0..4

  // Eye over the player's cell at the current height, yaw of the facing,
  // camera pitch = pitch_deg; stops any animation.
  void snap_camera();

  // Inside the loaded map's grid (and its bytes); false without a map.
  bool cell_inside(std::int32_t x, std::int32_t y) const;
  // Inside and free.
  bool cell_walkable(std::int32_t x, std::int32_t y) const;
  // The first region in file order with an id >= 0 whose bounds hold the
  // cell; none without a map.
  const MapRegion* region_at(std::int32_t x, std::int32_t y) const;
  // The cell `d` away from the player's, when it is walkable.
  std::optional<std::pair<std::int32_t, std::int32_t>> walkable_neighbour(GridStep d) const;
  // The cell's byte, when the cell is inside the map's grid.
  void write_cell(std::int32_t x, std::int32_t y, bool walkable);
  // The cell's byte (when inside the map's grid) and the override list.
  void set_cell_walkable(std::int32_t x, std::int32_t y, bool walkable);
  // Region tests of the player's cell: the recording one notes the region
  // (or none) and fires nothing; the firing one answers the region's id
  // unless the player stands where, facing as, the last test found him in
  // it (-1 then, and without a region).
  void record_region();
  std::int32_t fire_region();

  // Grid x, y, facing, height x 10 and pitch x 100 (rounded half away from
  // zero, saturating, NaN as 0); none while no map is loaded.
  std::optional<Map3dPosition> position() const;
  // The same values whether or not a map is loaded.
  Map3dPosition position_record() const;

  Map3DSnapshot snapshot() const;
  // Back to the state of a fresh start, map, models and textures dropped.
  void reset();

  // --- loading and drawing ---------------------------------------------------
  // Reads the .3dm and its .x models from the game's data (missing files are
  // recorded as missing assets). A map that cannot be read or parsed leaves
  // the state as it was; a model that cannot is left out.
  void load_map(const std::string& name, const AssetFs& assets);
  // Decodes the textures the models name in their variant for the current
  // time of day; a texture that cannot be found leaves its meshes untextured.
  void rebuild_for_time_of_day(const AssetFs& assets);
  // Draws the view into `layer` when a map is loaded and a redraw is pending;
  // answers whether it drew.
  bool render(Surface& layer);
  // The minimap panel and the four arrow buttons over the output frame.
  void draw_minimap(Surface& frame) const;

  // --- commands and movement ---------------------------------------------------
  // One script command; the answer of Show, TestCell and CheckRegion.
  std::optional<std::int32_t> command(const Map3dCommand& command, const AssetFs& assets);
  // One cell forward (+1) or back (-1) with an eased move of the camera;
  // true when the move started or a forward bump raised a region event.
  bool step(std::int32_t delta);
  // A quarter turn with an eased yaw; true when the turn started.
  bool turn(bool left);
  // Advances the move or turn by `elapsed_ms`; reports at most one event.
  RegionEvent animate(std::uint32_t elapsed_ms);
  // Back to a saved form: the saved map reloaded, position, switches and
  // walkability changes restored, the camera snapped.
  void apply_snapshot(const Map3DSnapshot& saved, const AssetFs& assets);

  bool operator==(const Map3dState&) const = default;
};

// The up (0), down (1), left (2) and right (3) arrow button centred at
// (cx, cy): a 44 x 32 box with a 2-pixel-square arrow, bright or dim.
enum class MapArrow : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3 };
void draw_map_arrow_button(Surface& frame, std::int32_t cx, std::int32_t cy, MapArrow kind,
                           bool highlighted);

// The file names a texture is looked for under at a time of day, first
// choice first: its variant for the time of day (as RMT, then AKB) and the
// day RMT when its name ends in a time-of-day letter, then its own stem as
// RMT and AKB, then the name itself. `lower_name` is ASCII-lower-cased.
std::vector<std::string> texture_file_candidates(std::string_view lower_name,
                                                 std::uint8_t time_of_day);

}  // namespace quorel
