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
#include <vector>

#include "formats/map3dm.h"
#include "formats/xmesh.h"
#include "render/scene3d/scene3d.h"
#include "vm/host_commands.h"

namespace quorel {

struct GridStep {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  bool operator==(const GridStep&) const = default;
};

// The direction tables, indexed by the two low bits of a stored facing.
float dir_yaw(std::int32_t dir);
GridStep dir_forward_step(std::int32_t dir);
GridStep dir_back_step(std::int32_t dir);

// A walkability change made by script since the last map load.
struct CellOverride {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool walkable = false;
  bool operator==(const CellOverride&) const = default;
};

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
  Vec3f from_eye{0.0f, 0.0f, 0.0f};
  Vec3f to_eye{0.0f, 0.0f, 0.0f};
  float from_yaw = 0.0f;
  float to_yaw = 0.0f;
  float elapsed_ms = 0.0f;
  float duration_ms = 0.0f;
  bool operator==(const Map3dAnimation&) const = default;
};

// What a save keeps of the map mode; camera, animation and region state are
// rebuilt on restore.
struct Map3DSnapshot {
  std::optional<std::string> map_name;
  std::int32_t grid_x = 0;
  std::int32_t grid_y = 0;
  std::int32_t dir = 0;
  float height_offset = 0.0f;
  float pitch_deg = 0.0f;
  std::int32_t time_of_day_code = 0;
  float speed_scale = 1.0f;
  std::int32_t move_mode = 0;
  bool active_roam = false;
  bool render_enabled = false;
  bool visible_over_2d = true;
  std::vector<CellOverride> cell_walkable_overrides;
  bool operator==(const Map3DSnapshot&) const = default;
};

// The camera of a fresh state: eye at the centre of cell (0, 0) at the default
// height, looking along +z, field of view 55, near 0.12, far 90.
inline constexpr Camera3d kInitialMapCamera{0.5f, 1.5f, 0.5f, 0.0f, 0.0f, 55.0f, 0.12f, 90.0f};
// The eye's height above the floor when height_offset is 0.
inline constexpr float kDefaultEyeHeight = 1.5f;

// A default-constructed state is the state of a fresh start.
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

  // Grid x, y, facing, height x 10 and pitch x 100 (rounded half away from
  // zero, saturating, NaN as 0); none while no map is loaded.
  std::optional<Map3dPosition> position() const;

  Map3DSnapshot snapshot() const;
  // Back to the state of a fresh start, map, models and textures dropped.
  void reset();

  bool operator==(const Map3dState&) const = default;
};

}  // namespace quorel
