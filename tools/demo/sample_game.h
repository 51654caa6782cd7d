// The bundled sample game, written with the project's own fixture writers:
// a settings INI, a script archive holding the start script, a layer archive
// with an AKB background and an RMT sprite, and an effect archive with one WAV.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "demo/demo_error.h"

namespace quorel::demo {

// Writes the game into `dir` (created when missing; existing files of the
// same names are replaced) and answers the names of the files written.
Result<std::vector<std::string>, DemoError> write_sample_game(const std::filesystem::path& dir);

}  // namespace quorel::demo
