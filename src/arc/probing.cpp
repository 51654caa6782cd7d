/*
 * Probes a directory to decide whether and where a game lives, which INI files hold its title ID
 * and settings, and what screen size it uses. resolve_game_layout tries the directory itself and
 * then its sorted subdirectories with looks_like_game_dir. That check accepts a settings INI found
 * by find_settings_ini or a marker file. Relative paths from INI text are resolved
 * case-insensitively under a base and are never allowed above it. After mounting,
 * detect_screen_size reads sizes from Data entry lengths or Layer image headers.
 * detect_foreign_engine looks at script entry names and signatures.
 */
#include "arc/probing.h"

#include <algorithm>
#include <system_error>

#include "arc/file_io.h"
#include "arc/game_dir_ini.h"
#include "common/ascii.h"
#include "common/byte_reader.h"
#include "common/file_names.h"
#include "encoding/unicode.h"
#include "ini/ini.h"

namespace quorel {
namespace fs = std::filesystem;
namespace {

// A linear search for an exact byte count; an unpacked size with no matching row gives none.
std::optional<ScreenSize> size_for_bytes(std::uint32_t bytes) {
  for (const auto& row : kScreenSizeByBytes)
    if (row.bytes == bytes) return row.size;
  return std::nullopt;
}

// Width and height of an AKB/AKB+ or RMT header at the start of `b`.
std::optional<ScreenSize> large_image_header(const Bytes& b) {
  // Eight bytes cover the 4-byte signature and the two 16-bit dimensions.
  if (b.size() < 8) return std::nullopt;
  const auto starts = [&](const char* sig) { return std::equal(sig, sig + 4, b.begin()); };
  // AKB stores width and height as little-endian u16 at offsets 4 and 6. Both must reach 640x480,
  // so 800x600 is answered and 320x240 is not.
  if (starts("AKB ") || starts("AKB+")) {
    const std::uint32_t w = read_u16le(b, 4);
    const std::uint32_t h = read_u16le(b, 6);
    if (w >= 640 && h >= 480) return ScreenSize{w, h};
    return std::nullopt;
  }
  // RMT stores a rectangle as four signed 32-bit coordinates, widened to 64 bits so the
  // subtraction cannot overflow. For example, x0 = -10 and x1 = 790 give width 800. A rectangle
  // whose corners are inverted is rejected.
  if (starts("RMT ") && b.size() >= 20) {
    const std::int64_t x0 = read_i32le(b, 4), y0 = read_i32le(b, 8), x1 = read_i32le(b, 12),
                       y1 = read_i32le(b, 16);
    if (x1 < x0 || y1 < y0) return std::nullopt;
    const std::int64_t w = x1 - x0, h = y1 - y0;
    if (w >= 640 && h >= 480) {
      return ScreenSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    }
  }
  return std::nullopt;
}

// Headers of the screen-size probe: an RMT header needs 20 bytes.
constexpr std::uint64_t kImageHeaderBytes = 20;
// Only this many leading Layer entries are read, which bounds the I/O of the probe.
constexpr std::size_t kImageProbeEntries = 16;
// At most this many script prefixes are read while looking for the SCRE signature.
constexpr int kForeignReadLimit = 8;

}  // namespace

// Valid UTF-8 is returned as it is. Otherwise each unit utf8_next yields is re-encoded with
// utf8_append.
std::string path_text(std::string_view native) {
  if (is_valid_utf8(native)) return std::string(native);
  std::string out;
  out.reserve(native.size());
  std::size_t pos = 0;
  while (pos < native.size()) utf8_append(out, utf8_next(native, pos));
  return out;
}

// Matches root's components against the leading components of path. Answers the remaining
// components, which are empty when the two are equal, or none when path is not below root. For
// example, path "a/b/c" with root "a/" gives "b/c".
std::optional<fs::path> path_below(const fs::path& path, const fs::path& root) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r) {
    if (r->empty()) continue;  // the trailing separator of "dir/"
    if (p == path.end() || *p != *r) return std::nullopt;
    ++p;
  }
  fs::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest;
}

// Whitespace is trimmed before the separators are cleaned, so INI values with stray spaces still
// resolve.
std::string clean_relative_path(std::string_view path) {
  return clean_separators(trim_white_space(path));
}

std::optional<fs::path> resolve_path_case_insensitive(const fs::path& base, std::string_view rel,
                                                      const GameFiles& files) {
  const std::string cleaned = clean_relative_path(rel);
  // A NUL byte cannot be part of a file name, so such input is refused outright.
  if (cleaned.empty() || cleaned.find('\0') != std::string::npos) return std::nullopt;
  std::vector<std::string_view> parts;
  // The `<=` bound keeps the last component after the final slash. Empty parts and "." are
  // dropped, and ".." anywhere refuses the whole path so it cannot climb out of base.
  for (std::size_t start = 0; start <= cleaned.size();) {
    std::size_t slash = cleaned.find('/', start);
    if (slash == std::string::npos) slash = cleaned.size();
    const std::string_view part = std::string_view(cleaned).substr(start, slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  // The path as written is tried first, which costs one status check when the case already
  // matches.
  fs::path direct = base / cleaned;
  if (exists_follow(files, direct)) return direct;

  fs::path current = base;
  // Components are walked one by one. A component missing as written is compared lower-cased
  // against the listing of the current directory, and the first match in listing order is taken.
  for (const std::string_view part : parts) {
    fs::path next = current / part;
    if (exists_follow(files, next)) {
      current = std::move(next);
      continue;
    }
    const auto names = files.list(current);
    if (!names) return std::nullopt;
    const std::string wanted = to_lower_full(part);
    bool found = false;
    for (const std::string& name : *names) {
      if (to_lower_full(path_text(name)) == wanted) {
        current /= name;
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  // The final status check follows links, as exists_follow does.
  if (!exists_follow(files, current)) return std::nullopt;
  return current;
}

// Listings are sorted, so output order does not depend on the platform. depth counts the
// subdirectory levels still allowed. Unlistable directories and entries of kind None are skipped.
// ext must already be lower-case, because only the file's extension is lower-cased.
void collect_files_by_extension(const fs::path& dir, std::string_view ext, int depth,
                                std::vector<fs::path>& out, const GameFiles& files) {
  auto names = files.list(dir);
  if (!names) return;
  std::sort(names->begin(), names->end());
  for (const std::string& name : *names) {
    const fs::path path = dir / name;
    const FileKind kind = files.kind(path);
    if (kind == FileKind::None) continue;
    if (kind == FileKind::Directory) {
      if (depth > 0) collect_files_by_extension(path, ext, depth - 1, out, files);
      continue;
    }
    const auto file_ext = listed_name_extension(name);
    if (file_ext && ascii_lower(*file_ext) == ext) out.push_back(path);
  }
}

// Paths are sorted and only a strictly better rank replaces a pick, so among equal ranks the first
// path wins. Lower rank is better for both results.
GameIniPaths find_settings_ini(const fs::path& root, const GameFiles& files) {
  std::vector<fs::path> inis;
  collect_files_by_extension(root, "ini", 2, inis, files);
  std::sort(inis.begin(), inis.end());
  GameIniPaths result;
  int title_rank = 0;
  int settings_rank = 0;
  for (const fs::path& file : inis) {
    const std::string name = ascii_lower(file.filename().native());
    auto bytes = read_whole_file(files, file, kMaxIniBytes);
    if (!bytes) continue;
    const GameDirIni ini = GameDirIni::parse(*bytes);

    // id.ini ranks 0, and a name ending in _id.ini or a cdinfo section ranks 1. An ID file only
    // goes on to compete for settings if it also has a script or display section.
    int id_rank = -1;
    if (name == "id.ini") {
      id_rank = 0;
    } else if (name.ends_with("_id.ini") || ini.has_section("cdinfo")) {
      id_rank = 1;
    }
    if (id_rank >= 0) {
      if (!result.title_id_ini || id_rank < title_rank) {
        result.title_id_ini = file;
        title_rank = id_rank;
      }
      if (!ini.has_section("script") && !ini.has_section("display")) continue;
    }

    // For example, quorel.ini in a subdirectory (rank 0) beats game_quorel.ini in the root (rank
    // 1). A file of any other name needs a script or layer section to rank at all.
    int rank = -1;
    if (name == "quorel.ini") {
      rank = 0;
    } else if (name.ends_with("_quorel.ini")) {
      rank = 1;
    } else if (name == "varnes.ini" || name.ends_with("_varnes.ini")) {
      rank = 2;
    } else if (ini.has_section("script") || ini.has_section("layer")) {
      rank = 3;
    }
    if (rank >= 0 && (!result.settings_ini || rank < settings_rank)) {
      result.settings_ini = file;
      settings_rank = rank;
    }
  }
  return result;
}

// The Data archives are tried first: 00.bin and 01.bin, then any .BIN entry, each matched by
// unpacked size. If none matches, Layer image headers are read next. The first size found is
// returned.
DetectedScreenSize detect_screen_size(const std::vector<ArchiveMount>& archives) {
  DetectedScreenSize found;
  for (const ArchiveMount& m : archives) {
    if (m.kind != ResourceKind::Data) continue;
    for (const char* name : {"00.bin", "01.bin"}) {
      if (const ArchiveEntry* e = m.archive.find(name)) {
        if ((found.size = size_for_bytes(e->unpacked_size))) return found;
      }
    }
    for (const ArchiveEntry& e : m.archive.entries()) {
      // Lookup keys are upper-cased, so ".BIN" matches any case of the stored name.
      if (!e.lookup_key().ends_with(".BIN")) continue;
      if ((found.size = size_for_bytes(e.unpacked_size))) return found;
    }
  }
  for (const ArchiveMount& m : archives) {
    if (m.kind != ResourceKind::Layer) continue;
    const auto& entries = m.archive.entries();
    const std::size_t count = std::min(entries.size(), kImageProbeEntries);
    for (std::size_t i = 0; i < count; ++i) {
      // Twenty bytes cover both header kinds. An entry that fails to read is skipped.
      auto head = m.archive.read_prefix(entries[i], kImageHeaderBytes);
      if (!head) continue;
      const auto size = large_image_header(*head);
      if (!size) continue;
      // A size within the bound ends the probe. Larger sizes are collected in beyond_bound while
      // probing continues.
      if (screen_size_in_bound(size->width, size->height)) {
        found.size = size;
        return found;
      }
      found.beyond_bound.push_back(*size);
    }
  }
  return found;
}

// The name is compared case-insensitively, and the match must be a regular file.
bool has_systeminfo_json(const fs::path& dir, const GameFiles& files) {
  const auto names = files.list(dir);
  if (!names) return false;
  for (const std::string& name : *names) {
    if (ascii_lower(name) == "systeminfo.json" && is_file_follow(files, dir / name)) return true;
  }
  return false;
}

std::optional<std::string> detect_foreign_engine(const fs::path& dir,
                                                 const std::vector<ArchiveMount>& archives,
                                                 const GameFiles& files) {
  // Engine scripts anywhere settle it, so look for them before reading entries.
  for (const ArchiveMount& m : archives) {
    // A .MES entry in any Script archive answers none before any entry is read.
    if (m.kind != ResourceKind::Script) continue;
    for (const ArchiveEntry& e : m.archive.entries())
      if (e.lookup_key().ends_with(".MES")) return std::nullopt;
  }
  bool foreign_scripts = false;
  bool scre = false;
  int reads = 0;
  for (const ArchiveMount& m : archives) {
    if (m.kind != ResourceKind::Script) continue;
    for (const ArchiveEntry& e : m.archive.entries()) {
      // The first .SCRIPT or .PACKAGE entry sets foreign_scripts. Prefixes are read until SCRE is
      // seen or the read limit is reached.
      if (!e.lookup_key().ends_with(".SCRIPT") && !e.lookup_key().ends_with(".PACKAGE")) continue;
      foreign_scripts = true;
      if (reads < kForeignReadLimit && !scre) {
        ++reads;
        auto head = m.archive.read_prefix(e, 4);
        // The size check makes sure four bytes are compared against the four signature characters.
        if (head && head->size() == 4 && std::equal(head->begin(), head->end(), "SCRE")) {
          scre = true;
        }
      }
    }
  }
  // The refusal text is returned when the SCRE signature was seen, or when foreign script names
  // appear together with a systeminfo.json file.
  if (scre || (foreign_scripts && has_systeminfo_json(dir, files))) {
    return std::string(kForeignEngineRefusal);
  }
  return std::nullopt;
}

// A settings INI settles it. Otherwise a .arc or .mes file, or liblary.lib, directly in dir marks
// a game directory.
bool looks_like_game_dir(const fs::path& dir, const GameFiles& files) {
  if (find_settings_ini(dir, files).settings_ini) return true;
  const auto names = files.list(dir);
  if (!names) return false;
  for (const std::string& name : *names) {
    const std::string lower = ascii_lower(name);
    const bool marker =
        (lower.size() > 3 && (lower.ends_with(".arc") || lower.ends_with(".mes"))) ||
        lower == "liblary.lib";
    if (marker && is_file_follow(files, dir / name)) return true;
  }
  return false;
}

// Only the directory and its immediate subdirectories are tried, the subdirectories in sorted
// order so the answer is repeatable.
std::optional<fs::path> resolve_game_layout(const fs::path& dir, const GameFiles& files) {
  if (!is_dir_follow(files, dir)) return std::nullopt;
  if (looks_like_game_dir(dir, files)) return dir;
  const auto names = files.list(dir);
  if (!names) return std::nullopt;
  std::vector<fs::path> subdirs;
  for (const std::string& name : *names) {
    fs::path p = dir / name;
    if (is_dir_follow(files, p)) subdirs.push_back(std::move(p));
  }
  std::sort(subdirs.begin(), subdirs.end());
  for (const fs::path& sub : subdirs)
    if (looks_like_game_dir(sub, files)) return sub;
  return std::nullopt;
}

}  // namespace quorel
