// The script probes of the inspection report: loose scripts in the game root,
// whether any of them loads, and the text-encoding guess from the scripts.
#include <algorithm>
#include <system_error>

#include "arc/file_io.h"
#include "arc/probing.h"
#include "capi/game_dir_report.h"
#include "common/ascii.h"
#include "encoding/encoding.h"
#include "ini/ini.h"
#include "script/mes.h"
#include "script/opcode.h"

namespace quorel {
namespace fs = std::filesystem;
namespace {

// At most this many scripts that parse and decode are sampled; scripts that fail do not count.
constexpr std::size_t kSampledScripts = 12;
// This cap is checked only before each script, so the last sampled script's strings are all kept
// even past 300.
constexpr std::size_t kSampledStrings = 300;

// The text after the last '.', for names that have an extension at all.
std::optional<std::string_view> extension_of(std::string_view name) {
  // For example, ".mes" and ".." have no extension, "a.b.MES" gives "MES", and "name." gives an
  // empty extension.
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool is_mes_name(std::string_view name) {
  const std::string lower = ascii_lower(name);
  // The match ignores case, so DATA.MES and data.mes both match.
  return lower.size() > 3 && lower.ends_with(".mes");
}

// Story scripts first, the start scripts last.
int script_name_priority(std::string_view name) {
  const std::string lower = ascii_lower(name);
  // These are substring tests, so any name containing "pro", such as "prologue.mes", lands in the
  // first group.
  if (lower.find("stage") != std::string::npos || lower.find("scene") != std::string::npos ||
      lower.find("pro") != std::string::npos) {
    return 0;
  }
  if (lower == "main.mes" || lower == "startup.mes" || lower == "flagini.mes" ||
      lower == "start.mes") {
    return 2;
  }
  return 1;
}

std::vector<std::string> sample_candidates(const AssetFs& afs) {
  std::vector<std::string> names;
  for (const ArchiveMount& mount : afs.archives()) {
    if (mount.kind != ResourceKind::Script) continue;
    // Names from script archives are used first; the game root is listed only when no archive
    // offered a .mes entry.
    for (const ArchiveEntry& e : mount.archive.entries()) {
      if (is_mes_name(e.display_name)) names.push_back(e.display_name);
    }
  }
  if (names.empty()) {
    std::error_code ec;
    // If the root cannot be opened, the result is simply an empty list.
    fs::directory_iterator it(afs.game_root(), ec);
    if (!ec) {
      for (const fs::directory_entry& e : it) {
        std::string name = path_text(e.path().filename().native());
        if (is_mes_name(name)) names.push_back(std::move(name));
      }
    }
  }
  // The sort is by priority group and then by name. For example, "scene2.mes" comes before
  // "a.mes", which comes before "main.mes".
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int pa = script_name_priority(a), pb = script_name_priority(b);
    return pa != pb ? pa < pb : a < b;
  });
  return names;
}

std::optional<MesScript> load_for_sampling(const std::string& name, ByteView bytes,
                                           bool two_table) {
  // With the two-table layout, the header parse is tried first, and the generic loader is the
  // fallback when it fails.
  if (two_table) {
    if (auto s = parse_mes_header(name, bytes, MesLayout::TwoTable)) return std::move(*s);
  }
  if (auto s = load_mes(name, bytes)) return std::move(*s);
  return std::nullopt;
}

}  // namespace

std::vector<fs::path> root_mes_files(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (const fs::directory_entry& e : it) {
    const fs::path path = e.path();
    std::error_code st_ec;
    // Entries whose status cannot be read, and entries that are not regular files after following
    // links, are skipped.
    if (!fs::is_regular_file(fs::status(path, st_ec)) || st_ec) continue;
    const std::string name = path_text(path.filename().native());
    const auto ext = extension_of(name);
    if (ext && ascii_lower(*ext) == "mes") out.push_back(path);
  }
  return out;
}

// Returns true at the first file that reads, loads and validates. An empty list, or one where
// every file fails, gives false.
bool probe_script_files(const std::vector<fs::path>& paths) {
  for (const fs::path& path : paths) {
    const std::string name = path.has_filename() ? path_text(path.filename().native()) : "";
    // Each read is bounded by kMaxProbedScriptBytes, and unreadable files are skipped.
    const auto bytes = read_whole_file(path, kMaxProbedScriptBytes);
    if (!bytes) continue;
    const auto script = load_mes(name, *bytes);
    if (!script) continue;
    if (validate_script(*script)) return true;
  }
  return false;
}

TextEncoding inspection_script_encoding(const AssetFs& afs, bool two_table) {
  std::vector<Bytes> strings;
  std::size_t sampled = 0;
  for (const std::string& name : sample_candidates(afs)) {
    if (sampled >= kSampledScripts || strings.size() >= kSampledStrings) break;
    const auto bytes = afs.open_any(ResourceKind::Script, name);
    if (!bytes) continue;
    const auto script = load_for_sampling(name, *bytes, two_table);
    if (!script) continue;
    const auto code = decode_all(script->bytecode, script->layout);
    if (!code) continue;
    ++sampled;
    for (const Instr& in : *code) {
      const ByteView s = in.string_operand;
      // Only string operands with at least one byte of 0x80 or above are kept; ASCII-only strings
      // are left out of the detector's input.
      if (std::any_of(s.begin(), s.end(), [](std::uint8_t b) { return b >= 0x80; })) {
        strings.emplace_back(s.begin(), s.end());
      }
    }
  }
  return detect_text_encoding(strings);
}

}  // namespace quorel
