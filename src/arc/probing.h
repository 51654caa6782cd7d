// Probes of a game directory the engine has never seen: which directory is
// the game root, which INI holds the settings and which the title ID, where a
// path written by the game lies on a case-sensitive file system, the screen
// size the game was made for, and whether a foreign engine's game is refused.
// Probes keep no state, never write and report no errors: whatever cannot be
// read is skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arc/archive.h"
#include "platform/game_files.h"

namespace quorel {

struct GameIniPaths {
  std::optional<std::filesystem::path> settings_ini;
  std::optional<std::filesystem::path> title_id_ini;
};

struct ScreenSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ScreenSize&) const = default;
};

struct ScreenSizeByBytes {
  std::uint32_t bytes;  // width x height: a one-byte-per-pixel full-screen image
  ScreenSize size;
};

// The known frame-buffer sizes.
inline constexpr ScreenSizeByBytes kScreenSizeByBytes[8] = {
    {307200, {640, 480}},  {480000, {800, 600}},   {614400, {1024, 600}},   {786432, {1024, 768}},
    {921600, {1280, 720}}, {1228800, {1280, 960}}, {1310720, {1280, 1024}}, {2073600, {1920, 1080}},
};

inline constexpr std::string_view kForeignEngineRefusal =
    "Unsupported Tirvel / TK RECAST engine detected ('SCRE' .script/.package bytecode and "
    "systeminfo.json); this game is not an QUOREL / Varne Engine (.mes) title";

// Names read from the file system as text: invalid UTF-8 becomes U+FFFD.
std::string path_text(std::string_view native);

// Whether `path` lies below `root`, component by component; the rest of the
// path when it does (empty for the root itself).
std::optional<std::filesystem::path> path_below(const std::filesystem::path& path,
                                                const std::filesystem::path& root);

// Trimmed, backslashes to '/', "//" collapsed, leading "./" and '/' removed;
// letter case unchanged.
std::string clean_relative_path(std::string_view path);

// Every probe reads through `files`; without one, the system's file system.

// The existing path under `base` that `rel` names, matching each component
// that does not exist as written by full Unicode lowercase. Never leaves base:
// a ".." component (or a NUL byte) gives none.
std::optional<std::filesystem::path> resolve_path_case_insensitive(
    const std::filesystem::path& base, std::string_view rel,
    const GameFiles& files = SystemGameFiles{});

// Appends the files below `dir` (down to `depth` folder levels) whose
// extension equals `ext` (lower case, no dot) ignoring ASCII case.
void collect_files_by_extension(const std::filesystem::path& dir, std::string_view ext, int depth,
                                std::vector<std::filesystem::path>& out,
                                const GameFiles& files = SystemGameFiles{});

GameIniPaths find_settings_ini(const std::filesystem::path& root,
                               const GameFiles& files = SystemGameFiles{});

// The largest screen side taken from game data, at or above every real
// game's screen: about a dozen screen-sized buffers live during play, so a
// damaged header or setting must not size them by gigabytes.
inline constexpr std::uint32_t kMaxScreenSide = 4096;

// Whether a screen size read from game data may be used.
constexpr bool screen_size_in_bound(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxScreenSide && height <= kMaxScreenSide;
}

struct DetectedScreenSize {
  std::optional<ScreenSize> size;
  // Image headers that would have given the size but lie beyond the bound,
  // in the order met; they count as absent.
  std::vector<ScreenSize> beyond_bound;
  bool operator==(const DetectedScreenSize&) const = default;
};

// The size a game was made for, from its data archives' screen-size entries
// or the first large image of its image archives within the bound.
DetectedScreenSize detect_screen_size(const std::vector<ArchiveMount>& archives);

// kForeignEngineRefusal when the directory holds another engine's game.
std::optional<std::string> detect_foreign_engine(const std::filesystem::path& dir,
                                                 const std::vector<ArchiveMount>& archives,
                                                 const GameFiles& files = SystemGameFiles{});

bool has_systeminfo_json(const std::filesystem::path& dir,
                         const GameFiles& files = SystemGameFiles{});
bool looks_like_game_dir(const std::filesystem::path& dir,
                         const GameFiles& files = SystemGameFiles{});
// The directory itself when it looks like a game, else its first such
// sub-directory in path order (one level only).
std::optional<std::filesystem::path> resolve_game_layout(const std::filesystem::path& dir,
                                                        const GameFiles& files = SystemGameFiles{});

}  // namespace quorel
