// The script's map commands on the sample map (8 x 8 cells, walls around,
// pillars at (2, 2), (6, 2), (2, 6) and (6, 6), region 3 at (1, 3)).
#include <gtest/gtest.h>

#include "map_test_support.h"

namespace quorel {
namespace {

using M = Map3dCommand;
using map_test::MapFolder;

// Runs one command against the state with the folder's assets; commands with no answer give
// nullopt.
std::optional<std::int32_t> send(Map3dState& s, MapFolder& f, Map3dCommand c) {
  return s.command(c, f.assets());
}

// EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void, and this
// helper returns the state.
Map3dState loaded(MapFolder& f) {
  Map3dState s;
  send(s, f, M{M::Load{f.sample().map_file}});
  EXPECT_TRUE(s.map);
  return s;
}

TEST(MapCommands, WhichCommandsRedrawAndWhatTheyAnswer) {
  struct Case {
    const char* name;
    Map3dCommand command;
    bool redraws;
    std::optional<std::int32_t> answer;
  };
  // Each case starts at (1, 1) facing 0 with no redraw pending. A step back there hits the outer
  // wall at (1, 0) and does not redraw. (1, 2) is free, (2, 2) is a pillar and (8, 1) is off the 8
  // x 8 grid. Time-of-day codes 0 and 7 leave the current code at 0, so neither redraws.
  const Case cases[] = {
      {"show", M{M::Show{}}, true, std::nullopt},
      {"clear", M{M::Clear{}}, false, std::nullopt},
      {"set position", M{M::SetPosition{3, 1, 0}}, true, std::nullopt},
      {"step forward", M{M::StepForward{}}, true, std::nullopt},
      {"step back into the wall", M{M::StepBack{}}, false, std::nullopt},
      {"turn left", M{M::TurnLeft{}}, true, std::nullopt},
      {"turn right", M{M::TurnRight{}}, true, std::nullopt},
      {"move mode", M{M::SetMoveMode{2}}, false, std::nullopt},
      {"height", M{M::SetCamera{3}}, true, std::nullopt},
      {"move to", M{M::MoveTo{4, 4, 9}}, true, std::nullopt},
      {"walkable", M{M::SetCellWalkable{3, 3, false}}, false, std::nullopt},
      {"test free", M{M::TestCell{1, 2}}, false, 1},
      {"test wall", M{M::TestCell{2, 2}}, false, 0},
      {"test outside", M{M::TestCell{8, 1}}, false, 0},
      {"check, no region", M{M::CheckRegion{}}, false, -1},
      {"pitch", M{M::SetPitch{5}}, true, std::nullopt},
      {"reset pitch", M{M::ResetPitch{}}, true, std::nullopt},
      {"same time of day", M{M::SetTimeOfDay{0}}, false, std::nullopt},
      {"unknown time of day", M{M::SetTimeOfDay{7}}, false, std::nullopt},
      {"other time of day", M{M::SetTimeOfDay{4}}, true, std::nullopt},
      {"enable", M{M::EnableView{}}, true, std::nullopt},
      {"disable", M{M::DisableView{}}, false, std::nullopt},
      {"nop", M{M::Nop{5}}, false, std::nullopt},
      {"speed", M{M::SetSpeed{2}}, false, std::nullopt},
      {"pitch percent", M{M::SetPitchPercent{50}}, true, std::nullopt},
  };
  MapFolder f;
  for (const Case& c : cases) {
    // Each case gets a freshly loaded state so no case sees another's changes.
    Map3dState s = loaded(f);
    send(s, f, M{M::SetPosition{1, 1, 0}});
    s.redraw_pending = false;
    EXPECT_EQ(send(s, f, c.command), c.answer) << c.name;
    EXPECT_EQ(s.redraw_pending, c.redraws) << c.name;
  }
}

TEST(MapCommands, ShowWithAndWithoutAMap) {
  MapFolder f;
  Map3dState s;
  s.pending_event = {true, 3};
  // Without a map, Show answers -1 and still enables rendering and drops the pending event, but
  // roaming stays off.
  EXPECT_EQ(send(s, f, M{M::Show{}}), -1);
  EXPECT_FALSE(s.active_roam);
  EXPECT_TRUE(s.render_enabled);
  EXPECT_TRUE(s.visible_over_2d);
  EXPECT_TRUE(s.redraw_pending);
  EXPECT_FALSE(s.pending_event.set);

  Map3dState with = loaded(f);
  with.pending_event = {true, 3};
  with.visible_over_2d = false;
  // With a map loaded, Show answers nothing, turns roaming on and makes the view visible over 2D
  // again.
  EXPECT_EQ(send(with, f, M{M::Show{}}), std::nullopt);
  EXPECT_TRUE(with.active_roam);
  EXPECT_TRUE(with.visible_over_2d);
  EXPECT_FALSE(with.pending_event.set);
}

TEST(MapCommands, PlacingAndMovingSnapTheCamera) {
  MapFolder f;
  Map3dState s = loaded(f);
  send(s, f, M{M::SetPosition{3, 5, 1}});
  // Facing 1 gives yaw 90; the eye is centred on cell (3, 5) at the default height of 1.5.
  EXPECT_EQ(s.camera, (Camera3d{3.5f, 1.5f, 5.5f, 90.0f, 0.0f, 55.0f, 0.12f, 90.0f}));
  // Negative coordinates and facings outside 0..3 leave those parts alone.
  send(s, f, M{M::SetPosition{-1, 4, 4}});
  EXPECT_EQ(std::tie(s.grid_x, s.grid_y, s.dir), std::tuple(3, 4, 1));
  send(s, f, M{M::SetPosition{5, -2, -1}});
  EXPECT_EQ(std::tie(s.grid_x, s.grid_y, s.dir), std::tuple(5, 4, 1));
  // Neither bounds nor walls are tested.
  send(s, f, M{M::MoveTo{6, 6, 0}});
  EXPECT_EQ(std::tie(s.grid_x, s.grid_y), std::tuple(6, 6));
  // MoveTo also ignores a negative part: y stays at 6 while x takes 40 even though that is off the
  // map, and the camera follows to 40.5.
  send(s, f, M{M::MoveTo{40, -1, 0}});
  EXPECT_EQ(std::tie(s.grid_x, s.grid_y), std::tuple(40, 6));
  EXPECT_EQ(s.camera.eye_x, 40.5f);

  // Steps by script move at once (no animation) and only onto free cells.
  send(s, f, M{M::SetPosition{1, 1, 0}});
  // Facing 0 steps +y, from (1, 1) to (1, 2), and the eye z jumps straight to 2.5.
  send(s, f, M{M::StepForward{}});
  EXPECT_EQ(std::tie(s.grid_x, s.grid_y), std::tuple(1, 2));
  EXPECT_FALSE(s.animation.active);
  EXPECT_EQ(s.camera.eye_z, 2.5f);
  send(s, f, M{M::TurnRight{}});  // facing +x: the pillar at (2, 2) ahead
  send(s, f, M{M::StepForward{}});
  EXPECT_EQ(std::tie(s.grid_x, s.grid_y), std::tuple(1, 2));
  // Facing +x, a step back targets (0, 2), which is outer wall, so the position stays.
  send(s, f, M{M::StepBack{}});  // the wall at (0, 2)
  EXPECT_EQ(std::tie(s.grid_x, s.grid_y), std::tuple(1, 2));
  // A script step into the region fires nothing.
  send(s, f, M{M::TurnLeft{}});
  send(s, f, M{M::StepForward{}});
  EXPECT_EQ(std::tie(s.grid_x, s.grid_y), std::tuple(1, 3));
  EXPECT_FALSE(s.pending_event.set);
  EXPECT_FALSE(s.last_region.set);

  // Turns wrap through west.
  send(s, f, M{M::TurnLeft{}});
  EXPECT_EQ(s.dir, 3);
  EXPECT_EQ(s.camera.yaw, -90.0f);
  send(s, f, M{M::TurnRight{}});
  EXPECT_EQ(s.dir, 0);
}

TEST(MapCommands, HeightAndPitchInThePositionRecord) {
  MapFolder f;
  Map3dState s = loaded(f);
  send(s, f, M{M::SetPosition{2, 1, 3}});
  // SetCamera takes tenths: 15 gives a height offset of 1.5, and the eye height becomes 1.5 + 1.5
  // = 3.0.
  send(s, f, M{M::SetCamera{15}});
  EXPECT_EQ(s.height_offset, 1.5f);
  EXPECT_EQ(s.camera.eye_y, 3.0f);
  // SetPitchPercent takes hundredths of a degree, so -250 gives -2.5, and the record turns it back
  // into -250.
  send(s, f, M{M::SetPitchPercent{-250}});
  EXPECT_EQ(s.pitch_deg, -2.5f);
  EXPECT_EQ(s.camera.pitch, -2.5f);
  EXPECT_EQ(s.position(), (Map3dPosition{2, 1, 3, 15, -250}));
  // SetPitch takes whole degrees, so 12 is stored in the record as 1200.
  send(s, f, M{M::SetPitch{12}});
  EXPECT_EQ(s.camera.pitch, 12.0f);
  EXPECT_EQ(s.position()->pitch_x100, 1200);
  send(s, f, M{M::ResetPitch{}});
  EXPECT_EQ(s.pitch_deg, 0.0f);
  EXPECT_EQ(s.camera.pitch, 0.0f);
}

TEST(MapCommands, CheckRegionFiresOncePerSpotAndFacing) {
  MapFolder f;
  Map3dState s = loaded(f);
  // MoveTo does not test regions, so the first check reports 3 and the second, from the same cell
  // and facing, reports -1.
  send(s, f, M{M::MoveTo{1, 3, 0}});  // no region test
  EXPECT_EQ(send(s, f, M{M::CheckRegion{}}), 3);
  EXPECT_EQ(send(s, f, M{M::CheckRegion{}}), -1);
  send(s, f, M{M::TurnRight{}});  // the facing is part of the spot
  EXPECT_EQ(send(s, f, M{M::CheckRegion{}}), 3);
  // Leaving the region makes the check answer -1 and forget the last region.
  send(s, f, M{M::MoveTo{1, 1, 0}});
  EXPECT_EQ(send(s, f, M{M::CheckRegion{}}), -1);
  EXPECT_FALSE(s.last_region.set);
  // Placing onto the region records it, so the check finds nothing new.
  send(s, f, M{M::SetPosition{1, 3, 1}});
  EXPECT_EQ(s.last_region, (LastRegion{true, 1, 3, 1, 3}));
  EXPECT_EQ(send(s, f, M{M::CheckRegion{}}), -1);
  // Without a map no region holds anyone.
  send(s, f, M{M::Clear{}});
  send(s, f, M{M::SetPosition{1, 3, 2}});
  EXPECT_EQ(send(s, f, M{M::CheckRegion{}}), -1);
}

TEST(MapCommands, WalkabilityChangesAndTheirRecord) {
  MapFolder f;
  Map3dState s;
  // Before a map: recorded, then dropped by the load.
  send(s, f, M{M::SetCellWalkable{1, 2, false}});
  EXPECT_EQ(s.cell_walkable_overrides, (std::vector<CellOverride>{{1, 2, false}}));
  EXPECT_EQ(send(s, f, M{M::TestCell{1, 2}}), 0);
  send(s, f, M{M::Load{f.sample().map_file}});
  EXPECT_TRUE(s.cell_walkable_overrides.empty());
  EXPECT_EQ(send(s, f, M{M::TestCell{1, 2}}), 1);

  send(s, f, M{M::SetCellWalkable{1, 2, false}});
  send(s, f, M{M::SetCellWalkable{2, 2, true}});  // a pillar opened
  send(s, f, M{M::SetCellWalkable{30, 1, true}});  // outside: only recorded
  // Setting a listed cell again changes its entry where it stands rather than adding a second one,
  // so the list keeps its order.
  send(s, f, M{M::SetCellWalkable{1, 2, true}});   // the same cell again: updated in place
  EXPECT_EQ(s.cell_walkable_overrides,
            (std::vector<CellOverride>{{1, 2, true}, {2, 2, true}, {30, 1, true}}));
  EXPECT_EQ(send(s, f, M{M::TestCell{2, 2}}), 1);
  EXPECT_EQ(send(s, f, M{M::TestCell{30, 1}}), 0);
  send(s, f, M{M::SetCellWalkable{1, 1, false}});
  EXPECT_EQ(send(s, f, M{M::TestCell{1, 1}}), 0);
  // Marking a cell unwalkable writes into the loaded grid: index 1 * 8 + 1 = 9 now holds 1, the
  // value the grid uses for walls.
  EXPECT_EQ(s.map->grid[1 * 8 + 1], 1);
}

TEST(MapCommands, TimeOfDaySpeedAndView) {
  MapFolder f;
  Map3dState s = loaded(f);
  // A copy of the loaded textures to compare with after switching to code 2.
  const TextureCache day = s.texture_cache;
  send(s, f, M{M::SetTimeOfDay{7}});  // unknown codes read as 0: no change
  EXPECT_EQ(s.time_of_day_code, 0);
  send(s, f, M{M::SetTimeOfDay{-3}});
  EXPECT_EQ(s.time_of_day_code, 0);
  send(s, f, M{M::SetTimeOfDay{2}});
  EXPECT_EQ(s.time_of_day_code, 2);
  EXPECT_EQ(s.texture_cache, day);  // no night variants among the files

  // Codes 0 and 2 pick 0.75 and 1.35; 1 and any other code give 1.0.
  const std::pair<std::int32_t, float> speeds[] = {{0, 0.75f}, {1, 1.0f}, {2, 1.35f}, {3, 1.0f}, {-1, 1.0f}};
  for (const auto& [code, scale] : speeds) {
    send(s, f, M{M::SetSpeed{code}});
    EXPECT_EQ(s.speed_scale, scale) << code;
  }

  s.redraw_pending = false;
  s.visible_over_2d = false;
  // DisableView leaves visible_over_2d as it was. EnableView sets both flags and asks for a
  // redraw, and a later DisableView drops that pending redraw.
  send(s, f, M{M::DisableView{}});
  EXPECT_FALSE(s.render_enabled);
  EXPECT_FALSE(s.visible_over_2d);  // stays
  send(s, f, M{M::EnableView{}});
  EXPECT_TRUE(s.render_enabled);
  EXPECT_TRUE(s.visible_over_2d);
  EXPECT_TRUE(s.redraw_pending);
  send(s, f, M{M::DisableView{}});
  EXPECT_FALSE(s.redraw_pending);

  Map3dState none;
  // With no map, enabling turns rendering on but asks for no redraw.
  send(none, f, M{M::EnableView{}});
  EXPECT_TRUE(none.render_enabled);
  EXPECT_FALSE(none.redraw_pending);  // nothing to draw
}

TEST(MapCommands, ClearKeepsThePlayer) {
  MapFolder f;
  Map3dState s = map_test::walking_state(f);
  send(s, f, M{M::SetCellWalkable{3, 3, false}});
  send(s, f, M{M::SetCamera{5}});
  send(s, f, M{M::SetPitch{-4}});
  send(s, f, M{M::SetSpeed{0}});
  send(s, f, M{M::SetTimeOfDay{3}});
  send(s, f, M{M::SetMoveMode{6}});
  s.step(1);
  s.pending_event = {true, 3};
  s.last_region = {true, 1, 2, 0, 3};
  s.visible_over_2d = false;
  send(s, f, M{M::Clear{}});

  // Clear keeps the cell reached by the step and the height, pitch, speed, time of day, move mode
  // and visibility set above. The map, overrides, pending event, last region and the roam and
  // render flags go back to their defaults.
  Map3dState expected;
  expected.grid_x = 1;
  expected.grid_y = 2;
  expected.height_offset = 0.5f;
  expected.pitch_deg = -4.0f;
  expected.speed_scale = 0.75f;
  expected.time_of_day_code = 3;
  expected.move_mode = 6;
  expected.visible_over_2d = false;
  // The camera and the animation record are left where the step had them.
  expected.camera = s.camera;
  expected.animation = s.animation;
  expected.depth_buffer = s.depth_buffer;
  // The animation record is kept but no longer active.
  EXPECT_FALSE(s.animation.active);
  EXPECT_EQ(s, expected);
}

}  // namespace
}  // namespace quorel
