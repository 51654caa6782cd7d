/*
 * Answers the host's inspection by resolving the game's root, mounting it, probing what was
 * mounted and turning the findings into a result code and one JSON object. Early exits go through
 * failure(), which builds a short object: valid false, a broken flag and one message under
 * "missing". A run that gets past the probe fills every report key. It marks the game broken when
 * there is neither a script archive with entries nor a usable loose script. Any std::exception
 * thrown during the inspection is caught and returned as a broken result.
 */
#include "runtime/game_dir_report.h"

#include <algorithm>
#include <system_error>

#include "arc/file_io.h"
#include "arc/probing.h"
#include "common/ascii.h"
#include "encoding/encoding.h"
#include "encoding/unicode.h"
#include "ini/ini.h"
#include "runtime/opening_steps.h"
#include "vm/save.h"

namespace quorel {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Written under "engine" in both the failure object and the full report, so the host sees the same
// name whatever the outcome.
constexpr std::string_view kEngine = "quorel";
constexpr std::string_view kNoDirectory = "game_root directory does not exist";
constexpr std::string_view kNoGame = "No QUOREL .arc archives, .mes scripts, or Quorel.ini found";
constexpr std::string_view kMountFailed = "Failed to inspect QUOREL game directory";
constexpr std::string_view kNoValidArchives = "No valid QUOREL or Varne-varlen .arc archives found";
constexpr std::string_view kNoReadable = "No readable QUOREL .arc archives or .mes scripts found";
constexpr std::string_view kNoScripts =
    "No script archive (mes.arc/script.arc) or .mes scripts found";

// The short report carries one message only; `foreign`, when given, adds "unsupported_engine"
// naming the engine the probe recognised instead.
InspectResult failure(std::int32_t code, std::string_view message, bool broken = false,
                      std::optional<std::string_view> foreign = std::nullopt) {
  InspectResult r;
  r.code = code;
  r.report = json::object();
  r.report["broken"] = broken;
  r.report["engine"] = kEngine;
  r.report["missing"] = json::array({std::string(message)});
  if (foreign) r.report["unsupported_engine"] = *foreign;
  r.report["valid"] = false;
  return r;
}

// An empty value counts as absent, so an ini name set to nothing falls back to the directory name.
std::optional<std::string> non_empty(std::optional<std::string_view> v) {
  if (!v || v->empty()) return std::nullopt;
  return std::string(*v);
}

// The last normal component of a path ("a/b/" gives "b"); none for a path
// ending in ".." or one that is only a root.
std::optional<std::string> last_component(const fs::path& p) {
  // Iterating relative_path() skips any root, so "/" gives no part. A trailing separator yields an
  // empty part and "." parts are skipped, so "games/foo/./" gives "foo", while "games/.." gives
  // none.
  std::optional<std::string> last;
  for (const fs::path& part : p.relative_path()) {
    const std::string s = part.native();
    if (s.empty() || s == ".") continue;
    last = s;
  }
  if (!last || *last == "..") return std::nullopt;
  return path_text(*last);
}

// One summary for each mount, in the order afs.archives() lists them; the path stays empty for an
// archive with no source file, and relative_display_paths skips those.
std::vector<ArchiveSummary> summarize_archives(const AssetFs& afs) {
  std::vector<ArchiveSummary> out;
  for (const ArchiveMount& m : afs.archives()) {
    ArchiveSummary s;
    if (const fs::path* p = m.archive.source_path()) s.path = *p;
    s.entry_count = m.archive.entries().size();
    s.layout = m.archive.layout();
    s.kind = m.kind;
    out.push_back(std::move(s));
  }
  return out;
}

// The report's name of a profile.
std::string_view report_profile_name(EngineProfile profile) {
  // The switch covers every enumerator; the return after it only answers for a value outside them.
  switch (profile) {
    case EngineProfile::QuorelGen1:
      return "quorel_gen1";
    case EngineProfile::QuorelGen23:
      return "quorel_gen2_3";
    case EngineProfile::VarneEngineReview:
      return "varne_engine";
  }
  return "quorel_gen2_3";
}

// Counts save files in the root and in each direct subdirectory named "save" or "savedata" in any
// letter case, following links. A listing that fails counts as empty. Example: two save files in
// the root and three in "SAVE/" give 5.
std::uint64_t count_save_files(const fs::path& root, const GameFiles& files) {
  std::vector<fs::path> dirs{root};
  for (const std::string& native : files.list(root).value_or(std::vector<std::string>{})) {
    const std::string name = ascii_lower(path_text(native));
    if ((name == "save" || name == "savedata") && is_dir_follow(files, root / native)) {
      dirs.push_back(root / native);
    }
  }
  std::uint64_t count = 0;
  for (const fs::path& dir : dirs) {
    for (const std::string& native : files.list(dir).value_or(std::vector<std::string>{})) {
      if (is_file_follow(files, dir / native) && is_save_file_name(path_text(native))) ++count;
    }
  }
  return count;
}

}  // namespace

// Indent -1 gives one line of text; the replace handler substitutes invalid UTF-8 in strings
// instead of throwing, so an odd path or title cannot make the dump fail.
std::string InspectResult::json_text() const {
  return report.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Backslashes become '/' first so either separator splits; "Data\\MES.ARC " gives "mes.arc",
// trimmed after the split.
std::string lowercase_basename(std::string_view text) {
  std::string s(text);
  std::replace(s.begin(), s.end(), '\\', '/');
  const std::size_t slash = s.rfind('/');
  if (slash != std::string::npos) s.erase(0, slash + 1);
  return ascii_lower(trim_white_space(s));
}

std::vector<std::string> relative_display_paths(const std::vector<ArchiveSummary>& summaries,
                                                const fs::path& root) {
  std::vector<std::string> out;
  for (const ArchiveSummary& s : summaries) {
    if (!s.path) continue;
    // Only paths below the root are rewritten with '/'; others keep their native text. Example:
    // root "/g" and archive "/g/data/mes.arc" give "data/mes.arc".
    if (const auto rest = path_below(*s.path, root)) {
      std::string text = path_text(rest->native());
      std::replace(text.begin(), text.end(), '\\', '/');
      out.push_back(std::move(text));
    } else {
      out.push_back(path_text(s.path->native()));
    }
  }
  return out;
}

InspectResult inspect_game_dir(std::string_view game_root,
                               std::shared_ptr<const GameFiles> shared_files) {
  try {
    const GameFiles& files = *shared_files;
    const fs::path path{std::string(game_root)};
    // A root that is missing or not a directory is "not a game" rather than broken.
    if (!is_dir_follow(files, path)) return failure(kInspectNotAGame, kNoDirectory);
    const auto resolved = resolve_game_layout(path, files);
    // The resolved root may differ from the one given; every later lookup and the reported
    // data_dir use it.
    if (!resolved) return failure(kInspectNotAGame, kNoGame);
    const fs::path& root = *resolved;
    const GameIniPaths ini = find_settings_ini(root, files);
    auto mounted = mount_game_dir(root, shared_files);
    // Mount failure is reported as broken: the directory was recognised, but it could not be read.
    if (!mounted) return failure(kInspectBroken, kMountFailed, true);
    const AssetFs& afs = *mounted;

    // The title comes from cdinfo/name in the title-id ini, else from the root's last component;
    // an empty result is reset so the default title applies.
    const GameDirIni title_id = read_game_ini(ini.title_id_ini, files);
    std::optional<std::string> title = non_empty(title_id.get("cdinfo", "name"));
    if (!title) title = last_component(root);
    if (title && title->empty()) title.reset();
    const GameProbe probe = probe_mounted(root, afs);
    const std::vector<ArchiveSummary> summaries = summarize_archives(afs);
    const std::vector<std::string> warnings = afs.warnings();

    // A refusal from the probe ends the inspection as "not a game" and names the other engine in
    // the report.
    if (probe.refusal) return failure(kInspectNotAGame, *probe.refusal, false, "tirvel");

    const std::vector<fs::path> scripts = root_mes_files(root, files);
    const bool no_archive = afs.archives().empty();
    bool scripts_usable = !scripts.empty();
    json missing = json::array();
    if (no_archive && !ini.settings_ini) {
      // Without archives or settings only a loadable script makes this a game.
      if (!probe_script_files(scripts, files)) {
        return failure(kInspectNotAGame, kNoValidArchives);
      }
      scripts_usable = true;
    } else if (no_archive && scripts.empty()) {
      missing.push_back(kNoReadable);
    }
    // Mount warnings join the same "missing" array as the engine's own messages.
    for (const std::string& w : warnings) missing.push_back(w);
    const bool script_archive =
        std::any_of(summaries.begin(), summaries.end(), [](const ArchiveSummary& s) {
          return s.kind == ResourceKind::Script && s.entry_count > 0;
        });
    // Broken needs both lacks: no script archive holding at least one entry and no usable loose
    // script.
    const bool broken = !script_archive && !scripts_usable;
    if (broken) missing.push_back(kNoScripts);

    // The format is the two-table variant when the probe says so, the fixed layout when any layout
    // was probed, and "loose" otherwise.
    const bool two_table = uses_two_table(probe);
    const std::string_view arc_format = two_table               ? "Varne-varlen-BE"
                                        : !probe.layouts.empty() ? "QUOREL-fixed-272-BE"
                                                                 : "loose";
    const std::string_view profile =
        report_profile_name(choose_profile(afs, probe, two_table, kReportProfile).profile);
    const std::vector<std::string> archives = relative_display_paths(summaries, root);
    // The mount made above serves the encoding guess as well.
    const TextEncoding encoding = sample_script_strings(afs, two_table, kReportSampling);

    InspectResult r;
    // Not-a-game cases have all returned already, so only -1 or 1 remain here.
    r.code = broken ? kInspectBroken : kInspectValid;
    json& o = r.report;
    o = json::object();
    o["arc_format"] = arc_format;
    o["archive_count"] = archives.size();
    o["archives"] = archives;
    o["broken"] = broken;
    o["data_dir"] = path_text(root.native());
    o["encoding"] = text_encoding_label(encoding);
    o["engine"] = kEngine;
    o["has_library"] = probe.has_library;
    o["height"] = probe.height;
    o["missing"] = std::move(missing);
    o["profile"] = profile;
    o["save_count"] = count_save_files(root, files);
    o["save_dir"] = "save";
    o["startup_script"] = probe.start_script;
    o["title"] = title.value_or("QUOREL Game");
    o["valid"] = !broken;
    o["width"] = probe.width;
    return r;
  } catch (const std::exception&) {
    // Allocation failures and file-system exceptions stay inside: the host
    // gets a failure object, never an exception.
    return failure(kInspectBroken, kMountFailed, true);
  }
}

}  // namespace quorel
