/*
 * Probes a mounted game before it starts. probe_mounted fills a GameProbe from the settings INI
 * and the archives: the start script name, the screen size (from the INI, otherwise from image
 * headers), the archive layouts, and which image kinds are present. choose_start_script,
 * uses_two_table and choose_profile then read that probe. sample_script_strings parses a few
 * scripts to guess the text encoding, which apply_encoding_option lets a user option override.
 * root_mes_files and probe_script_files check whether a directory holds a script that validates.
 */
#include "runtime/opening_steps.h"

#include <algorithm>
#include <system_error>

#include "arc/file_io.h"
#include "arc/game_dir_ini.h"
#include "arc/probing.h"
#include "common/file_names.h"
#include "common/format.h"
#include "encoding/unicode.h"
#include "ini/ini.h"
#include "formats/mov.h"
#include "script/mes.h"
#include "script/opcode.h"

namespace quorel {
namespace fs = std::filesystem;

namespace {

// Sampling stops after 12 parsed scripts or 300 collected strings, whichever comes first.
constexpr std::size_t kSampledScripts = 12;
constexpr std::size_t kSampledStrings = 300;

// A loose file counts first; otherwise only archives mounted as Script are searched by name.
bool in_script_archive(const AssetFs& assets, std::string_view name) {
  if (assets.find_loose(name)) return true;
  return std::any_of(assets.archives().begin(), assets.archives().end(), [&](const ArchiveMount& m) {
    return m.kind == ResourceKind::Script && m.archive.find(name) != nullptr;
  });
}

// The extension is compared regardless of case.
bool is_mes_name(std::string_view name) { return ascii_lower(name).ends_with(".mes"); }

std::vector<std::string> script_archive_mes_names(const AssetFs& assets) {
  std::vector<std::string> names;
  for (const std::string& n : assets.list_names(ResourceKind::Script)) {
    if (is_mes_name(n)) names.push_back(n);
  }
  return names;
}

// The first movie table that parses decides; none means "not version 0".
bool first_movie_table_is_v0(const AssetFs& assets) {
  // Data files are searched before Movie files. Files that cannot be read or parsed are skipped,
  // so a later table can still decide.
  for (ResourceKind kind : {ResourceKind::Data, ResourceKind::Movie}) {
    for (const std::string& name : assets.list_names(kind)) {
      if (!ascii_lower(name).ends_with(".mov")) continue;
      auto bytes = assets.open_logged(kind, name);
      if (!bytes) continue;
      auto table = parse_mov_any(*bytes);
      if (table) return table->version == 0;
    }
  }
  return false;
}

}  // namespace

GameDirIni read_game_ini(const std::optional<fs::path>& path, const GameFiles& files) {
  // A missing path or an unreadable file is parsed as empty input, so callers always get an INI
  // whose lookups find nothing. The read is capped at kMaxIniBytes.
  if (!path) return GameDirIni::parse({});
  const auto bytes = read_whole_file(files, *path, kMaxIniBytes);
  return GameDirIni::parse(bytes ? ByteView(*bytes) : ByteView());
}

GameProbe probe_mounted(const fs::path& root, const AssetFs& assets) {
  GameProbe probe;
  const GameDirIni ini = read_game_ini(assets.settings_ini(), assets.files());

  probe.start_script = "start.mes";
  // A non-empty [script] startup wins. Otherwise the first of the three names found is taken, and
  // "start.mes" stays when none exists.
  if (const auto named = ini.get("script", "startup"); named && !named->empty()) {
    probe.start_script = std::string(*named);
  } else {
    for (std::string_view name : {"start.mes", "startup.mes", "main.mes"}) {
      if (in_script_archive(assets, name)) {
        probe.start_script = std::string(name);
        break;
      }
    }
  }
  probe.has_library = in_script_archive(assets, "liblary.lib");

  // A size beyond the bound counts as absent: the next source decides.
  const auto beyond_bound = [&](std::string_view source, std::int64_t width, std::int64_t height) {
    probe.warnings.push_back(format("screen size {}x{} of {} is beyond {}x{}; ignored", width,
                                    height, source, kMaxScreenSide, kMaxScreenSide));
  };
  const auto w = ini.get_i32("display", "width");
  const auto h = ini.get_i32("display", "height");
  // Both values must be present and positive. A missing or zero height sends the probe to
  // image-header detection, just as an out-of-bound size does after its warning.
  const bool ini_size = w && h && *w > 0 && *h > 0;
  if (ini_size && screen_size_in_bound(*w, *h)) {
    probe.width = static_cast<std::uint32_t>(*w);
    probe.height = static_cast<std::uint32_t>(*h);
  } else {
    if (ini_size) beyond_bound("the settings INI", *w, *h);
    const DetectedScreenSize detected = detect_screen_size(assets.archives());
    for (const ScreenSize& s : detected.beyond_bound) {
      beyond_bound("an image header", s.width, s.height);
    }
    // When detection finds nothing either, width and height keep their GameProbe defaults.
    if (detected.size) {
      probe.width = detected.size->width;
      probe.height = detected.size->height;
    }
  }

  bool rmt = false;
  bool akb = false;
  for (const ArchiveMount& m : assets.archives()) {
    const ArchiveLayout layout = m.archive.layout();
    // Each layout is kept once, in the order the archives are mounted.
    if (std::find(probe.layouts.begin(), probe.layouts.end(), layout) == probe.layouts.end()) {
      probe.layouts.push_back(layout);
    }
    if (const fs::path* p = m.archive.source_path()) {
      if (ascii_lower(path_text(p->filename().native())).find("rmt.arc") != std::string::npos) {
        rmt = true;
      }
    }
    for (const ArchiveEntry& e : m.archive.entries()) {
      // The entry-key suffixes are matched case-sensitively in upper case, and keys of 3
      // characters or fewer are skipped.
      if (e.lookup_key().size() <= 3) continue;
      if (e.lookup_key().ends_with(".AKB")) akb = true;
      if (e.lookup_key().ends_with(".RMT")) rmt = true;
    }
  }
  if (!rmt) {
    // [layer] file is consulted only when no archive name or entry already showed RMT.
    if (const auto layer_file = ini.get("layer", "file")) {
      rmt = ascii_lower(*layer_file).find("rmt.arc") != std::string::npos;
    }
  }
  probe.image_kind = rmt ? (akb ? ImageKind::Both : ImageKind::RmtOnly)
                         : (akb ? ImageKind::AkbOnly : ImageKind::Neither);
  probe.refusal = detect_foreign_engine(root, assets.archives(), assets.files());
  return probe;
}

std::string choose_start_script(const AssetFs& assets, const GameProbe& probe) {
  const auto exists = [&](std::string_view name) {
    return assets.exists(ResourceKind::Script, name) || assets.exists_any(name);
  };
  // Order: the probe's name, then four fixed names, then the smallest .mes name in byte order (so
  // upper case sorts first). If none exists, the probe's name is returned anyway.
  if (!probe.start_script.empty() && exists(probe.start_script)) return probe.start_script;
  for (std::string_view name : {"START.mes", "startup.mes", "main.mes", "FLAGINI.mes"}) {
    if (exists(name)) return std::string(name);
  }
  std::vector<std::string> names = script_archive_mes_names(assets);
  if (!names.empty()) return *std::min_element(names.begin(), names.end());
  return probe.start_script;
}

// True when any mounted archive uses the VarneVarlenBe layout.
bool uses_two_table(const GameProbe& probe) {
  return std::find(probe.layouts.begin(), probe.layouts.end(), ArchiveLayout::VarneVarlenBe) !=
         probe.layouts.end();
}

// Two-table layouts win outright. Otherwise a version-0 movie table, read only when the rule
// allows, gives Gen1 with the flag set. Without one, RmtOnly images give Gen1, and every other
// image kind, Neither included, gives Gen23.
ProfileChoice choose_profile(const AssetFs& assets, const GameProbe& probe, bool two_table,
                             const ProfileRule& rule) {
  if (two_table) return {EngineProfile::VarneEngineReview, false};
  const bool gen1_movie = rule.read_movie_tables && first_movie_table_is_v0(assets);
  const bool gen23 = !gen1_movie && probe.image_kind != ImageKind::RmtOnly;
  return {gen23 ? EngineProfile::QuorelGen23 : EngineProfile::QuorelGen1, gen1_movie};
}

// Lower values sort first when sampling. Names containing stage, scene or pro (prologue.mes, for
// example) come first, and the four start names come last.
int script_name_priority(std::string_view name) {
  const std::string lower = ascii_lower(name);
  if (lower == "main.mes" || lower == "startup.mes" || lower == "flagini.mes" ||
      lower == "start.mes") {
    return 2;
  }
  if (lower.find("stage") != std::string::npos || lower.find("scene") != std::string::npos ||
      lower.find("pro") != std::string::npos) {
    return 0;
  }
  return 1;
}

TextEncoding sample_script_strings(const AssetFs& assets, bool two_table,
                                   const SamplingRule& rule) {
  // Uses script-archive names, or else .mes files listed in the game root. An unlistable root
  // gives no names and so Shift-JIS.
  std::vector<std::string> names = script_archive_mes_names(assets);
  if (names.empty()) {
    for (const std::string& native : assets.files().list(assets.game_root()).value_or(
             std::vector<std::string>{})) {
      std::string name = path_text(native);
      if (is_mes_name(name)) names.push_back(std::move(name));
    }
  }
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int pa = script_name_priority(a), pb = script_name_priority(b);
    return pa != pb ? pa < pb : a < b;
  });

  std::vector<Bytes> strings;
  std::size_t sampled = 0;
  for (const std::string& name : names) {
    // These caps are checked only between scripts. Without cap_within_script, one script can push
    // the count past 300.
    if (strings.size() >= kSampledStrings || sampled >= kSampledScripts) break;
    auto bytes = assets.open_any(ResourceKind::Script, name);
    if (!bytes) continue;
    auto script = two_table ? parse_mes_header(name, *bytes, MesLayout::TwoTable)
                            : load_mes(name, *bytes);
    // A two-table header that fails can be retried as an ordinary script, but only when the rule
    // allows it.
    if (!script && two_table && rule.fall_back_from_two_table) script = load_mes(name, *bytes);
    if (!script) continue;
    auto code = decode_all(script->bytecode, script->layout);
    if (!code) continue;
    // A script counts toward the 12 only once it has parsed and decoded.
    ++sampled;
    for (const Instr& in : *code) {
      if (rule.cap_within_script && strings.size() >= kSampledStrings) break;
      const bool text_op = in.kind == OpKind::TextJis || in.kind == OpKind::TextAscii ||
                           in.kind == OpKind::RawTextSjis;
      if (rule.text_operands_only && !text_op) continue;
      const ByteView s = in.string_operand;
      // Only strings with at least one byte of 0x80 or above are kept; pure ASCII strings are
      // skipped.
      if (std::any_of(s.begin(), s.end(), [](std::uint8_t b) { return b >= 0x80; })) {
        strings.emplace_back(s.begin(), s.end());
      }
    }
  }
  if (strings.empty()) return TextEncoding::ShiftJis;
  return detect_text_encoding(strings);
}

// The option is trimmed, lowered and has underscores turned into hyphens, so " Shift_JIS " becomes
// "shift-jis" and keeps the guess. Only "force-shift-jis" forces Shift-JIS. Any other text is
// parsed as a name from the trimmed original, and an unknown name falls back to the guess.
TextEncoding apply_encoding_option(const std::optional<std::string>& option, TextEncoding guess) {
  if (!option) return guess;
  const std::string_view trimmed = trim_white_space(*option);
  std::string key = ascii_lower(trimmed);
  std::replace(key.begin(), key.end(), '_', '-');
  if (key == "auto" || key == "automatic" || key == "sjis" || key == "cp932" || key == "shiftjis" ||
      key == "shift-jis") {
    return guess;
  }
  if (key == "force-shift-jis") return TextEncoding::ShiftJis;
  return parse_encoding_name(trimmed).value_or(guess);
}

// Returns the regular files directly in dir whose extension is mes in any case. A directory that
// cannot be listed gives an empty list.
std::vector<fs::path> root_mes_files(const fs::path& dir, const GameFiles& files) {
  std::vector<fs::path> out;
  const auto names = files.list(dir);
  if (!names) return out;
  for (const std::string& native : *names) {
    const fs::path path = dir / native;
    if (files.kind(path) != FileKind::Regular) continue;
    const std::string name = path_text(native);
    const auto ext = listed_name_extension(name);
    if (ext && ascii_lower(*ext) == "mes") out.push_back(path);
  }
  return out;
}

// Returns true at the first file that is read within kMaxProbedScriptBytes, loads and validates.
// Files that fail any of these are skipped, and an empty list gives false.
bool probe_script_files(const std::vector<fs::path>& paths, const GameFiles& files) {
  for (const fs::path& path : paths) {
    const std::string name = path.has_filename() ? path_text(path.filename().native()) : "";
    const auto bytes = read_whole_file(files, path, kMaxProbedScriptBytes);
    if (!bytes) continue;
    const auto script = load_mes(name, *bytes);
    if (!script) continue;
    if (validate_script(*script)) return true;
  }
  return false;
}

}  // namespace quorel
