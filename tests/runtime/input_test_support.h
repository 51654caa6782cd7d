// Shortcuts for the tests of commands, pointer and keys: booted synthetic
// games, commands and pointer events built in one call, and the centre of a
// click region.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "fixtures/runtime/scene_game.h"
#include "runtime/runtime.h"

namespace quorel::testing {

HostCommand command(HostCommand::Kind kind);
HostCommand flag_command(HostCommand::Kind kind, bool flag);
HostCommand value_command(HostCommand::Kind kind, std::int32_t value);
HostCommand gain_command(HostCommand::Kind kind, float gain);

PointerEvent press(float x, float y, std::uint8_t button = 0);
PointerEvent release(float x, float y, std::uint8_t button = 0);
PointerEvent move(float x, float y);
PointerEvent wheel(float notches);

// A game whose start script shows "First" then "Second", each followed by a
// click wait, run to the first wait.
std::unique_ptr<fixtures::SceneGame> two_line_game(fixtures::SceneOptions options = {});
// A game whose start script offers the choices "Left" (id 1) and "Right"
// (id 2) of menu group 1 and then shows "Went left" or "Went right", run to
// the choice.
std::unique_ptr<fixtures::SceneGame> choice_game();
// The same with the built-in title menu ("New Game", "Load") in place of the
// choices; picking New Game shows "Started".
std::unique_ptr<fixtures::SceneGame> title_game();

// The centre of the region with that id, when the last composed frame made one.
std::optional<std::pair<float, float>> region_centre(const std::vector<HitRegion>& regions,
                                                     std::int32_t id);
// The text of the newest dialogue line the runtime shows.
std::string newest_line(const Runtime& rt);

}  // namespace quorel::testing
