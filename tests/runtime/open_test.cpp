/*
 * Checks what Runtime::open settles from a game folder before boot: the screen size from the INI,
 * an image header or a frame-buffer entry, the start script, the engine profile, the text
 * encoding, shared save files, area tables and the mixer's starting gains. Most tests build a
 * folder with TestGame, write loose files or archives into it, then open and read the results back
 * from the runtime. A few call the opening steps (mount_game_dir, probe_mounted, choose_profile,
 * sample_script_strings) directly, to compare the opening rule with the report's rule on the same
 * mount. Case tables drive the tests that vary one input.
 */
#include <gtest/gtest.h>

#include "arc/probing.h"
#include "fixtures/arc/arc_writer.h"
#include "fixtures/formats/area_writer.h"
#include "fixtures/formats/engine_images.h"
#include "fixtures/formats/movie_tables.h"
#include "runtime/opening_steps.h"
#include "runtime_test_support.h"
#include "vm/save.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using fixtures::MesAssembler;
using fixtures::plain_entry;
using testing::script_bytes;
using testing::TestGame;

using fixtures::kFixed;
using fixtures::kVarlen;

// A single text op in the chosen layout; script_bytes appends the Exit, so the script is one line
// of text and then the end.
Bytes text_script(std::string_view text, MesLayout layout = MesLayout::OneTable) {
  return script_bytes([&](MesAssembler& a) { a.text(text); }, layout);
}

// With no INI, no archives and no scripts, every setting falls back: 800x600, start.mes, the
// QuorelGen23 profile, and Shift_JIS for both the VM and the dialogue look.
TEST(Open, AnEmptyGameFolderOpensWithEveryDefault) {
  TestGame g;
  auto rt = g.open();
  EXPECT_EQ(rt->screen_width(), 800u);
  EXPECT_EQ(rt->screen_height(), 600u);
  EXPECT_EQ(rt->start_script(), "start.mes");
  EXPECT_EQ(rt->vm.state.profile, EngineProfile::QuorelGen23);
  EXPECT_EQ(rt->vm.state.text_encoding, TextEncoding::ShiftJis);
  EXPECT_EQ(rt->host->dialogue.look().text_encoding, TextEncoding::ShiftJis);
  EXPECT_EQ(rt->vm.state.screen_width, 800);
  EXPECT_FALSE(rt->run_state().booted());
  EXPECT_EQ(rt->probe().image_kind, ImageKind::Neither);
  EXPECT_FALSE(rt->probe().refusal);
  // The first frame: transparent black, generation 0.
  EXPECT_EQ(rt->frame(), Surface(800, 600));
  // Opening draws nothing, so the generation stays 0 and the checksum is the one taken over the
  // untouched 800x600 surface's pixels.
  EXPECT_EQ(rt->frame_generation(), 0u);
  EXPECT_EQ(rt->frame_checksum(), fnv1a64_words(ByteView(rt->frame().pixels.data(), rt->frame().pixels.size())));
  EXPECT_EQ(rt->host->scene.layers.layer_count(), 32u);
  EXPECT_EQ(rt->host->audio.output_sample_rate, 44100u);
  // 44100 Hz × 2 channels = 88200 samples, and the next power of two up is 131072.
  EXPECT_EQ(rt->audio_ring()->capacity(), 131072u);  // one second of stereo, rounded up
  // The pointer begins at the screen's centre: half of 800 by half of 600.
  EXPECT_EQ(std::make_pair(rt->host->pointer.pointer_x, rt->host->pointer.pointer_y),
            std::make_pair(400, 300));
  EXPECT_TRUE(rt->host->stats.warnings.empty());  // opening logs nothing
}

// A game_root that does not exist is kept as the assets' only base directory instead of failing
// the open; the start script then falls back to START.mes and the size to 800x600.
TEST(Open, AFolderThatCannotBeMountedStillOpens) {
  TestGame g;
  RuntimeConfig c = g.config();
  c.game_root = (g.game.root() / "missing").string();
  auto rt = g.open(c);
  EXPECT_EQ(rt->start_script(), "START.mes");
  EXPECT_EQ(rt->screen_width(), 800u);
  EXPECT_EQ(rt->host->files.assets.base_dirs(), std::vector<fs::path>{g.game.root() / "missing"});
}

// A zero or negative side makes the INI's whole size ignored, not just that side: width 1024 with
// height 0 still gives 800x600.
TEST(Open, ScreenSizeFromTheIniOnlyWhenBothArePositive) {
  struct Case {
    std::string ini;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {"[display]\nwidth=1024\nheight=768\n", 1024, 768},
      {"[display]\nwidth=1024\nheight=0\n", 800, 600},
      {"[display]\nwidth=-5\nheight=600\n", 800, 600},
  };
  for (const Case& c : cases) {
    TestGame g;
    g.game.write_text("quorel.ini", c.ini);
    auto rt = g.open();
    EXPECT_EQ(std::make_pair(rt->screen_width(), rt->screen_height()),
              std::make_pair(c.width, c.height))
        << c.ini;
  }
}

// An RMT picture header placed at (0, 0); the payload is never read.
Bytes rmt_header(std::int32_t x1, std::int32_t y1) {
  return fixtures::write_rmt({0, 0, x1, y1, {}, std::nullopt});
}

// The bound is 4096 per side and inclusive: 4096x480 passes while 640x4097 is refused. A refused
// size logs one warning naming its source, and the next source is tried, so the last case warns
// about the INI yet ends at the header's 1024x768.
TEST(Open, ScreenSizeBeyondTheBoundFallsBackWithAWarning) {
  struct Case {
    const char* what;
    std::string ini;
    std::optional<Bytes> layer_header;  // the first picture of layer.arc
    std::uint32_t width, height;
    std::vector<std::string> warnings;
  };
  const std::string ini_warning =
      "screen size 8192x8192 of the settings INI is beyond 4096x4096; ignored";
  // 480 | (1 << 20) = 480 + 1048576 = 1049056, the height quoted in that case's warning.
  const Case cases[] = {
      {"ini", "[display]\nwidth=8192\nheight=8192\n", std::nullopt, 800, 600, {ini_warning}},
      {"ini, one side", "[display]\nwidth=640\nheight=4097\n", std::nullopt, 800, 600,
       {"screen size 640x4097 of the settings INI is beyond 4096x4096; ignored"}},
      {"ini just inside", "[display]\nwidth=4096\nheight=480\n", std::nullopt, 4096, 480, {}},
      // One flipped bit in the background's bottom edge.
      {"picture header", "", rmt_header(640, 480 | (1 << 20)), 800, 600,
       {"screen size 640x1049056 of an image header is beyond 4096x4096; ignored"}},
      {"picture header just inside", "", rmt_header(4096, 480), 4096, 480, {}},
      {"ini beyond, then the picture header", "[display]\nwidth=8192\nheight=8192\n",
       rmt_header(1024, 768), 1024, 768, {ini_warning}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestGame g;
    if (!c.ini.empty()) g.game.write_text("quorel.ini", c.ini);
    // The header is written as the only, and so first, picture of layer.arc.
    if (c.layer_header) g.game.write_arc("layer.arc", kFixed, {plain_entry("bg.rmt", *c.layer_header)});
    auto rt = g.open();
    EXPECT_EQ(std::make_pair(rt->screen_width(), rt->screen_height()),
              std::make_pair(c.width, c.height));
    // The first frame is sized from the same result, so a refused size never reaches the surface.
    EXPECT_EQ(std::make_pair(rt->frame().width, rt->frame().height),
              std::make_pair(c.width, c.height));
    EXPECT_EQ(std::vector<std::string>(rt->host->stats.warnings.begin(),
                                       rt->host->stats.warnings.end()),
              c.warnings);
  }
}

// The INI is refused for its zero height, and the size then comes from data.arc's 00.bin of 1280 ×
// 720 = 921600 bytes; the host's canvas follows it.
TEST(Open, ScreenSizeProbedFromAFrameBufferEntry) {
  TestGame g;
  g.game.write_text("quorel.ini", "[display]\nwidth=1024\nheight=0\n");
  g.game.write_arc("data.arc", kFixed, {plain_entry("00.bin", Bytes(1280 * 720, 0))});
  auto rt = g.open();
  EXPECT_EQ(std::make_pair(rt->screen_width(), rt->screen_height()), std::make_pair(1280u, 720u));
  EXPECT_EQ(rt->host->canvas_width(), 1280u);
}

// The cases trace this order: an INI startup name that exists; else START.mes, then main.mes, then
// FLAGINI.mes among loose files; else a .mes entry of mes.arc, where b.mes wins over zz.mes and
// a.txt is never picked; with nothing found, the INI's name is kept though missing. Without an
// INI, a loose startup.mes is found.
TEST(Open, StartScriptChoice) {
  struct Case {
    std::string ini;
    std::vector<std::string> loose;       // scripts in the game folder
    std::vector<std::string> archived;    // entries of mes.arc
    std::string expected;
  };
  const Case cases[] = {
      {"[script]\nstartup=intro.mes\n", {"intro.mes", "START.mes"}, {}, "intro.mes"},
      {"[script]\nstartup=gone.mes\n", {"START.mes", "main.mes"}, {}, "START.mes"},
      {"[script]\nstartup=gone.mes\n", {"main.mes", "FLAGINI.mes"}, {}, "main.mes"},
      {"[script]\nstartup=gone.mes\n", {"FLAGINI.mes"}, {}, "FLAGINI.mes"},
      {"[script]\nstartup=gone.mes\n", {}, {"zz.mes", "b.mes", "a.txt"}, "b.mes"},
      {"[script]\nstartup=gone.mes\n", {}, {}, "gone.mes"},
      {"", {"startup.mes"}, {}, "startup.mes"},
  };
  for (const Case& c : cases) {
    TestGame g;
    if (!c.ini.empty()) g.game.write_text("quorel.ini", c.ini);
    for (const std::string& n : c.loose) g.game.write(n, text_script("x"));
    // mes.arc is written only when a case lists entries, so the loose-only cases have no archive
    // at all.
    if (!c.archived.empty()) {
      std::vector<fixtures::ArcFixtureEntry> entries;
      for (const std::string& n : c.archived) entries.push_back(plain_entry(n, text_script("x")));
      g.game.write_arc("mes.arc", kFixed, entries);
    }
    EXPECT_EQ(g.open()->start_script(), c.expected) << c.ini << " " << c.expected;
  }
}

// The eight-byte entries are never parsed; only their extensions count. .rmt alone gives
// QuorelGen1 and any .akb gives QuorelGen23. A first-generation movie table forces QuorelGen1 and
// sets gen1_movie_v0 even with .akb images, while a version-1 table changes neither.
TEST(Open, ProfileFromLayoutsImagesAndMovieTables) {
  const Bytes gen1_table = fixtures::write_mov_gen1({fixtures::gen1_scene({"wait", "non"})});
  fixtures::MovDesc v1;
  v1.version = 1;
  v1.scenes = {{fixtures::MovRecord{}}};
  const Bytes v1_table = fixtures::write_mov(v1);
  struct Case {
    std::string name;
    std::vector<std::string> layer_entries;
    std::optional<Bytes> movie_table;
    EngineProfile profile;
    bool gen1_movie;
    ImageKind kind;
  };
  const Case cases[] = {
      {"rmt only", {"bg.rmt"}, std::nullopt, EngineProfile::QuorelGen1, false, ImageKind::RmtOnly},
      {"akb", {"bg.akb"}, std::nullopt, EngineProfile::QuorelGen23, false, ImageKind::AkbOnly},
      {"both", {"bg.akb", "ch.rmt"}, std::nullopt, EngineProfile::QuorelGen23, false, ImageKind::Both},
      {"gen1 movies", {"bg.akb"}, gen1_table, EngineProfile::QuorelGen1, true, ImageKind::AkbOnly},
      {"v1 movies", {"bg.rmt"}, v1_table, EngineProfile::QuorelGen1, false, ImageKind::RmtOnly},
      {"v1 movies, akb", {"bg.akb"}, v1_table, EngineProfile::QuorelGen23, false, ImageKind::AkbOnly},
  };
  for (const Case& c : cases) {
    TestGame g;
    std::vector<fixtures::ArcFixtureEntry> layers;
    for (const std::string& n : c.layer_entries) layers.push_back(plain_entry(n, Bytes(8, 1)));
    g.game.write_arc("layer.arc", kFixed, layers);
    // broken.mov, three 0xFF bytes, comes first in data.arc; the cases show that an unreadable
    // table does not stop op.mov from being read.
    if (c.movie_table) {
      g.game.write_arc("data.arc", kFixed,
                       {plain_entry("broken.mov", Bytes(3, 0xFF)), plain_entry("op.mov", *c.movie_table)});
    }
    auto rt = g.open();
    EXPECT_EQ(rt->vm.state.profile, c.profile) << c.name;
    EXPECT_EQ(rt->vm.state.gen1_movie_v0, c.gen1_movie) << c.name;
    EXPECT_EQ(rt->probe().image_kind, c.kind) << c.name;
  }
}

// Both rules see the same mount and probe. Only the opening rule reads op.mov, and so picks
// QuorelGen1 with gen1_movie_v0; the report rule keeps the QuorelGen23 that the .akb image gives.
TEST(Open, TheReportsProfileRuleLeavesTheMovieTablesUnread) {
  TestGame g;
  g.game.write_arc("layer.arc", kFixed, {plain_entry("bg.akb", Bytes(8, 1))});
  g.game.write_arc("data.arc", kFixed,
                   {plain_entry("op.mov", fixtures::write_mov_gen1({fixtures::gen1_scene({"wait"})}))});
  auto assets = mount_game_dir(g.game.root());
  ASSERT_TRUE(assets);
  const GameProbe probe = probe_mounted(g.game.root(), *assets);
  const ProfileChoice opening = choose_profile(*assets, probe, false, kOpeningProfile);
  EXPECT_EQ(opening.profile, EngineProfile::QuorelGen1);
  EXPECT_TRUE(opening.gen1_movie_v0);
  const ProfileChoice report = choose_profile(*assets, probe, false, kReportProfile);
  EXPECT_EQ(report.profile, EngineProfile::QuorelGen23);
  EXPECT_FALSE(report.gen1_movie_v0);
  // The two-table layout decides before either rule looks further.
  for (const ProfileRule& rule : {kOpeningProfile, kReportProfile}) {
    EXPECT_EQ(choose_profile(*assets, probe, true, rule).profile, EngineProfile::VarneEngineReview);
  }
}

// Only the archive's name counts here: the entry's .bin extension says nothing about the image
// kind.
TEST(Open, AnRmtArchiveNameMarksRmtImages) {
  TestGame g;
  g.game.write_arc("rmt.arc", kFixed, {plain_entry("bg.bin", Bytes(8, 1))});
  EXPECT_EQ(g.open()->vm.state.profile, EngineProfile::QuorelGen1);
}

// A variable-length archive is the only layout probed and gives the review profile. Its eight
// repeats of UTF-8 text, read as two-table scripts, turn the encoding guess to UTF-8, and no
// first-generation movie flag is set.
TEST(Open, AVariableLengthArchiveGivesTheReviewProfileAndTwoTableSampling) {
  TestGame g;
  // UTF-8 text read as two-table scripts: the guess finds it.
  const std::string text = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF";
  g.game.write_arc("mes.arc", kVarlen,
                   {plain_entry("scene01.mes", script_bytes([&](MesAssembler& a) {
                      for (int i = 0; i < 8; ++i) a.ascii(text);
                    }, MesLayout::TwoTable))});
  auto rt = g.open();
  EXPECT_EQ(rt->vm.state.profile, EngineProfile::VarneEngineReview);
  EXPECT_EQ(rt->probe().layouts, std::vector<ArchiveLayout>{kVarlen});
  EXPECT_FALSE(rt->vm.state.gen1_movie_v0);
  EXPECT_EQ(rt->vm.state.text_encoding, TextEncoding::Utf8);
}

// Matching ignores case and treats - like _, as FORCE-SHIFT-JIS shows. Every Shift_JIS spelling,
// auto and any unknown name keep the guess; only force_shift_jis forces Shift_JIS, while GBK,
// utf-8 and big5 replace the guess whatever it was.
TEST(Open, EncodingOption) {
  struct Case {
    std::optional<std::string> option;
    TextEncoding result;
  };
  const TextEncoding guess = TextEncoding::Gbk;
  const Case cases[] = {
      {std::nullopt, guess},
      {"auto", guess},
      {"Automatic", guess},
      {" Shift_JIS ", guess},
      {"cp932", guess},
      {"SJIS", guess},
      {"force_shift_jis", TextEncoding::ShiftJis},
      {"FORCE-SHIFT-JIS", TextEncoding::ShiftJis},
      {"GBK", TextEncoding::Gbk},
      {"utf-8", TextEncoding::Utf8},
      {"big5", TextEncoding::Big5},
      {"klingon", guess},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(apply_encoding_option(c.option, guess), c.result) << c.option.value_or("(none)");
  }
  EXPECT_EQ(apply_encoding_option("GBK", TextEncoding::Utf8), TextEncoding::Gbk);
  EXPECT_EQ(apply_encoding_option("force_shift_jis", TextEncoding::Utf8), TextEncoding::ShiftJis);
}

// The option replaces the guess; without it, a script holding only ASCII keeps the Shift_JIS
// default.
TEST(Open, TheEncodingOptionAppliesOverTheGuess) {
  TestGame g;
  g.game.write("start.mes", text_script("plain ascii only"));
  RuntimeConfig c = g.config();
  c.encoding_option = "GBK";
  EXPECT_EQ(g.open(c)->vm.state.text_encoding, TextEncoding::Gbk);
  EXPECT_EQ(g.open()->vm.state.text_encoding, TextEncoding::ShiftJis);  // no high byte: Shift_JIS
}

// script_name_priority sorts names into story (0), other (1) and start-like (2), ignoring case as
// flagini.MES shows. start.mes comes first in the archive yet the result is UTF-8, so sampling
// follows these priorities rather than archive order.
TEST(Open, SampledScriptsStoryFirstStartLast) {
  EXPECT_EQ(script_name_priority("Scene01.mes"), 0);
  EXPECT_EQ(script_name_priority("stage2.mes"), 0);
  EXPECT_EQ(script_name_priority("prologue.mes"), 0);
  EXPECT_EQ(script_name_priority("other.mes"), 1);
  for (std::string_view n : {"MAIN.mes", "startup.mes", "flagini.MES", "start.mes"}) {
    EXPECT_EQ(script_name_priority(n), 2) << n;
  }
  // Twelve story scripts fill the sample before the start script is read.
  TestGame g;
  const std::string utf8 = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88";
  const std::string sjis = "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8";
  std::vector<fixtures::ArcFixtureEntry> entries;
  entries.push_back(plain_entry("start.mes", script_bytes([&](MesAssembler& a) {
    for (int i = 0; i < 40; ++i) a.text(sjis);
  })));
  for (int i = 0; i < 12; ++i) {
    entries.push_back(plain_entry("scene" + std::to_string(i) + ".mes", text_script(utf8)));
  }
  g.game.write_arc("mes.arc", kFixed, entries);
  EXPECT_EQ(g.open()->vm.state.text_encoding, TextEncoding::Utf8);
}

// The opening rule finds no high byte in text ops and keeps Shift_JIS; the report rule also reads
// the strings pushed as operands and so finds UTF-8.
TEST(Open, TheReportsSamplingRuleTakesEveryStringOperand) {
  TestGame g;
  const std::string utf8 = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88";
  // Only pushed strings hold high bytes.
  g.game.write_arc("mes.arc", kFixed, {plain_entry("scene.mes", script_bytes([&](MesAssembler& a) {
    for (int i = 0; i < 6; ++i) a.push_str(utf8).op(OpKind::Ret);
  }))});
  auto assets = mount_game_dir(g.game.root());
  ASSERT_TRUE(assets);
  EXPECT_EQ(sample_script_strings(*assets, false, kOpeningSampling), TextEncoding::ShiftJis);
  EXPECT_EQ(sample_script_strings(*assets, false, kReportSampling), TextEncoding::Utf8);
}

// FLAG000 restores flag8, flag16, globals and mem_buf, but not sysvars, which equal a fresh
// QuorelGen23 state's. An empty onemes.dat gives empty message bits and still counts, so
// saves_loaded is 2.
TEST(Open, SharedSaveFilesAreRead) {
  TestGame g;
  g.save.write_text("onemes.dat", "");
  FlagStateFile flags;
  flags.name = "kept.mes";
  flags.sysvars = {VmValue::of_int(5)};
  flags.flag8 = {1, 2, 3};
  flags.flag16 = {700};
  flags.globals = {VmValue::of_int(9), VmValue::of_str("g")};
  flags.mem_buf = {4, 5};
  g.save.write("FLAG000", flags.write());
  auto rt = g.open();
  EXPECT_TRUE(rt->vm.state.one_mes.bytes.empty());
  EXPECT_EQ(rt->vm.state.flag8, flags.flag8);
  EXPECT_EQ(rt->vm.state.flag16, flags.flag16);
  EXPECT_EQ(rt->vm.state.globals, flags.globals);
  EXPECT_EQ(rt->vm.state.mem_buf, flags.mem_buf);
  EXPECT_EQ(rt->vm.state.sysvars, VmState::create(EngineProfile::QuorelGen23).sysvars);
  EXPECT_EQ(rt->host->stats.saves_loaded, 2u);
}

// Message bits are kept byte for byte, whatever their length. A FLAG000 too short to parse leaves
// flag8 at its fresh values, yet both files still count towards saves_loaded.
TEST(Open, ReadMessageBitsOfAnyLengthAndABrokenFlagFile) {
  TestGame g;
  g.save.write("onemes.dat", Bytes{0xFF, 0x01, 0x80});
  g.save.write_text("FLAG000", "short");
  auto rt = g.open();
  EXPECT_EQ(rt->vm.state.one_mes.bytes, (Bytes{0xFF, 0x01, 0x80}));
  EXPECT_EQ(rt->vm.state.flag8, VmState::create(EngineProfile::QuorelGen23).flag8);
  EXPECT_EQ(rt->host->stats.saves_loaded, 2u);
}

// bad.area holds two bytes, too few to read as a table.
TEST(Open, AreaTablesAreKeyedByTheirLowerCaseName) {
  TestGame g;
  const AreaEntry first{1, 0, 0, 10, 10};
  const AreaEntry second{2, 5, 5, 20, 20};
  g.game.write_arc("data.arc", kFixed,
                   {plain_entry("Title.area", fixtures::write_area(std::span(&first, 1))),
                    plain_entry("TITLE.AREA", fixtures::write_area(std::span(&second, 1))),
                    plain_entry("bad.area", Bytes{1, 2})});
  auto rt = g.open();
  // Names differing only in case name one table; an unreadable table is skipped.
  ASSERT_EQ(rt->host->scene.area_tables.get().size(), 1u);
  EXPECT_EQ(rt->host->scene.area_tables.get().count("title.area"), 1u);
  EXPECT_EQ(rt->host->scene.area_tables.get().at("title.area").size(), 1u);
}

// effect and voice are the gains of buses the INI leaves unset, from ini_volume_gain(131, 3) and
// ini_volume_gain(140, 3). A switch set to 0 silences its bus; volumes 173 and 300 both give full
// gain, while -3 gives 0.0051522 rather than silence.
TEST(Open, MixerStartsFromTheIniVolumeCurve) {
  struct Case {
    std::string ini;
    std::array<float, 3> gains;  // music, effect, voice
  };
  const float effect = ini_volume_gain(131, 3);
  const float voice = ini_volume_gain(140, 3);
  const Case cases[] = {
      {"[music]\nismusic=0\n", {0.0f, effect, voice}},
      {"[music]\nvolume=173\n", {1.0f, effect, voice}},
      {"[music]\nvolume=300\n[effect]\niseffect=0\n", {1.0f, 0.0f, voice}},
      {"[music]\nvolume=-3\n[voice]\nisvoice=0\n", {0.0051522f, effect, 0.0f}},
  };
  for (const Case& c : cases) {
    TestGame g;
    g.game.write_text("quorel.ini", c.ini);
    const MixerSnapshot m = g.open()->host->audio.mixer.snapshot();
    for (std::size_t bus = 0; bus < 3; ++bus) {
      EXPECT_NEAR(m.bus_gain[bus], c.gains[bus], 1e-6) << c.ini << " bus " << bus;
    }
    // The fourth bus takes nothing from the INI and stays at 1.
    EXPECT_EQ(m.bus_gain[3], 1.0f);
  }
}

// The output keeps the configured 4000 Hz, while the mixer itself runs at no less than 8000.
TEST(Open, ConfiguredRateAndTheMixersFloor) {
  TestGame g;
  RuntimeConfig c = g.config();
  c.sample_rate = 4000;
  auto rt = g.open(c);
  EXPECT_EQ(rt->host->audio.output_sample_rate, 4000u);
  EXPECT_EQ(rt->host->audio.mixer.sample_rate(), 8000u);
}

// An a.script entry in mes.arc is noted as a foreign engine: the open still succeeds,
// probe().refusal holds kForeignEngineRefusal and the runtime stays unbooted.
TEST(Open, ForeignEngineIsRecordedNotRefused) {
  TestGame g;
  g.game.write_arc("mes.arc", kFixed, {plain_entry("a.script", as_bytes("SCRE\x01\x02"))});
  auto rt = g.open();
  EXPECT_EQ(rt->probe().refusal, std::string(kForeignEngineRefusal));
  EXPECT_FALSE(rt->run_state().booted());
}

}  // namespace
}  // namespace quorel
