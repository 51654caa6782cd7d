/*
 * Checks inspect_game_dir, which looks at a folder and returns a numeric code with a JSON report.
 * The code is 0 when nothing usable is found or the game is refused, 1 when it can run, and -1
 * when settings exist but no script can be read. Each test builds a throwaway folder with
 * TempGameDir, writing INI files, loose scripts and archives from the fixture writers. It then
 * compares either the whole compact JSON text or single report fields: validity, missing-item
 * messages, archive format and profile, screen size, start script, title, encoding and save count.
 * The last tests call the helpers behind the report directly: lowering base names, making archive
 * paths relative, and finding and probing root scripts.
 */
#include "runtime/game_dir_report.h"

#include <gtest/gtest.h>

#include "arc/probing.h"
#include "fixtures/arc/arc_writer.h"
#include "fixtures/arc/game_dir.h"
#include "fixtures/script/mes_assembler.h"
#include "runtime/opening_steps.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using fixtures::MesAssembler;
using fixtures::plain_entry;
using fixtures::TempGameDir;
using nlohmann::json;

using fixtures::kFixed;
using fixtures::kVarlen;

// A script that loads and validates, with the given text operands.
Bytes valid_script(std::initializer_list<std::string_view> texts = {},
                   MesLayout layout = MesLayout::OneTable) {
  // Each operand becomes its own text instruction and the closing Ret ends the program; the
  // encoding test relies on these texts being present for detection.
  MesAssembler a(layout);
  for (std::string_view t : texts) a.text(t);
  a.op(OpKind::Ret);
  return a.build();
}

InspectResult inspect(const fs::path& p) { return inspect_game_dir(p.string()); }

// Builds the exact report of a refusal with only the broken, engine, missing and valid keys;
// nlohmann's object keeps keys sorted, so the dump matches the report's compact, byte-ordered
// text.
std::string failure_json(std::string_view message) {
  return json{{"broken", false},
              {"engine", "quorel"},
              {"missing", json::array({message})},
              {"valid", false}}
      .dump();
}

TEST(InspectGameDir, NotADirectory) {
  TempGameDir dir;
  const fs::path file = dir.write_text("file.txt", "x");
  // A missing path, a regular file and an empty path are all refused the same way, with code 0
  // rather than the -1 of a broken game.
  for (const fs::path& p : {dir.path("nope"), file, fs::path("")}) {
    const InspectResult r = inspect(p);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.json_text(), failure_json("game_root directory does not exist")) << p;
  }
}

TEST(InspectGameDir, NoGameInside) {
  TempGameDir dir;
  dir.write_text("readme.txt", "hello");
  dir.mkdir("sub/deeper");
  dir.write("sub/deeper/start.mes", valid_script());  // two levels down: not found
  // A game one folder down is found, as the title test shows; a script two folders down lies
  // beyond the search, so the whole folder counts as holding no game.
  const InspectResult r = inspect(dir.root());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.json_text(),
            failure_json("No QUOREL .arc archives, .mes scripts, or Quorel.ini found"));
}

TEST(InspectGameDir, LooseScriptsWithoutSettingsMustLoad) {
  TempGameDir dir;
  // Three bytes that are not a script: a loose .mes must load, so on its own it is refused with
  // code 0 even though it was found.
  dir.write("start.mes", Bytes{1, 2, 3});
  const InspectResult refused = inspect(dir.root());
  EXPECT_EQ(refused.code, 0);
  EXPECT_EQ(refused.json_text(),
            failure_json("No valid QUOREL or Varne-varlen .arc archives found"));

  // The upper-case extension still counts as a loose script; once one loads the game is valid, and
  // startup_script stays start.mes, the default, not the name of the file that loaded.
  dir.write("scene01.MES", valid_script());
  const InspectResult r = inspect(dir.root());
  EXPECT_EQ(r.code, 1);
  // With no settings file every other field takes its default: 800 by 600, shift-jis, profile
  // quorel_gen2_3, save folder "save", and the folder name as title.
  const json want = {
      {"arc_format", "loose"},
      {"archive_count", 0},
      {"archives", json::array()},
      {"broken", false},
      {"data_dir", dir.root().string()},
      {"encoding", "shift-jis"},
      {"engine", "quorel"},
      {"has_library", false},
      {"height", 600},
      {"missing", json::array()},
      {"profile", "quorel_gen2_3"},
      {"save_count", 0},
      {"save_dir", "save"},
      {"startup_script", "start.mes"},
      {"title", dir.root().filename().string()},
      {"valid", true},
      {"width", 800},
  };
  EXPECT_EQ(r.json_text(), want.dump());
  // Compact, keys in byte order.
  EXPECT_EQ(r.json_text().rfind("{\"arc_format\":\"loose\",\"archive_count\":0,", 0), 0u);
  // Inspecting the unchanged folder a second time gives byte-identical text.
  EXPECT_EQ(inspect(dir.root()).json_text(), r.json_text());
}

TEST(InspectGameDir, ForeignEngineIsRefused) {
  TempGameDir dir;
  // The entries carry another engine's signature; the report names that engine under
  // unsupported_engine and refuses it with code 0, not as broken.
  dir.write_arc("script.arc", kFixed,
                {plain_entry("main.script", fixtures::bytes_of("SCRE\x01\x02")),
                 plain_entry("sys.package", fixtures::bytes_of("SCRE"))});
  const InspectResult r = inspect(dir.root());
  EXPECT_EQ(r.code, 0);
  const json want = {{"broken", false},
                     {"engine", "quorel"},
                     {"missing", json::array({std::string(kForeignEngineRefusal)})},
                     {"unsupported_engine", "tirvel"},
                     {"valid", false}};
  EXPECT_EQ(r.json_text(), want.dump());
}

TEST(InspectGameDir, SettingsWithoutScriptsIsBroken) {
  TempGameDir dir;
  dir.write_text("Quorel.ini", "[script]\nfile=mes.arc\n[display]\nwidth=1024\nheight=0\n");
  dir.write("mes.arc", Bytes{1, 2, 3});
  const InspectResult r = inspect(dir.root());
  // Code -1: the settings name a script archive that fails to mount (three bytes is too small) and
  // nothing else supplies scripts. The missing list carries the general refusal, then the mount
  // error, then the script-archive message.
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.report["broken"], true);
  EXPECT_EQ(r.report["valid"], false);
  EXPECT_EQ(
      r.report["missing"],
      json::array({"No readable QUOREL .arc archives or .mes scripts found",
                   "failed to mount <game>/mes.arc (Script): invalid archive format: archive too "
                   "small (3 bytes)",
                   "No script archive (mes.arc/script.arc) or .mes scripts found"}));
  EXPECT_EQ(r.report["width"], 800);  // height 0: the INI size does not count
  EXPECT_EQ(r.report["height"], 600);

  // A loose script beside the settings is enough, unread.
  dir.write("x.mes", Bytes{9});
  // One loose single-byte x.mes removes both script messages and makes the game valid; only the
  // mount failure stays listed.
  const InspectResult with_script = inspect(dir.root());
  EXPECT_EQ(with_script.code, 1);
  EXPECT_EQ(
      with_script.report["missing"],
      json::array({"failed to mount <game>/mes.arc (Script): invalid archive format: archive too "
                   "small (3 bytes)"}));
}

TEST(InspectGameDir, ScriptArchivesDecideValidity) {
  struct Row {
    const char* what;
    std::vector<fixtures::ArcFixtureEntry> entries;
    bool loose_script;
    std::int32_t code;
  };
  // An archive that mounts but holds no entries is broken (-1) unless a loose .mes sits beside it;
  // the format and archive list are reported from the archive either way.
  const Row rows[] = {
      {"script archive with entries", {plain_entry("start.mes", valid_script())}, false, 1},
      {"empty script archive", {}, false, -1},
      {"empty script archive and any loose .mes", {}, true, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TempGameDir dir;
    dir.write_arc("mes.arc", kFixed, r.entries);
    if (r.loose_script) dir.write("x.mes", Bytes{0xFF});
    const InspectResult result = inspect(dir.root());
    EXPECT_EQ(result.code, r.code);
    EXPECT_EQ(result.report["valid"], r.code == 1);
    EXPECT_EQ(result.report["arc_format"], "QUOREL-fixed-272-BE");
    EXPECT_EQ(result.report["archives"], json::array({"mes.arc"}));
  }
}

TEST(InspectGameDir, FactsFromSettingsAndArchives) {
  TempGameDir dir;
  // [data] names the same mes.arc as [script], and startup replaces the default start.mes.
  dir.write_text("Quorel.ini",
                 "[script]\nfile=mes.arc\nstartup=opening.mes\n[data]\nfile=mes.arc\n"
                 "[display]\nwidth=1280\nheight=720\n");
  // The title comes from the [cdinfo] name of game_id.ini.
  dir.write_text("game_id.ini", "[cdinfo]\nname=Sample Title\n");
  dir.write_arc(
      "mes.arc", kFixed,
      {plain_entry("opening.mes", valid_script()), plain_entry("liblary.lib", valid_script())});
  const InspectResult r = inspect(dir.root());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.report["title"], "Sample Title");
  EXPECT_EQ(r.report["startup_script"], "opening.mes");
  // has_library is set by the liblary.lib entry found inside the archive.
  EXPECT_EQ(r.report["has_library"], true);
  EXPECT_EQ(r.report["width"], 1280);
  EXPECT_EQ(r.report["height"], 720);
  // One file named by two sections is mounted, and listed, twice.
  EXPECT_EQ(r.report["archives"], json::array({"mes.arc", "mes.arc"}));
  EXPECT_EQ(r.report["archive_count"], 2);
  EXPECT_EQ(r.report["missing"], json::array());
}

TEST(InspectGameDir, ScreenSizeBeyondTheBoundIsAbsent) {
  struct Row {
    const char* display;
    int width, height;
  };
  // 8192 by 8192 is rejected and both sides fall back to 800 by 600, while 4096 by 480 is kept as
  // given.
  const Row rows[] = {
      {"width=8192\nheight=8192\n", 800, 600},
      {"width=4096\nheight=480\n", 4096, 480},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.display);
    TempGameDir dir;
    dir.write_text("Quorel.ini", std::string("[script]\nfile=mes.arc\n[display]\n") + row.display);
    dir.write_arc("mes.arc", kFixed, {plain_entry("start.mes", valid_script())});
    const InspectResult r = inspect(dir.root());
    EXPECT_EQ(r.report["width"], row.width);
    EXPECT_EQ(r.report["height"], row.height);
  }
}

TEST(InspectGameDir, StartScriptFallbacks) {
  struct Row {
    const char* what;
    std::vector<std::string> archived, loose;
    std::string want;
  };
  // The rows give the order: a loose start.mes beats archived names, startup.mes beats main.mes,
  // main.mes beats other scripts, and with none of them the report still names start.mes.
  const Row rows[] = {
      {"archived main.mes", {"main.mes", "a.mes"}, {}, "main.mes"},
      {"startup before main", {"main.mes", "startup.mes"}, {}, "startup.mes"},
      {"loose start.mes first", {"main.mes"}, {"start.mes"}, "start.mes"},
      {"none of them", {"a.mes"}, {}, "start.mes"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TempGameDir dir;
    std::vector<fixtures::ArcFixtureEntry> entries;
    for (const auto& n : r.archived) entries.push_back(plain_entry(n, valid_script()));
    dir.write_arc("mes.arc", kFixed, entries);
    for (const auto& n : r.loose) dir.write(n, valid_script());
    EXPECT_EQ(inspect(dir.root()).report["startup_script"], r.want);
  }
}

TEST(InspectGameDir, TitleFallsBackToTheFolderName) {
  TempGameDir dir;
  // The id.ini has an empty name, so the title falls back to the folder that holds the game.
  dir.write_text("MyGame/id.ini", "[cdinfo]\nname=\n");
  dir.write_arc("MyGame/mes.arc", kFixed, {plain_entry("start.mes", valid_script())});
  const InspectResult r = inspect(dir.root());  // the game sits one level down
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.report["title"], "MyGame");
  // data_dir points at the subfolder, and archive paths are listed relative to it.
  EXPECT_EQ(r.report["data_dir"], dir.path("MyGame").string());
  EXPECT_EQ(r.report["archives"], json::array({"mes.arc"}));

  // A root spelled with a trailing ".." has no name of its own.
  dir.mkdir("MyGame/sub");
  // The path passes through MyGame but ends in "..", so its filename part gives no title and the
  // fixed "QUOREL Game" is used.
  const InspectResult through_dotdot = inspect(dir.path("MyGame/sub/.."));
  EXPECT_EQ(through_dotdot.code, 1);
  EXPECT_EQ(through_dotdot.report["title"], "QUOREL Game");
}

TEST(InspectGameDir, ArchiveLayoutAndProfile) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, ArchiveLayout>> archives;
    std::vector<std::string> layer_entries;
    std::string ini;
    std::string arc_format, profile;
  };
  // Rows show that any varlen archive makes the format Varne-varlen-BE and the profile
  // varne_engine. An RMT sign gives quorel_gen1: an archive name, a .rmt entry in any case or
  // folder, or the [layer] file in the settings. An .AKB entry beside the sign gives
  // quorel_gen2_3, and so does having no sign.
  const Row rows[] = {
      {"varlen among fixed",
       {{"mes.arc", kFixed}, {"cg.arc", kVarlen}},
       {"BG.RMT"},
       "",
       "Varne-varlen-BE",
       "varne_engine"},
      {"RMT archive name",
       {{"mes.arc", kFixed}, {"RMT.ARC", kFixed}},
       {"a.bin"},
       "",
       "QUOREL-fixed-272-BE",
       "quorel_gen1"},
      {"RMT entry",
       {{"mes.arc", kFixed}, {"cg.arc", kFixed}},
       {"bg/sky.rmt"},
       "",
       "QUOREL-fixed-272-BE",
       "quorel_gen1"},
      {"RMT and AKB",
       {{"mes.arc", kFixed}, {"RMT.ARC", kFixed}},
       {"BG.AKB"},
       "",
       "QUOREL-fixed-272-BE",
       "quorel_gen2_3"},
      {"RMT sign from the settings",
       {{"mes.arc", kFixed}},
       {},
       "[layer]\nfile=Data\\RMT.arc\n",
       "QUOREL-fixed-272-BE",
       "quorel_gen1"},
      {"no sign",
       {{"mes.arc", kFixed}, {"cg.arc", kFixed}},
       {"a.png"},
       "",
       "QUOREL-fixed-272-BE",
       "quorel_gen2_3"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TempGameDir dir;
    for (const auto& [name, layout] : r.archives) {
      std::vector<fixtures::ArcFixtureEntry> entries;
      // Only mes.arc holds the start script; every other archive gets the row's layer entries, and
      // is written even when that list is empty.
      if (name == "mes.arc") {
        entries.push_back(plain_entry("start.mes", valid_script()));
      } else {
        for (const auto& e : r.layer_entries)
          entries.push_back(plain_entry(e, fixtures::bytes_of("x")));
      }
      dir.write_arc(name, layout, entries);
    }
    // Rows without INI text get no settings file, so the archives are found by their names alone.
    if (!r.ini.empty()) dir.write_text("Quorel.ini", "[script]\nfile=mes.arc\n" + r.ini);
    const InspectResult result = inspect(dir.root());
    EXPECT_EQ(result.report["arc_format"], r.arc_format);
    EXPECT_EQ(result.report["profile"], r.profile);
    EXPECT_EQ(result.code, 1);
  }
}

TEST(InspectGameDir, ScreenSizeFromTheDataArchive) {
  TempGameDir dir;
  dir.write_text("Quorel.ini", "[script]\nfile=mes.arc\n[display]\nwidth=1024\nheight=0\n");
  dir.write_arc("mes.arc", kFixed, {plain_entry("start.mes", valid_script())});
  dir.write_arc("data.arc", kFixed, {fixtures::packed_entry("00.bin", Bytes(786432, 0))});
  // The INI height 0 discards the settings size, yet the report gives 1024 by 768 instead of the
  // 800 by 600 default, taken from the packed entry in data.arc.
  const InspectResult r = inspect(dir.root());
  EXPECT_EQ(r.report["width"], 1024);
  EXPECT_EQ(r.report["height"], 768);
}

TEST(InspectGameDir, SaveFilesAreCounted) {
  TempGameDir dir;
  // A loadable loose script makes the folder a game, so only the save count is under test here.
  dir.write("start.mes", valid_script());
  dir.write("onemes.dat", Bytes{1});
  dir.write("SAVE/flag001.dat", Bytes{1});
  dir.write("savedata/thm2", Bytes{1});
  dir.write("saves/FLAG003", Bytes{1});   // not a save folder name
  dir.write("snapshot_.json", Bytes{1});  // no digits
  dir.write("thm.dat", Bytes{1});
  dir.write("SAVE/readme.txt", Bytes{1});
  dir.mkdir("flag1");
  dir.mkdir("SAVE/flag2");
  EXPECT_EQ(inspect(dir.root()).report["save_count"], 3);
}

TEST(InspectGameDir, EncodingFromTheScripts) {
  struct Row {
    const char* what;
    ArchiveLayout layout;
    MesLayout mes_layout;
    std::string text;
    std::string want;
  };
  const std::string sjis = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81\x41\x90\xa2\x8a\x45";
  const std::string utf8 =
      "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe4\xb8\x96";
  const Row rows[] = {
      {"Shift_JIS", kFixed, MesLayout::OneTable, sjis, "shift-jis"},
      {"UTF-8", kFixed, MesLayout::OneTable, utf8, "utf-8"},
      {"UTF-8 in two-table scripts", kVarlen, MesLayout::TwoTable, utf8, "utf-8"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TempGameDir dir;
    std::vector<fixtures::ArcFixtureEntry> entries;
    for (int i = 0; i < 3; ++i) {
      // Three scripts with two identical texts each give the detector several samples; the last
      // row also switches to the varlen archive and the two-table script layout.
      entries.push_back(plain_entry("scene" + std::to_string(i) + ".mes",
                                    valid_script({r.text, r.text}, r.mes_layout)));
    }
    dir.write_arc("mes.arc", r.layout, entries);
    EXPECT_EQ(inspect(dir.root()).report["encoding"], r.want);
  }
}

TEST(InspectHelpers, LowercaseBasename) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"C:\\Games\\FLAG001.DAT", "flag001.dat"},
      {"save/Thm2 ", "thm2"},
      {"dir/", ""},
      {"PLAIN", "plain"},
      {"a/\u3000Ab\u3000", "ab"},
      {"x\\Ü.DAT", "Ü.dat"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(lowercase_basename(in), want) << in;
}

TEST(InspectHelpers, RelativeDisplayPaths) {
  const fs::path root = "/games/one";
  std::vector<ArchiveSummary> s(4);
  s[0].path = "/games/one/mes.arc";
  s[1].path = "/games/one/Data/cg.arc";
  s[2].path = "/elsewhere/voice.arc";
  s[3].path = std::nullopt;
  // The summary with no path is skipped, so four summaries give three names; a path outside the
  // root keeps its full form, and a trailing slash on the root changes nothing.
  EXPECT_EQ(relative_display_paths(s, root),
            (std::vector<std::string>{"mes.arc", "Data/cg.arc", "/elsewhere/voice.arc"}));
  EXPECT_EQ(relative_display_paths(s, "/games/one/"),
            (std::vector<std::string>{"mes.arc", "Data/cg.arc", "/elsewhere/voice.arc"}));
  // Component-wise: "/games/on" is not a prefix of "/games/one/...".
  EXPECT_EQ(relative_display_paths({s[0]}, "/games/on"),
            (std::vector<std::string>{"/games/one/mes.arc"}));
}

TEST(InspectHelpers, RootMesFilesAndProbe) {
  TempGameDir dir;
  dir.write("a.mes", Bytes{1, 2});
  dir.write("B.MeS", valid_script());
  dir.write(".mes", valid_script());
  dir.write("c.mes.bak", valid_script());
  dir.mkdir("d.mes");
  dir.write("sub/e.mes", valid_script());
  // Only regular files directly in the root with a .mes extension in any case are returned: ".mes"
  // has no extension of its own, c.mes.bak ends in .bak, d.mes is a folder and e.mes sits in a
  // subfolder.
  auto files = root_mes_files(dir.root());
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.MeS", "a.mes"}));
  // The probe passes when at least one file loads: a.mes is unreadable but B.MeS loads, while one
  // unreadable plus one missing file, or an empty list, fails.
  EXPECT_TRUE(probe_script_files(files));
  EXPECT_FALSE(probe_script_files({dir.path("a.mes"), dir.path("missing.mes")}));
  EXPECT_FALSE(probe_script_files({}));
}

}  // namespace
}  // namespace quorel
