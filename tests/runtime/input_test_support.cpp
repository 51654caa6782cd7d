/*
 * Builds the inputs that the runtime's input tests feed in and the readers for what comes back.
 * The command helpers each set one payload field on a fresh command. The pointer helpers set the
 * wheel delta to zero except for wheel, which has no position. The three game builders assemble a
 * start script, construct a SceneGame and call run_until_waiting before returning, so a test gets
 * a game already stopped at its first click wait or menu. region_centre and newest_line read
 * results from a frame's hit regions and from the dialogue history.
 */
#include "input_test_support.h"

#include <algorithm>

namespace quorel::testing {

using fixtures::MesAssembler;
using fixtures::SceneGame;

HostCommand command(HostCommand::Kind kind) { return HostCommand::of(kind); }

HostCommand flag_command(HostCommand::Kind kind, bool flag) {
  HostCommand c = command(kind);
  c.flag = flag;
  return c;
}

HostCommand value_command(HostCommand::Kind kind, std::int32_t value) {
  HostCommand c = command(kind);
  c.value = value;
  // Both fields are filled so a test can read either; the cast is modular, so a value of -1 reads
  // back as 4294967295 unsigned.
  c.unsigned_value = static_cast<std::uint32_t>(value);
  return c;
}

HostCommand gain_command(HostCommand::Kind kind, float gain) {
  HostCommand c = command(kind);
  c.gain = gain;
  return c;
}

PointerEvent press(float x, float y, std::uint8_t button) {
  return PointerEvent{x, y, 0.0f, PointerEvent::Kind::Press, button};
}

PointerEvent release(float x, float y, std::uint8_t button) {
  return PointerEvent{x, y, 0.0f, PointerEvent::Kind::Release, button};
}

PointerEvent move(float x, float y) { return PointerEvent{x, y, 0.0f, PointerEvent::Kind::Move, 0}; }

PointerEvent wheel(float notches) {
  return PointerEvent{0.0f, 0.0f, notches, PointerEvent::Kind::Wheel, 0};
}

std::unique_ptr<SceneGame> two_line_game(fixtures::SceneOptions options) {
  auto g = std::make_unique<SceneGame>(fixtures::scene_script([](MesAssembler& a) {
    fixtures::window_setup(a, {});
    a.msg_id(1).ascii("First");
    fixtures::click_wait(a, true);
    a.msg_id(2).ascii("Second");
    fixtures::click_wait(a, true);
  }),
                                       options);
  g->run_until_waiting();
  return g;
}

std::unique_ptr<SceneGame> choice_game() {
  auto g = std::make_unique<SceneGame>(fixtures::scene_script([](MesAssembler& a) {
    fixtures::window_setup(a, {});
    // The menu's answer is compared with 1, and jz jumps to "right" when that comparison yields
    // zero, so only choice 1 falls through to the left branch.
    fixtures::two_way_menu(a, "Left", "Right").push_int(1).op(OpKind::Eq).jz("right");
    a.msg_id(1).ascii("Went left");
    fixtures::click_wait(a, true);
    // Without this jump the left branch would run on into the right branch's line after its click
    // wait.
    a.jmp("end");
    a.label("right").msg_id(2).ascii("Went right");
    fixtures::click_wait(a, true);
    a.label("end");
  }));
  g->run_until_waiting();
  return g;
}

std::unique_ptr<SceneGame> title_game() {
  auto g = std::make_unique<SceneGame>(fixtures::scene_script([](MesAssembler& a) {
    fixtures::window_setup(a, {});
    fixtures::title_menu(a);
    a.msg_id(1).ascii("Started");
    fixtures::click_wait(a, true);
  }));
  g->run_until_waiting();
  return g;
}

std::optional<std::pair<float, float>> region_centre(const std::vector<HitRegion>& regions,
                                                     std::int32_t id) {
  // find_if returns the first region with a matching id, so a duplicate id later in the list is
  // never reached.
  const auto it = std::find_if(regions.begin(), regions.end(), [&](const HitRegion& r) {
    return static_cast<std::int32_t>(r.id) == id;
  });
  if (it == regions.end()) return std::nullopt;
  // The halves are taken in float, so odd sizes give half pixels: x 10 and width 5 give a centre x
  // of 12.5.
  return std::pair{static_cast<float>(it->x) + static_cast<float>(it->width) / 2.0f,
                   static_cast<float>(it->y) + static_cast<float>(it->height) / 2.0f};
}

std::string newest_line(const Runtime& rt) {
  // An empty history gives an empty string instead of calling back() on an empty container.
  if (rt.host->dialogue.recent_lines().empty()) return {};
  return rt.host->dialogue.recent_lines().back();
}

}  // namespace quorel::testing
