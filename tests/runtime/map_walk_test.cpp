// The 3D map inside the runtime: a script loads the sample map and shows it;
// the view is drawn into layer 0, the minimap over the frame; keys, taps and
// the advance command walk the player; the tick eases the moves; entering the
// gate region hands its id and the position back to the script.
#include <gtest/gtest.h>

#include "fixtures/formats/map_scene.h"
#include "fixtures/render/pictures.h"
#include "input_test_support.h"
#include "runtime_test_support.h"

namespace quorel {
namespace {

using fixtures::map_call;
using fixtures::MesAssembler;
using testing::press;

constexpr std::uint32_t kPanelOutline = rgba(200, 215, 240, 190);

// The sample map at its start, shown; after the walk "gate" when region 3
// came back with the player on row 3, else "other".
std::unique_ptr<fixtures::SceneGame> map_game(fixtures::SceneOptions options = {}) {
  // A game whose picture archive is rmt.arc is of the first generation,
  // whose scripts drive the map.
  options.ini_extra += "[layer]\r\nfile=rmt.arc\r\n";
  const fixtures::SampleMap map = fixtures::build_sample_map();
  const Bytes script = fixtures::scene_script([&](MesAssembler& a) {
    fixtures::window_setup(a, {});
    a.push_str(map.map_file);
    map_call(a, 0);
    map_call(a, 3, {map.start_x, map.start_y, map.start_dir});
    map_call(a, 1);
    a.push_int(map.region_id).op(OpKind::Eq).jz("other");
    a.push_int(24).op(OpKind::GetSysvar).push_int(map.region_y).op(OpKind::Eq).jz("other");
    a.msg_id(1).ascii("gate");
    fixtures::click_wait(a, true);
    a.jmp("end");
    a.label("other").msg_id(2).ascii("other");
    fixtures::click_wait(a, true);
    a.label("end");
  });
  auto g = std::make_unique<fixtures::SceneGame>(script, options, [&](fixtures::TempGameDir& dir) {
    for (const fixtures::NamedFile& f : map.files) dir.write(f.name, f.bytes);
  });
  g->run_until_waiting();
  return g;
}

bool waits_on_map(const Runtime& rt) { return rt.vm.state.wait_state.is<WaitState::Wait3DMap>(); }

// Ticks at 60 Hz for `seconds`.
void play(Runtime& rt, double seconds) {
  for (double t = 0; t < seconds; t += 1.0 / 60) rt.tick(1.0 / 60);
}

bool minimap_shown(const Runtime& rt) {
  // The panel's outline, at its top left for an 8 x 8 map of 8-pixel cells.
  const std::uint32_t x = rt.frame().width - (8 * 8 + 16) - 14;
  return rt.frame().pixel(x, 14) ==
         blend_pixel(blend_pixel(rt.host->scene.layers.back_buffer().pixel(x, 14),
                                 rgba(10, 14, 24, 175), BlendMode::Normal),
                     kPanelOutline, BlendMode::Normal);
}

TEST(MapWalk, TheScriptShowsTheMapAndWaits) {
  auto g = map_game();
  Runtime& rt = *g->rt;
  ASSERT_EQ(rt.vm.state.profile, EngineProfile::QuorelGen1);
  ASSERT_TRUE(waits_on_map(rt));
  const Map3dState& map = rt.host->map3d;
  ASSERT_TRUE(map.map);
  EXPECT_TRUE(map.active_roam);
  EXPECT_FALSE(map.redraw_pending);  // drawn at once
  // The view in layer 0: what the rasteriser draws from the start cell.
  Surface expected(800, 600);
  std::vector<float> depth;
  draw_mesh(depth, expected, map.models, map.texture_cache, map.camera, 0);
  EXPECT_EQ(rt.host->scene.layers.back_buffer(), expected);
  // The position went to the script's variables (x, y, facing).
  EXPECT_EQ(rt.vm.state.get_sysvar(23), VmValue::of_int(1));
  EXPECT_EQ(rt.vm.state.get_sysvar(24), VmValue::of_int(1));
  EXPECT_EQ(rt.vm.state.get_sysvar(25), VmValue::of_int(0));
  // The frame: the view with the minimap over it.
  EXPECT_TRUE(minimap_shown(rt));
  ASSERT_TRUE(rt.apply_command(testing::command(HostCommand::Kind::ToggleHideWindow)));
  rt.refresh_frame();
  EXPECT_FALSE(minimap_shown(rt));
  EXPECT_EQ(rt.frame(), expected);
}

TEST(MapWalk, KeysWalkIntoTheGateAndTheScriptGoesOn) {
  auto g = map_game();
  Runtime& rt = *g->rt;
  const Surface start_view = rt.host->scene.layers.back_buffer();
  rt.handle_key(200, true);  // Up
  const Map3dState& map = rt.host->map3d;
  EXPECT_EQ(std::tie(map.grid_x, map.grid_y), std::tuple(1, 2));
  EXPECT_TRUE(map.animation.active);
  EXPECT_NE(rt.pending_frame_change(), FrameChange::None);

  // The tick eases the camera and redraws the view each time.
  rt.tick(0.05);
  const Surface mid_view = rt.host->scene.layers.back_buffer();
  EXPECT_NE(mid_view, start_view);
  EXPECT_GT(map.camera.eye_z, 1.5f);
  EXPECT_LT(map.camera.eye_z, 2.5f);
  play(rt, 0.3);
  EXPECT_FALSE(map.animation.active);
  EXPECT_EQ(map.camera.eye_z, 2.5f);
  EXPECT_TRUE(waits_on_map(rt));

  rt.handle_key(17, true);  // W
  play(rt, 0.5);
  EXPECT_FALSE(waits_on_map(rt));
  EXPECT_EQ(testing::newest_line(rt), "gate");
  EXPECT_EQ(rt.vm.state.get_sysvar(24), VmValue::of_int(3));
  EXPECT_FALSE(rt.host->map3d.active_roam);
}

TEST(MapWalk, TapZonesOnTheFrame) {
  // On 800 x 600: a quarter of the width each side turns, the middle steps,
  // forward above three quarters of the height and back below.
  struct Case {
    float x, y;
    std::int32_t grid_x, grid_y, dir;
  };
  const Case cases[] = {
      {199, 300, 1, 1, 3},  // turn left
      {600, 300, 1, 1, 1},  // turn right
      {400, 449, 1, 2, 0},  // forward
      {400, 450, 1, 1, 0},  // back into the wall: nothing
      {200, 10, 1, 2, 0},   // forward
  };
  for (const Case& c : cases) {
    auto g = map_game();
    Runtime& rt = *g->rt;
    rt.handle_pointer(press(c.x, c.y));
    const Map3dState& map = rt.host->map3d;
    EXPECT_EQ(std::tie(map.grid_x, map.grid_y, map.dir), std::tie(c.grid_x, c.grid_y, c.dir))
        << c.x << "," << c.y;
    EXPECT_TRUE(waits_on_map(rt));
  }
}

TEST(MapWalk, AdvanceStepsUnlessTheWindowIsHidden) {
  auto g = map_game();
  Runtime& rt = *g->rt;
  rt.host->screens.set_window_hidden(true);
  ASSERT_TRUE(rt.apply_command(testing::command(HostCommand::Kind::Advance)));
  EXPECT_FALSE(rt.host->screens.view().window_hidden);
  EXPECT_EQ(rt.host->map3d.grid_y, 1);
  // A tap with the window hidden only brings it back too.
  rt.host->screens.set_window_hidden(true);
  rt.handle_pointer(press(400, 200));
  EXPECT_EQ(rt.host->map3d.grid_y, 1);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(rt.apply_command(testing::command(HostCommand::Kind::Advance)));
    play(rt, 0.3);
  }
  EXPECT_EQ(testing::newest_line(rt), "gate");
}

TEST(MapWalk, NoWalkingWhileTheSaveScreenIsOpen) {
  auto g = map_game();
  Runtime& rt = *g->rt;
  ASSERT_TRUE(rt.apply_command(testing::command(HostCommand::Kind::Menu)));
  ASSERT_NE(rt.host->screens.view().system_screen, SystemScreen::Closed);
  rt.handle_key(200, true);
  EXPECT_EQ(rt.host->map3d.grid_y, 1);
  EXPECT_FALSE(rt.host->map3d.animation.active);
}

TEST(MapWalk, DisplaySwitchesAndTheRedrawRule) {
  auto g = map_game();
  Runtime& rt = *g->rt;
  RuntimeHost& h = *rt.host;
  const Surface view = h.scene.layers.back_buffer();
  // Hidden: a pending redraw is not drawn.
  h.map3d_display(5, 0);
  EXPECT_FALSE(h.map3d.visible_over_2d);
  h.scene.layers.back_buffer() = fixtures::solid_surface(800, 600, kOpaqueBlack);
  h.map3d_command(Map3dCommand{Map3dCommand::TurnRight{}});
  EXPECT_TRUE(h.map3d.redraw_pending);
  EXPECT_EQ(h.scene.layers.back_buffer(), fixtures::solid_surface(800, 600, kOpaqueBlack));
  // Shown again: drawn at once.
  Surface composed;
  h.compose_frame_into(composed, WaitState{});
  h.map3d_display(6, 0);
  EXPECT_FALSE(h.map3d.redraw_pending);
  EXPECT_EQ(h.frame_change(WaitState{}), FrameChange::Whole);
  EXPECT_NE(h.scene.layers.back_buffer(), view);  // facing east now
  h.map3d_command(Map3dCommand{Map3dCommand::TurnLeft{}});
  EXPECT_EQ(h.scene.layers.back_buffer(), view);
  // With the view disabled, no command draws.
  h.map3d_command(Map3dCommand{Map3dCommand::DisableView{}});
  h.scene.layers.back_buffer() = fixtures::solid_surface(800, 600, kOpaqueBlack);
  h.map3d_command(Map3dCommand{Map3dCommand::SetPitch{10}});
  EXPECT_EQ(h.scene.layers.back_buffer(), fixtures::solid_surface(800, 600, kOpaqueBlack));
  // Another display code draws what is due, when it may.
  h.map3d_command(Map3dCommand{Map3dCommand::EnableView{}});
  EXPECT_FALSE(h.map3d.redraw_pending);
  h.map3d.redraw_pending = true;
  h.map3d_display(4, 0);
  EXPECT_FALSE(h.map3d.redraw_pending);
  EXPECT_EQ(h.map3d_position(), (Map3dPosition{1, 1, 0, 0, 1000}));
}

TEST(MapWalk, TheViewDropsTheDialoguePage) {
  auto g = map_game();
  Runtime& rt = *g->rt;
  RuntimeHost& h = *rt.host;
  h.dialogue.active_page.edit() = DialoguePage{};
  h.dialogue.add_to_line("left over");
  h.map3d_command(Map3dCommand{Map3dCommand::TurnRight{}});
  EXPECT_FALSE(h.dialogue.active_page.get());
  EXPECT_TRUE(h.dialogue.current_line().empty());
}

TEST(MapWalk, RestartEmptiesTheMap) {
  auto g = map_game();
  Runtime& rt = *g->rt;
  rt.handle_key(200, true);
  ASSERT_TRUE(rt.restart());
  // The start script loads and shows the map again from its start.
  g->run_until_waiting();
  EXPECT_TRUE(waits_on_map(rt));
  EXPECT_EQ(rt.host->map3d.grid_y, 1);
  EXPECT_FALSE(rt.host->map3d.animation.active);
}

}  // namespace
}  // namespace quorel
