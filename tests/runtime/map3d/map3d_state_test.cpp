/*
 * Tests Map3dState directly rather than through script commands. The tests cover the values a
 * fresh state holds and that reset returns a changed state to exactly those values. They also
 * cover the facing tables, which reduce any int32 direction to its two low bits, and snapping the
 * camera over a grid cell. Further tests check the saved position record with its rounding and
 * saturation, and region and cell lookups on a small hand-built map. The last one checks the
 * snapshot that holds what a save needs.
 */
#include "runtime/map3d/map3d_state.h"

#include <gtest/gtest.h>

#include <limits>

#include "fixtures/formats/map3dm_writer.h"
#include "fixtures/formats/map_scene.h"

namespace quorel {
namespace {

// A walk grid of 4 x 2 cells with a wall at (1, 0).
Map3dData small_map() {
  // The grid is row-major with index y * grid_w + x, so the wall value 1 at index 1 is the cell
  // (1, 0).
  Map3dData m;
  m.w = 2;
  m.h = 1;
  m.grid_w = 4;
  m.grid_h = 2;
  m.grid = {0, 1, 0, 0, 0, 0, 0, 0};
  m.version = 7;
  return m;
}

TEST(Map3dState, FreshStateHasTheStartValues) {
  const Map3dState s;
  EXPECT_TRUE(s.models.empty());
  EXPECT_TRUE(s.depth_buffer.empty());
  EXPECT_TRUE(s.cell_walkable_overrides.empty());
  EXPECT_FALSE(s.map_name);
  EXPECT_FALSE(s.map);
  EXPECT_FALSE(s.pending_event.set);
  EXPECT_TRUE(s.texture_cache.empty());
  // The default eye sits over the centre of cell (0, 0) at height 1.5, facing yaw 0 with pitch 0.
  EXPECT_EQ(s.camera, (Camera3d{0.5f, 1.5f, 0.5f, 0.0f, 0.0f, 55.0f, 0.12f, 90.0f}));
  EXPECT_FALSE(s.animation.active);
  EXPECT_FALSE(s.last_region.set);
  EXPECT_EQ(s.grid_x, 0);
  EXPECT_EQ(s.grid_y, 0);
  EXPECT_EQ(s.dir, 0);
  EXPECT_EQ(s.height_offset, 0.0f);
  EXPECT_EQ(s.pitch_deg, 0.0f);
  EXPECT_EQ(s.speed_scale, 1.0f);
  EXPECT_EQ(s.move_mode, 0);
  EXPECT_FALSE(s.active_roam);
  EXPECT_FALSE(s.render_enabled);
  EXPECT_TRUE(s.visible_over_2d);
  EXPECT_FALSE(s.redraw_pending);
  EXPECT_EQ(s.time_of_day_code, 0);
}

TEST(Map3dState, ResetAfterChangesEqualsAFreshState) {
  const fixtures::SampleMap sample = fixtures::build_sample_map();
  Map3dState s;
  auto map = parse_3dm(*fixtures::find_file(sample, sample.map_file));
  ASSERT_TRUE(map);
  s.map = std::move(*map);
  s.map_name = "Sample.3dm";
  auto walls = parse_x_mesh(*fixtures::find_file(sample, "walls.x"));
  ASSERT_TRUE(walls);
  s.models.push_back(std::move(*walls));
  s.texture_cache.insert(sample.textures.begin(), sample.textures.end());
  s.depth_buffer.assign(100, 0.5f);
  s.cell_walkable_overrides = {{3, 4, true}};
  s.pending_event = {true, 3};
  s.last_region = {true, 1, 3, 0, 3};
  s.animation.active = true;
  s.animation.duration_ms = 160;
  s.grid_x = 5;
  s.grid_y = 7;
  s.dir = 2;
  s.height_offset = 0.7f;
  s.pitch_deg = -4;
  s.speed_scale = 1.35f;
  s.move_mode = 2;
  s.active_roam = true;
  s.render_enabled = true;
  s.visible_over_2d = false;
  s.redraw_pending = true;
  s.time_of_day_code = 3;
  // The camera is snapped too, so it also differs from the default; the ASSERT_NE confirms the
  // state really changed before reset is tested.
  s.snap_camera();
  ASSERT_NE(s, Map3dState{});
  s.reset();
  // Equality covers the loaded map, models, texture cache and buffers as well as the scalars, so
  // reset has to clear them all.
  EXPECT_EQ(s, Map3dState{});
}

TEST(Map3dState, DirectionTablesUseTheTwoLowBits) {
  struct Case {
    std::int32_t dir;
    float yaw;
    GridStep forward, back;
  };
  // Only dir & 3 matters: 5 acts as 1, -1 has low bits 11 and acts as 3, -4 acts as 0, and INT_MIN
  // + 2 has low bits 10 and acts as 2. A plain % would give negative results for the negative
  // cases.
  const Case cases[] = {
      {0, 0.0f, {0, 1}, {0, -1}},
      {1, 90.0f, {1, 0}, {-1, 0}},
      {2, 180.0f, {0, -1}, {0, 1}},
      {3, -90.0f, {-1, 0}, {1, 0}},
      {5, 90.0f, {1, 0}, {-1, 0}},
      {-1, -90.0f, {-1, 0}, {1, 0}},
      {-4, 0.0f, {0, 1}, {0, -1}},
      {std::numeric_limits<std::int32_t>::min() + 2, 180.0f, {0, -1}, {0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dir_yaw(c.dir), c.yaw) << c.dir;
    EXPECT_EQ(dir_forward_step(c.dir), c.forward) << c.dir;
    EXPECT_EQ(dir_back_step(c.dir), c.back) << c.dir;
  }
}

TEST(Map3dState, SnapPutsTheEyeOverTheCell) {
  Map3dState s;
  s.grid_x = 3;
  s.grid_y = 4;
  s.dir = 5;  // acts as 1
  s.height_offset = 0.5f;
  s.pitch_deg = 10.0f;
  s.camera.eye_x = 99;
  s.animation.active = true;
  s.snap_camera();
  // The eye x is 3 + 0.5 and the eye z is 4 + 0.5. The eye height is 1.5 plus the 0.5 offset,
  // giving 2.0. Yaw is 90 because dir 5 reduces to 1, and the pitch is copied.
  EXPECT_EQ(s.camera, (Camera3d{3.5f, 2.0f, 4.5f, 90.0f, 10.0f, 55.0f, 0.12f, 90.0f}));
  EXPECT_FALSE(s.animation.active);
  EXPECT_EQ(s.dir, 5);  // the stored facing is not reduced
}

TEST(Map3dState, PositionRecordRoundsAndSaturates) {
  Map3dState s;
  s.grid_x = 2;
  s.grid_y = 9;
  s.dir = 3;
  s.height_offset = 1.5f;
  s.pitch_deg = -2.5f;
  // position() depends on a loaded map and answers nothing without one.
  EXPECT_FALSE(s.position());  // no map: nothing
  s.map = small_map();
  // The height is stored in tenths and the pitch in hundredths: 1.5 becomes 15 and -2.5 becomes
  // -250.
  EXPECT_EQ(s.position(), (Map3dPosition{2, 9, 3, 15, -250}));

  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float height, pitch;
    std::int32_t height_x10, pitch_x100;
  };
  // Halves round away from zero: 0.5 tenths becomes 1 and -12.5 hundredths becomes -13. Products
  // beyond int32, and infinities, clamp to its limits, and NaN gives 0.
  const Case cases[] = {
      {0.05f, 0.005f, 1, 1},  // halves away from zero
      {-0.25f, -0.125f, -3, -13},
      {0.14f, 0.004f, 1, 0},
      {3e8f, -3e8f, 2147483647, -2147483648},
      {kNaN, kNaN, 0, 0},
      {kInf, -kInf, 2147483647, -2147483648},
  };
  for (const Case& c : cases) {
    s.height_offset = c.height;
    s.pitch_deg = c.pitch;
    const auto p = s.position();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->height_x10, c.height_x10) << c.height;
    EXPECT_EQ(p->pitch_x100, c.pitch_x100) << c.pitch;
  }
}

TEST(Map3dState, RegionLookupTakesTheFirstNonNegativeRegion) {
  Map3dState s;
  EXPECT_EQ(s.region_at(0, 0), nullptr);  // no map
  Map3dData m = small_map();
  // (2, 0) lies in both 7 and 8 and gives 7, the earlier entry. Region -5 covers every cell but is
  // skipped for its negative id, so (0, 0) and (3, 0) find nothing. Id 0 counts as a match.
  m.regions = {
      {-5, 0, 3, 0, 1, 0},  // covers everything, never matches
      {7, 1, 2, 0, 0, 0},
      {8, 2, 2, 0, 1, 0},  // overlaps 7 at (2, 0)
      {0, 3, 3, 1, 1, 0},  // id 0 matches
  };
  s.map = m;
  struct Case {
    std::int32_t x, y;
    std::int32_t id;  // -1: none
  };
  const Case cases[] = {{0, 0, -1}, {1, 0, 7},  {2, 0, 7},  {2, 1, 8},
                        {3, 1, 0},  {3, 0, -1}, {-1, 0, -1}};
  for (const Case& c : cases) {
    const MapRegion* r = s.region_at(c.x, c.y);
    EXPECT_EQ(r ? r->id : -1, c.id) << c.x << "," << c.y;
  }
}

TEST(Map3dState, CellsInsideAndWalkable) {
  Map3dState s;
  EXPECT_FALSE(s.cell_inside(0, 0));
  Map3dData m = small_map();
  // grid_w * grid_h is still 8, but indices 6 and 7, the cells (2, 1) and (3, 1), now have no
  // entry and so count as outside.
  m.grid.resize(6);  // a grid shorter than its size: the last two cells are not inside
  s.map = m;
  struct Case {
    std::int32_t x, y;
    bool inside, walkable;
  };
  // (1, 0) is inside but holds the wall value, so it is not walkable. Cells off the grid on any
  // side are neither inside nor walkable.
  const Case cases[] = {{0, 0, true, true},   {1, 0, true, false},   {3, 0, true, true},
                        {1, 1, true, true},   {2, 1, false, false},  {4, 0, false, false},
                        {0, 2, false, false}, {-1, 0, false, false}, {0, -1, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(s.cell_inside(c.x, c.y), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(s.cell_walkable(c.x, c.y), c.walkable) << c.x << "," << c.y;
  }
}

TEST(Map3dState, SnapshotKeepsWhatASaveNeeds) {
  Map3dState s;
  s.map = small_map();
  s.map_name = "town.3dm";
  s.grid_x = 4;
  s.grid_y = -2;
  s.dir = 6;
  s.height_offset = 0.3f;
  s.pitch_deg = 1.25f;
  s.time_of_day_code = 4;
  s.speed_scale = 0.75f;
  s.move_mode = 9;
  s.active_roam = true;
  s.render_enabled = true;
  s.visible_over_2d = false;
  s.cell_walkable_overrides = {{1, 0, true}, {7, 7, false}};
  s.pending_event = {true, 4};
  s.camera.yaw = 33;
  // The camera yaw and the pending event are set, but the expected snapshot has no place for them,
  // so neither is saved.
  const Map3DSnapshot snap = s.snapshot();
  EXPECT_EQ(snap, (Map3DSnapshot{"town.3dm",
                                 4,
                                 -2,
                                 6,
                                 0.3f,
                                 1.25f,
                                 4,
                                 0.75f,
                                 9,
                                 true,
                                 true,
                                 false,
                                 {{1, 0, true}, {7, 7, false}}}));
  // A fresh state's snapshot equals a default-built snapshot.
  EXPECT_EQ(Map3dState{}.snapshot(), Map3DSnapshot{});
}

}  // namespace
}  // namespace quorel
