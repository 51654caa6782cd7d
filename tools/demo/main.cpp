// quorel_demo <outdir>: the main job's end-to-end run over what the engine
// has so far. It builds a small sample game with the fixture writers, opens
// it as the engine does at start-up, runs the start script through the
// interpreter clicking through its waits, draws the first frame, plays the
// start script's sound through the mixer and the sample ring, saves the VM
// state as a slot snapshot and writes a status JSON describing all of it.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "capi/save_description.h"
#include "demo/draw_frame.h"
#include "demo/open_game.h"
#include "demo/output_file.h"
#include "demo/play_audio.h"
#include "demo/run_script.h"
#include "demo/sample_game.h"
#include "encoding/encoding.h"
#include "vm/save_names.h"
#include "vm/snapshot/save_snapshot.h"

namespace quorel::demo {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Both files are written directly into the output folder. The same names label them in the status
// and in the closing message.
constexpr const char* kFrameFile = "frame_0000.png";
constexpr const char* kAudioFile = "audio.wav";

// The slot-0 snapshot the demo saves.
std::string snapshot_file() { return snapshot_file_name(kSystemSlot); }

// VarneEngineReview is handled after the switch, so any value outside the listed cases is also
// reported under that name.
std::string profile_name(EngineProfile p) {
  switch (p) {
    case EngineProfile::QuorelGen1:
      return "QuorelGen1";
    case EngineProfile::QuorelGen23:
      return "QuorelGen23";
    case EngineProfile::VarneEngineReview:
      break;
  }
  return "VarneEngineReview";
}

// Any layout other than TwoTable is reported as OneTable.
std::string script_layout_name(MesLayout layout) {
  return layout == MesLayout::TwoTable ? "TwoTable" : "OneTable";
}

// Paths in the status are given relative to the output folder.
std::string shown(const fs::path& p, const fs::path& base) {
  // Makes the path relative to base where possible: "/o/sample_game" with base "/o" gives
  // "sample_game". If relative fails or gives an empty path, the path is shown as given;
  // generic_string uses '/' separators.
  std::error_code ec;
  const fs::path rel = fs::relative(p, base, ec);
  return ec || rel.empty() ? p.string() : rel.generic_string();
}

// Builds the status core for the opened game: every archive mount with its source, kind, layout,
// compression and entry count, the assets found missing, the start script's validation counts, and
// its scanned text decoded with the game's encoding.
Json opened_json(const OpenedGame& g, const fs::path& out) {
  Json archives = Json::array();
  for (const ArchiveMount& m : g.assets.archives()) {
    // A mount without a source path is listed with an empty file name.
    const fs::path* src = m.archive.source_path();
    archives.push_back({{"file", src ? shown(*src, out) : std::string()},
                        {"kind", std::string(resource_kind_name(m.kind))},
                        {"layout", std::string(archive_layout_name(m.archive.layout()))},
                        {"compressed", m.archive.compressed()},
                        {"entries", m.archive.entries().size()}});
  }
  Json missing = Json::array();
  for (const MissingAsset& a : g.assets.missing_assets()) {
    missing.push_back(
        {{"path", a.path},
         {"kind", a.kind ? std::string(resource_kind_name(*a.kind)) : std::string()}});
  }
  Json lines = Json::array();
  for (const Bytes& line : g.scan.first_page) lines.push_back(decode_text(g.encoding, line));
  Json sounds = Json::array();
  for (const Bytes& s : g.scan.effect_sounds) sounds.push_back(decode_text(g.encoding, s));
  const ScriptValidation& v = g.validation;
  return {
      {"title", g.title},
      {"game_root", shown(g.root, out)},
      {"settings_ini", g.ini_paths.settings_ini ? shown(*g.ini_paths.settings_ini, out) : ""},
      {"screen",
       {{"width", g.screen.width}, {"height", g.screen.height}, {"source", g.screen_source}}},
      {"encoding", std::string(text_encoding_name(g.encoding))},
      {"encoding_samples", g.encoding_samples},
      {"profile", profile_name(g.vm.profile)},
      {"archives", archives},
      {"warnings", g.assets.warnings()},
      {"missing_assets", missing},
      {"script",
       {{"name", g.start_script},
        {"layout", script_layout_name(v.layout)},
        {"bytecode_len", v.bytecode_len},
        {"instructions", v.instruction_count},
        {"table1_entries", v.table1_count},
        {"text_operands", g.scan.text_operands.size()},
        {"syscalls", v.syscall_count},
        {"click_waits", g.scan.click_waits},
        {"effect_sounds", sounds},
        {"first_page", lines}}},
  };
}

Json frame_json(const FrameReport& f) {
  Json j = {{"file", kFrameFile},         {"width", f.width},   {"height", f.height},
            {"pictures", f.pictures},     {"fonts", f.fonts},   {"text", f.text},
            {"text_drawn", f.text_drawn}, {"glyphs", f.glyphs}, {"png_bytes", f.png_bytes}};
  // font_error is added only when no font could be loaded, so its absence means the text was laid
  // out.
  if (!f.font_error.empty()) j["font_error"] = f.font_error;
  return j;
}

Json run_json(const ScriptRunReport& r) {
  Json unhandled = Json::array();
  // Each unhandled syscall is keyed by a category and sub-command pair, and is written with how
  // often it occurred.
  for (const auto& [key, count] : r.unhandled) {
    unhandled.push_back({{"category", key.first}, {"subcmd", key.second}, {"count", count}});
  }
  // The text is parsed without exceptions, so end-state text that is not JSON gives a discarded
  // value instead of aborting the status.
  Json end = Json::parse(r.end_state_json, nullptr, false);
  return {{"instructions", r.instructions},
          {"clicks", r.clicks},
          {"pages", r.pages},
          {"sounds", r.sounds},
          {"end_state", end},
          {"unhandled_syscalls", unhandled}};
}

Json audio_json(const AudioReport& a) {
  Json sounds = Json::array();
  for (const PlayedSound& s : a.sounds) {
    sounds.push_back({{"name", s.name},
                      {"format", s.format},
                      {"sample_rate", s.sample_rate},
                      {"channels", s.channels},
                      {"frames", s.frames}});
  }
  // Channels and bits are fixed values written into the status; they are not taken from the
  // report.
  return {
      {"file", kAudioFile}, {"sample_rate", a.output_rate}, {"channels", 2},  {"bits", 16},
      {"ticks", a.ticks},   {"frames", a.frames},           {"peak", a.peak}, {"sounds", sounds}};
}

// The slot-0 snapshot of the fresh VM state, and what the save manager's
// description makes of the file written.
Result<Json, DemoError> save_snapshot(const OpenedGame& game, const fs::path& save_dir) {
  // The save folder is created first. Failure is reported with the folder path and the system's
  // message.
  std::error_code ec;
  fs::create_directories(save_dir, ec);
  if (ec)
    return Err(demo_failure("save", "cannot create " + save_dir.string() + ": " + ec.message()));
  RuntimeSaveSnapshot snapshot;
  // The snapshot takes the VM state stored in the opened game, as open_game created it.
  snapshot.state = game.vm;
  const std::string text = snapshot.to_json();
  const std::string file = snapshot_file();
  QUOREL_TRY_VOID(write_output_file(save_dir / file, as_bytes(text)));

  // The written text is read back through describe_save_file, so a snapshot the save manager
  // cannot recognise fails the demo instead of being reported as saved.
  const auto description = describe_save_file(file, as_bytes(text));
  if (!description) return Err(demo_failure("save", "the snapshot written is not a save file"));
  // The description's own JSON is parsed so it nests as an object in the status; if it cannot be
  // parsed, the save step fails.
  Json desc = Json::parse(description->to_json(), nullptr, false);
  if (desc.is_discarded()) return Err(demo_failure("save", "unreadable save-file description"));
  // The "save/" prefix matches the folder that run passes in, keeping the path relative to the
  // output folder.
  return Json{{"file", "save/" + file}, {"bytes", text.size()}, {"description", desc}};
}

// Each step needs what the earlier ones produced. The first failure is returned at once, so no
// later step runs and no status object is built.
Result<Json, DemoError> run(const fs::path& out) {
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) return Err(demo_failure("output", "cannot create " + out.string() + ": " + ec.message()));

  const fs::path game_dir = out / "sample_game";
  // The sample game writer's result is kept and reported as the sample game's file list.
  QUOREL_TRY(const auto files, write_sample_game(game_dir));
  QUOREL_TRY(const OpenedGame game, open_game(game_dir));
  QUOREL_TRY(const ScriptRunReport script_run, run_start_script(game));
  // An empty font list is allowed; it only leaves the frame without text and records why.
  const auto fonts = system_font_candidates();
  QUOREL_TRY(const FrameReport frame, draw_first_frame(game, fonts, out / kFrameFile));
  QUOREL_TRY(const AudioReport audio, play_effect_sounds(game, out / kAudioFile));
  QUOREL_TRY(Json save, save_snapshot(game, out / "save"));

  // Built last, so that misses met while drawing and playing are listed.
  Json status = opened_json(game, out);
  status["ok"] = true;
  status["sample_game"] = {{"dir", shown(game_dir, out)}, {"files", files}};
  status["run"] = run_json(script_run);
  status["frame"] = frame_json(frame);
  status["audio"] = audio_json(audio);
  status["save"] = std::move(save);
  return status;
}

}  // namespace
}  // namespace quorel::demo

// Compact, keys in byte order; text that is not UTF-8 (a path) gets U+FFFD.
std::string json_text(const quorel::demo::Json& j) {
  return j.dump(-1, ' ', false, quorel::demo::Json::error_handler_t::replace);
}

int main(int argc, char** argv) {
  using namespace quorel::demo;
  // Exit status 2 means wrong usage, 1 means any later failure, and 0 is returned only once
  // status.json has been written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorel_demo <outdir>\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::string failure;
  // Exceptions from any step are caught and handled like an error result, so every failure ends in
  // the same message and fallback status.
  try {
    auto status = run(out);
    if (status) {
      const std::string text = json_text(*status);
      // Even after a successful run, a failure to write status.json turns the run into a failure.
      auto written = write_output_file(out / "status.json", quorel::as_bytes(text));
      if (written) {
        std::printf("quorel_demo: wrote %s (frame %s, audio %s, save %s)\n",
                    (out / "status.json").c_str(), kFrameFile, kAudioFile, snapshot_file().c_str());
        return 0;
      }
      failure = written.error().message();
    } else {
      failure = status.error().message();
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The failure text goes to stderr whether or not the fallback status below can be written.
  std::fprintf(stderr, "quorel_demo: %s\n", failure.c_str());
  // Best effort: a status that says what failed, when the folder exists.
  const Json status = {{"ok", false}, {"error", failure}};
  (void)write_output_file(out / "status.json", quorel::as_bytes(json_text(status)));
  return 1;
}
