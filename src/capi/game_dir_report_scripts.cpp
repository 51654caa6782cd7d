// The script probes of the inspection report: loose scripts in the game root
// and whether any of them loads.
#include <algorithm>
#include <system_error>

#include "arc/file_io.h"
#include "arc/probing.h"
#include "capi/game_dir_report.h"
#include "common/ascii.h"
#include "ini/ini.h"
#include "script/mes.h"

namespace quorel {
namespace fs = std::filesystem;
namespace {

// The text after the last '.', for names that have an extension at all.
std::optional<std::string_view> extension_of(std::string_view name) {
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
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
    if (!fs::is_regular_file(fs::status(path, st_ec)) || st_ec) continue;
    const std::string name = path_text(path.filename().native());
    const auto ext = extension_of(name);
    if (ext && ascii_lower(*ext) == "mes") out.push_back(path);
  }
  return out;
}

bool probe_script_files(const std::vector<fs::path>& paths) {
  for (const fs::path& path : paths) {
    const std::string name = path.has_filename() ? path_text(path.filename().native()) : "";
    const auto bytes = read_whole_file(path, kMaxProbedScriptBytes);
    if (!bytes) continue;
    const auto script = load_mes(name, *bytes);
    if (!script) continue;
    if (validate_script(*script)) return true;
  }
  return false;
}

}  // namespace quorel
