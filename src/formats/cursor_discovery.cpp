// Finding a game's cursors on disk: the game executable's resources, then
// loose .cur and .ani files. Only reads; nothing found is not an error.
#include <algorithm>
#include <array>
#include <string_view>

#include "arc/file_io.h"
#include "common/ascii.h"
#include "encoding/unicode.h"
#include "formats/cursor.h"

namespace quorel {
namespace fs = std::filesystem;
namespace {

// Installers, updaters and tools that ship beside the game binary.
constexpr std::array<std::string_view, 8> kSkippedExePrefixes = {
    "unins", "setup", "crash", "install", "config", "dxsetup", "vcredist", "update"};

// The lower-cased name of a regular file (links followed) whose name is
// valid UTF-8; none for anything else.
std::optional<std::string> regular_file_name(const GameFiles& files, const fs::path& entry) {
  if (files.kind(entry) != FileKind::Regular) return std::nullopt;
  // Names that are not valid UTF-8 are skipped, not guessed at; ascii_lower lets "GAME.EXE" pass
  // the callers' lower-case suffix and prefix tests.
  const std::string name = entry.filename().native();
  if (!is_valid_utf8(name)) return std::nullopt;
  return ascii_lower(name);
}

// Each listed name is joined onto dir; a folder that cannot be listed gives an empty list, so the
// callers simply find no candidates.
std::vector<fs::path> list_entries(const GameFiles& files, const fs::path& dir) {
  std::vector<fs::path> entries;
  if (const auto names = files.list(dir)) {
    for (const std::string& name : *names) entries.push_back(dir / name);
  }
  return entries;
}

// Compares the raw native strings byte by byte, so "B.exe" sorts before "a.exe"; this order
// decides which executable is tried first and the order of the loose cursor sets.
void sort_by_path(std::vector<fs::path>& paths) {
  std::sort(paths.begin(), paths.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
}

// The folder's last component with trailing separators ignored.
std::optional<std::string> last_component(const fs::path& dir) {
  // Trailing slashes are dropped, keeping a lone "/", because "games/x/image/" would otherwise
  // have an empty filename; "/" itself then has none and gives no result.
  std::string s = dir.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  const fs::path trimmed(s);
  if (!trimmed.has_filename()) return std::nullopt;
  return trimmed.filename().native();
}

std::vector<fs::path> exe_search_folders(const fs::path& game_dir) {
  std::vector<fs::path> folders{game_dir};
  const auto name = last_component(game_dir);
  if (!name || *name == "." || *name == "..") return folders;
  const std::string lower = ascii_lower(*name);
  // The test ignores ASCII case, so "Image" and "QEVIMAGE" also add the parent.
  if (lower != "image" && lower != "qevimage") return folders;
  std::string s = game_dir.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  // Example: "games/foo/image/" trims to "games/foo/image", whose parent "games/foo" is searched
  // second; a bare "image" has an empty parent, so "." is used.
  fs::path parent = fs::path(s).parent_path();
  folders.push_back(parent.empty() ? fs::path(".") : parent);
  return folders;
}

}  // namespace

std::vector<fs::path> collect_exe_files(const std::vector<fs::path>& entries,
                                        const GameFiles& files) {
  std::vector<fs::path> out;
  for (const fs::path& entry : entries) {
    const auto name = regular_file_name(files, entry);
    if (!name || !name->ends_with(".exe")) continue;
    // Prefixes are matched on the lowered name: "Setup_x64.exe" and "updater.exe" are skipped,
    // while "mysetup.exe" is kept.
    if (std::any_of(kSkippedExePrefixes.begin(), kSkippedExePrefixes.end(),
                    [&](std::string_view p) { return name->starts_with(p); })) {
      continue;
    }
    // The file is opened only to learn its size; an unknown size, an empty file or one past
    // kMaxCursorSourceBytes is dropped, the same cap later used to read it.
    const auto file = files.open(entry);
    if (!file) continue;
    const auto size = (*file)->size();
    if (!size || *size == 0 || *size > kMaxCursorSourceBytes) continue;
    out.push_back(entry);
  }
  return out;
}

std::vector<fs::path> collect_cursor_files(const std::vector<fs::path>& entries,
                                           const GameFiles& files) {
  std::vector<fs::path> out;
  for (const fs::path& entry : entries) {
    const auto name = regular_file_name(files, entry);
    if (name && (name->ends_with(".cur") || name->ends_with(".ani"))) out.push_back(entry);
  }
  return out;
}

std::vector<CursorSet> discover_cursors(const fs::path& game_dir, const GameFiles& files) {
  std::vector<CursorSet> sets;
  for (const fs::path& folder : exe_search_folders(game_dir)) {
    // Each executable's result replaces sets, so only the first one in sorted order that yields
    // any set is kept; the outer break then stops the parent folder from being searched.
    std::vector<fs::path> exes = collect_exe_files(list_entries(files, folder), files);
    sort_by_path(exes);
    for (const fs::path& exe : exes) {
      const auto bytes = read_whole_file(files, exe, kMaxCursorSourceBytes);
      if (!bytes) continue;
      sets = extract_exe_cursors(*bytes);
      if (!sets.empty()) break;
    }
    if (!sets.empty()) break;
  }

  // Loose files come only from game_dir, never the parent folder, and are appended after the
  // executable's sets.
  std::vector<fs::path> cursor_files =
      collect_cursor_files(list_entries(files, game_dir), files);
  sort_by_path(cursor_files);
  for (const fs::path& file : cursor_files) {
    const auto bytes = read_whole_file(files, file, kMaxCursorSourceBytes);
    if (!bytes) continue;
    auto frames = parse_cursor_file(*bytes);
    if (!frames) continue;
    CursorSet set;
    set.frames = std::move(*frames);
    // The name keeps its original case; a name that is not valid UTF-8 leaves it empty but keeps
    // the frames.
    const std::string name = file.filename().native();
    if (is_valid_utf8(name)) set.name = name;
    sets.push_back(std::move(set));
  }
  return sets;
}

}  // namespace quorel
