// Opening a game directory the way the engine does at start-up: settings INI,
// foreign-engine refusal, screen-size probe, mounting, game settings, the
// start script with its statistics, the text-encoding guess and a fresh VM
// state. Nothing is run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "arc/probing.h"
#include "arc/settings.h"
#include "arc/vfs.h"
#include "common/result.h"
#include "demo/demo_error.h"
#include "encoding/encoding.h"
#include "script/mes.h"
#include "vm/state.h"

namespace quorel::demo {

// What a static look at the start script finds.
struct ScriptScan {
  std::vector<Bytes> text_operands;  // every text operand, raw
  std::vector<Bytes> first_page;     // the lines shown before the first click wait, raw
  std::vector<Bytes> effect_sounds;  // file names of the effect plays, raw
  std::uint64_t click_waits = 0;
};

struct OpenedGame {
  std::filesystem::path root;
  GameIniPaths ini_paths;
  std::string title;
  ScreenSize screen;
  std::string screen_source;  // "ini", "probe" or "default"
  AssetFs assets{std::filesystem::path()};
  GameSettings settings;
  std::string start_script;
  MesScript script;
  ScriptValidation validation;
  ScriptScan scan;
  std::uint64_t encoding_samples = 0;  // text operands the guess was made from
  TextEncoding encoding = TextEncoding::ShiftJis;
  VmState vm;
};

// Fails on a foreign engine's game, an unmountable directory and a start
// script that is missing or does not parse.
Result<OpenedGame, DemoError> open_game(const std::filesystem::path& root);

// Text operands taken from one decoded script: the text instructions, in
// order, until the first click wait; sound calls and click waits counted.
Result<ScriptScan, DemoError> scan_script(const MesScript& script);

}  // namespace quorel::demo
