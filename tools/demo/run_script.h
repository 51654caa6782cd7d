// Running the start script through the interpreter the way a player would:
// every click wait is answered with a click, every text event and sound the
// script asks for is noted, and the run ends when the script halts (or after
// a fixed number of clicks, for a script that never ends).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "demo/demo_error.h"
#include "demo/open_game.h"

namespace quorel::demo {

struct ScriptRunReport {
  std::uint64_t instructions = 0;
  std::uint64_t clicks = 0;
  std::vector<std::string> pages;   // the text shown before each click, decoded
  std::vector<std::string> sounds;  // file names of the plays, in order
  std::string end_state_json;       // the state the run stopped in, as a save writes it
  std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t> unhandled;
};

Result<ScriptRunReport, DemoError> run_start_script(const OpenedGame& game);

}  // namespace quorel::demo
