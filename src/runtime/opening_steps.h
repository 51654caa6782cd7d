// The steps of opening a game directory: the probe of its mounting, the start
// script, the engine profile and the text-encoding guess.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arc/game_dir_ini.h"
#include "arc/vfs.h"
#include "encoding/encoding.h"
#include "runtime/runtime_config.h"
#include "vm/state.h"

namespace quorel {

// The settings INI at `path` (the mounting's choice), or an empty one when
// there is none or it cannot be read.
GameDirIni read_game_ini(const std::optional<std::filesystem::path>& path,
                         const GameFiles& files = SystemGameFiles{});

// What opening needs of the game, from a mounting the caller made of `root`
// (the one the game then runs on: the archive indexes are read once).
GameProbe probe_mounted(const std::filesystem::path& root, const AssetFs& assets);

// The first existing of the probe's candidate, the usual start-script names
// and the first ".mes" entry of the script archives; else the probe's name.
std::string choose_start_script(const AssetFs& assets, const GameProbe& probe);

// True when an archive of the game has the variable-length index, whose
// scripts are read in the two-table layout.
bool uses_two_table(const GameProbe& probe);

struct ProfileChoice {
  EngineProfile profile = EngineProfile::QuorelGen23;
  bool gen1_movie_v0 = false;
};
// Which facts the profile choice weighs. Opening a game also reads the movie
// tables (a version-0 table means a first-generation game); the
// game-directory report decides from the archives and images alone.
struct ProfileRule {
  bool read_movie_tables = true;
};
inline constexpr ProfileRule kOpeningProfile{true};
inline constexpr ProfileRule kReportProfile{false};
// The two-table layout gives the review profile; otherwise RMT images
// without AKB ones, or a version-0 movie table, give the first generation.
ProfileChoice choose_profile(const AssetFs& assets, const GameProbe& probe, bool two_table,
                             const ProfileRule& rule = kOpeningProfile);

// 0 for story scripts (stage, scene, pro), 2 for the start scripts, 1 else.
int script_name_priority(std::string_view name);

// Which strings of a script the encoding guess takes. Opening a game takes
// the text instructions' operands and stops at 300 strings even inside a
// script; the game-directory report takes every string operand and checks
// the count only between scripts, and reads a script that fails the
// two-table layout in the layout it fits.
struct SamplingRule {
  bool text_operands_only = true;
  bool cap_within_script = true;
  bool fall_back_from_two_table = false;
};
inline constexpr SamplingRule kOpeningSampling{true, true, false};
inline constexpr SamplingRule kReportSampling{false, false, true};

// The encoding guessed from the strings of up to 12 scripts (300 strings),
// story scripts first, start scripts last.
TextEncoding sample_script_strings(const AssetFs& assets, bool two_table,
                                   const SamplingRule& rule = kOpeningSampling);

// The configured encoding option over the guess: "auto" and the Shift_JIS
// names keep the guess, "force-shift-jis" forces Shift_JIS, another known
// name replaces it, an unknown name keeps the guess.
TextEncoding apply_encoding_option(const std::optional<std::string>& option, TextEncoding guess);

// The game-directory report's script probes.
// Loose scripts directly in `dir` (regular files whose extension is "mes",
// any case), in listing order.
std::vector<std::filesystem::path> root_mes_files(const std::filesystem::path& dir,
                                                  const GameFiles& files = SystemGameFiles{});

// Scripts larger than this are not read by the probe.
inline constexpr std::uint64_t kMaxProbedScriptBytes = 64ull << 20;

// True when one of the files loads and validates as a script.
bool probe_script_files(const std::vector<std::filesystem::path>& paths,
                        const GameFiles& files = SystemGameFiles{});

}  // namespace quorel
