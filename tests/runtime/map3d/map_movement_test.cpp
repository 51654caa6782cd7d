// The player's walk on the sample map (start (1, 1) facing +y, region 3 two
// cells ahead at (1, 3), walls around, a pillar at (2, 2)): eased steps and
// turns, their durations, region events, the bump, and restoring a save.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures/formats/engine_images.h"
#include "fixtures/render/pictures.h"
#include "map_test_support.h"

namespace quorel {
namespace {

using M = Map3dCommand;
using map_test::MapFolder;

float smoothstep(float t) { return t * t * (3.0f - 2.0f * t); }

TEST(MapMovement, AStepMovesAtOnceAndEasesTheCamera) {
  MapFolder f;
  Map3dState s = map_test::walking_state(f);
  s.redraw_pending = false;
  ASSERT_TRUE(s.step(1));
  EXPECT_EQ(std::tie(s.grid_x, s.grid_y), std::tuple(1, 2));
  EXPECT_TRUE(s.redraw_pending);
  EXPECT_EQ(s.animation.duration_ms, 160.0f);
  // Nothing else starts while it runs.
  EXPECT_FALSE(s.step(1));
  EXPECT_FALSE(s.turn(true));
  EXPECT_EQ(std::tie(s.grid_x, s.grid_y, s.dir), std::tuple(1, 2, 0));

  // The eye goes from z 1.5 to 2.5; x, height and yaw stay.
  const struct {
    std::uint32_t ms;
    float t;
  } steps[] = {{40, 0.25f}, {40, 0.5f}, {60, 0.875f}};
  for (const auto& c : steps) {
    s.redraw_pending = false;
    EXPECT_EQ(s.animate(c.ms), RegionEvent{});
    EXPECT_TRUE(s.animation.active);
    EXPECT_TRUE(s.redraw_pending);
    EXPECT_EQ(s.camera.eye_z, 1.5f + (2.5f - 1.5f) * smoothstep(c.t)) << c.t;
    EXPECT_EQ(s.camera.eye_x, 1.5f);
    EXPECT_EQ(s.camera.eye_y, 1.5f);
    EXPECT_EQ(s.camera.yaw, 0.0f);
  }
  EXPECT_EQ(s.camera.eye_z, 2.45703125f);
  s.camera.pitch = 7.0f;  // the end of a move keeps the camera's pitch
  EXPECT_EQ(s.animate(20), RegionEvent{});
  EXPECT_FALSE(s.animation.active);
  EXPECT_EQ(s.camera, (Camera3d{1.5f, 1.5f, 2.5f, 0.0f, 7.0f, 55.0f, 0.12f, 90.0f}));
  // A step back, then into the wall behind.
  EXPECT_TRUE(s.step(-1));
  s.animate(1000);
  EXPECT_EQ(std::tie(s.grid_x, s.grid_y), std::tuple(1, 1));
  EXPECT_FALSE(s.step(-1));
  EXPECT_FALSE(s.animation.active);
}

TEST(MapMovement, DurationsFollowTheSpeed) {
  struct Case {
    float speed_scale;
    float step_ms, turn_ms;
  };
  const Case cases[] = {
      {0.75f, 213.333333f, 186.666667f},  // speed code 0
      {1.0f, 160.0f, 140.0f},
      {1.35f, 118.518519f, 103.703704f},  // speed code 2
      {10.0f, 60.0f, 60.0f},              // never below 60 ms
      {0.1f, 260.0f, 240.0f},             // nor above 260 and 240
  };
  MapFolder f;
  for (const Case& c : cases) {
    Map3dState s = map_test::walking_state(f);
    s.speed_scale = c.speed_scale;
    ASSERT_TRUE(s.step(1));
    EXPECT_FLOAT_EQ(s.animation.duration_ms, c.step_ms) << c.speed_scale;
    s.animate(1000);
    ASSERT_TRUE(s.turn(false));
    EXPECT_FLOAT_EQ(s.animation.duration_ms, c.turn_ms) << c.speed_scale;
  }
  // The speed commands give the first and third rows.
  Map3dState s = map_test::walking_state(f);
  s.command(M{M::SetSpeed{2}}, f.assets());
  s.step(1);
  EXPECT_FLOAT_EQ(s.animation.duration_ms, 118.518519f);
}

TEST(MapMovement, TurnsEaseTheYawThroughWest) {
  MapFolder f;
  Map3dState s = map_test::walking_state(f);
  s.command(M{M::SetPosition{-1, -1, 3}}, f.assets());
  ASSERT_TRUE(s.turn(true));
  EXPECT_EQ(s.dir, 2);
  EXPECT_EQ(s.animation.from_yaw, -90.0f);
  EXPECT_EQ(s.animation.to_yaw, -180.0f);
  s.animate(70);
  EXPECT_EQ(s.camera.yaw, -135.0f);
  EXPECT_EQ(s.camera.eye_x, 1.5f);
  s.animate(70);
  EXPECT_EQ(s.camera.yaw, 180.0f);  // snapped
  EXPECT_FALSE(s.animation.active);
  ASSERT_TRUE(s.turn(false));
  EXPECT_EQ(s.dir, 3);
  EXPECT_EQ(s.animation.to_yaw, 270.0f);
  s.animate(140);
  EXPECT_EQ(s.camera.yaw, -90.0f);
  // Turning needs no free cell, and a turn into a region fires nothing.
  s.command(M{M::MoveTo{1, 3, 0}}, f.assets());
  ASSERT_TRUE(s.turn(true));
  EXPECT_EQ(s.animate(500), RegionEvent{});
}

TEST(MapMovement, EnteringARegionFiresOnceWhenTheMoveEnds) {
  MapFolder f;
  Map3dState s = map_test::walking_state(f);
  // Placed elsewhere first: nothing recorded.
  s.command(M{M::SetPosition{1, 1, 0}}, f.assets());
  ASSERT_TRUE(s.step(1));
  EXPECT_EQ(s.animate(500), RegionEvent{});
  ASSERT_TRUE(s.step(1));
  EXPECT_EQ(std::tie(s.grid_x, s.grid_y), std::tuple(1, 3));
  EXPECT_EQ(s.animate(100), RegionEvent{});  // still moving
  EXPECT_TRUE(s.active_roam);
  EXPECT_EQ(s.animate(100), (RegionEvent{true, 3}));
  EXPECT_FALSE(s.active_roam);
  EXPECT_EQ(s.last_region, (LastRegion{true, 1, 3, 0, 3}));
  // Standing still fires nothing more.
  EXPECT_EQ(s.animate(16), RegionEvent{});
  EXPECT_EQ(s.animate(16), RegionEvent{});

  // Leaving clears the record, so coming back fires again.
  s.command(M{M::Show{}}, f.assets());
  ASSERT_TRUE(s.step(-1));
  EXPECT_EQ(s.animate(500), RegionEvent{});
  EXPECT_FALSE(s.last_region.set);
  ASSERT_TRUE(s.step(1));
  EXPECT_EQ(s.animate(500), (RegionEvent{true, 3}));
}

TEST(MapMovement, BumpingIntoAWallInsideARegion) {
  MapFolder f;
  Map3dState s = map_test::walking_state(f);
  // In the region facing the wall at (0, 3); the placing recorded the region.
  s.command(M{M::SetPosition{1, 3, 3}}, f.assets());
  ASSERT_TRUE(s.last_region.set);
  EXPECT_TRUE(s.step(1));
  EXPECT_EQ(std::tie(s.grid_x, s.grid_y), std::tuple(1, 3));
  EXPECT_FALSE(s.animation.active);
  EXPECT_FALSE(s.active_roam);
  EXPECT_EQ(s.animate(16), (RegionEvent{true, 3}));
  EXPECT_EQ(s.animate(16), RegionEvent{});
  // No longer roaming: a second bump fires nothing.
  EXPECT_FALSE(s.step(1));
  EXPECT_EQ(s.animate(16), RegionEvent{});

  // Roaming again, a bump backwards never fires.
  s.command(M{M::Show{}}, f.assets());
  s.command(M{M::SetPosition{-1, -1, 1}}, f.assets());  // the wall is behind now
  EXPECT_FALSE(s.step(-1));
  EXPECT_EQ(s.animate(16), RegionEvent{});
  EXPECT_TRUE(s.active_roam);
  // Nor does a bump outside a region.
  s.command(M{M::SetPosition{1, 1, 3}}, f.assets());
  EXPECT_FALSE(s.step(1));
  EXPECT_EQ(s.animate(16), RegionEvent{});
  // Without a map no step does anything.
  Map3dState none;
  none.active_roam = true;
  EXPECT_FALSE(none.step(1));
}

TEST(MapMovement, ASavedWalkComesBack) {
  MapFolder f;
  const Surface morning_wall = fixtures::solid_surface(2, 2, rgba(9, 8, 7, 255));
  f.write("wall_m.rmt", fixtures::rmt_picture(morning_wall.pixels, 2, 2));
  Map3dState s = map_test::walking_state(f);
  s.command(M{M::SetPosition{3, 5, 1}}, f.assets());
  s.command(M{M::SetCamera{5}}, f.assets());
  s.command(M{M::SetPitch{-2}}, f.assets());
  s.command(M{M::SetTimeOfDay{3}}, f.assets());
  s.command(M{M::SetSpeed{2}}, f.assets());
  s.command(M{M::SetMoveMode{4}}, f.assets());
  s.command(M{M::SetCellWalkable{2, 2, true}}, f.assets());
  s.command(M{M::SetCellWalkable{1, 1, false}}, f.assets());
  s.command(M{M::SetCellWalkable{40, 40, false}}, f.assets());
  const Map3DSnapshot saved = s.snapshot();

  Map3dState r;
  r.grid_x = 9;
  r.animation.active = true;
  r.pending_event = {true, 1};
  r.apply_snapshot(saved, f.assets());
  EXPECT_EQ(r.snapshot(), saved);
  ASSERT_TRUE(r.map);
  EXPECT_EQ(r.models, s.models);
  EXPECT_EQ(r.texture_cache.at("wall_d.png"), morning_wall);  // the saved time of day's
  EXPECT_EQ(r.map->grid, s.map->grid);  // the changes written into the grid
  EXPECT_EQ(r.map->grid[2 * 8 + 2], 0);
  EXPECT_EQ(r.map->grid[1 * 8 + 1], 1);
  EXPECT_EQ(r.camera, (Camera3d{3.5f, 2.0f, 5.5f, 90.0f, -2.0f, 55.0f, 0.12f, 90.0f}));
  EXPECT_FALSE(r.animation.active);
  EXPECT_FALSE(r.pending_event.set);
  EXPECT_TRUE(r.redraw_pending);
  EXPECT_TRUE(r.active_roam);
}

TEST(MapMovement, RestoringOddSavedValues) {
  MapFolder f;
  Map3DSnapshot base;
  base.map_name = f.sample().map_file;
  base.render_enabled = true;
  base.visible_over_2d = true;
  base.grid_x = 2;
  base.grid_y = 1;
  struct Case {
    const char* name;
    std::function<void(Map3DSnapshot&)> change;
    std::function<void(const Map3dState&)> check;
  };
  const Case cases[] = {
      {"speed 0", [](Map3DSnapshot& m) { m.speed_scale = 0.0f; },
       [](const Map3dState& s) { EXPECT_EQ(s.speed_scale, 1.0f); }},
      {"speed NaN", [](Map3DSnapshot& m) { m.speed_scale = std::numeric_limits<float>::quiet_NaN(); },
       [](const Map3dState& s) { EXPECT_EQ(s.speed_scale, 1.0f); }},
      {"speed -2", [](Map3DSnapshot& m) { m.speed_scale = -2.0f; },
       [](const Map3dState& s) { EXPECT_EQ(s.speed_scale, 1.0f); }},
      {"time of day 9", [](Map3DSnapshot& m) { m.time_of_day_code = 9; },
       [](const Map3dState& s) { EXPECT_EQ(s.time_of_day_code, 0); }},
      {"time of day -1", [](Map3DSnapshot& m) { m.time_of_day_code = -1; },
       [](const Map3dState& s) { EXPECT_EQ(s.time_of_day_code, 0); }},
      {"time of day 4", [](Map3DSnapshot& m) { m.time_of_day_code = 4; },
       [](const Map3dState& s) { EXPECT_EQ(s.time_of_day_code, 4); }},
      {"facing 6 kept", [](Map3DSnapshot& m) { m.dir = 6; },
       [](const Map3dState& s) {
         EXPECT_EQ(s.dir, 6);
         EXPECT_EQ(s.camera.yaw, 180.0f);
       }},
      {"view off: nothing to draw", [](Map3DSnapshot& m) { m.render_enabled = false; },
       [](const Map3dState& s) {
         EXPECT_TRUE(s.map);
         EXPECT_FALSE(s.render_enabled);
         EXPECT_FALSE(s.redraw_pending);
       }},
      {"hidden: nothing to draw", [](Map3DSnapshot& m) { m.visible_over_2d = false; },
       [](const Map3dState& s) { EXPECT_FALSE(s.redraw_pending); }},
      {"a map that is gone", [](Map3DSnapshot& m) { m.map_name = "gone.3dm"; },
       [](const Map3dState& s) {
         EXPECT_FALSE(s.map);
         EXPECT_FALSE(s.map_name);
         EXPECT_EQ(std::tie(s.grid_x, s.grid_y), std::tuple(2, 1));
         EXPECT_TRUE(s.render_enabled);
         EXPECT_FALSE(s.redraw_pending);
       }},
      {"no map, overrides kept", [](Map3DSnapshot& m) {
         m.map_name.reset();
         m.cell_walkable_overrides = {{1, 1, false}};
       },
       [](const Map3dState& s) {
         EXPECT_FALSE(s.map);
         EXPECT_EQ(s.cell_walkable_overrides, (std::vector<CellOverride>{{1, 1, false}}));
       }},
  };
  for (const Case& c : cases) {
    Map3DSnapshot saved = base;
    c.change(saved);
    Map3dState s;
    s.apply_snapshot(saved, f.assets());
    SCOPED_TRACE(c.name);
    c.check(s);
  }
}

// A restored facing may be any 32-bit value: every turn, eased or by script,
// lands on the facing the arithmetic modulo 4 gives, with the yaw of the old
// facing as its start.
TEST(MapMovement, TurnsFromAnyRestoredFacing) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const auto modulo_4 = [](std::int64_t v) { return static_cast<std::int32_t>(((v % 4) + 4) % 4); };
  constexpr float kYaws[4] = {0.0f, 90.0f, 180.0f, -90.0f};
  MapFolder f;
  Map3DSnapshot saved;
  saved.map_name = f.sample().map_file;
  saved.grid_x = 1;
  saved.grid_y = 1;
  const std::int32_t facings[] = {kMin, kMin + 1, kMin + 2, kMin + 3, -5,       -1,       0,   1, 2,
                                  3,    4,        6,        kMax - 3, kMax - 2, kMax - 1, kMax};
  for (const std::int32_t facing : facings) {
    for (const bool left : {true, false}) {
      SCOPED_TRACE(::testing::Message() << facing << (left ? " left" : " right"));
      const std::int32_t expected = modulo_4(std::int64_t{facing} + (left ? -1 : 1));
      const float from_yaw = kYaws[modulo_4(facing)];
      saved.dir = facing;
      Map3dState eased;
      eased.apply_snapshot(saved, f.assets());
      ASSERT_TRUE(eased.turn(left));
      EXPECT_EQ(eased.dir, expected);
      EXPECT_EQ(eased.animation.from_yaw, from_yaw);
      EXPECT_EQ(eased.animation.to_yaw, left ? from_yaw - 90.0f : from_yaw + 90.0f);
      Map3dState scripted;
      scripted.apply_snapshot(saved, f.assets());
      scripted.command(left ? M{M::TurnLeft{}} : M{M::TurnRight{}}, f.assets());
      EXPECT_EQ(scripted.dir, expected);
      EXPECT_EQ(scripted.camera.yaw, kYaws[expected]);
    }
  }
}

}  // namespace
}  // namespace quorel
