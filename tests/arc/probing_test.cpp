/*
 * Tests the game-directory probes: path cleaning, and case-insensitive lookup confined to a base
 * directory. Also covered are extension-filtered file collection, the choice of settings and
 * title-id INIs, screen-size detection from mounted archives, foreign-engine refusal and the
 * choice of game root. Each test builds a throwaway tree with TempGameDir, and archive-based tests
 * mount archives written in memory by the fixture writer. The expected values state the rules each
 * probe keeps, such as depth limits, ranking order and how many entries are read.
 */
#include "arc/probing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/arc/arc_writer.h"
#include "fixtures/arc/game_dir.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using fixtures::plain_entry;
using fixtures::TempGameDir;
using fixtures::to_bytes;

TEST(CleanRelativePathTest, Cases) {
  // Backslashes become slashes and surrounding whitespace is trimmed, here a tab and a leading
  // multibyte sequence. Leading "/" or "./" runs and doubled slashes fold away, while an inner
  // "./" and a leading ".." are kept as written.
  const std::pair<const char*, const char*> cases[] = {
      {"  Image\\BG01.PNG ", "Image/BG01.PNG"},
      {"./a//b", "a/b"},
      {"/./x", "x"},
      {".//./y", "y"},
      {"../x", "../x"},
      {"a/./b", "a/./b"},
      {"\xE3\x80\x80z\t", "z"},
      {"", ""},
      {"///", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_relative_path(in), out) << in;
}

TEST(ResolvePathTest, CaseInsensitiveAndConfinedToBase) {
  TempGameDir dir;
  dir.write_text("image/bg01.png", "png");
  dir.write_text("a/b", "ab");
  dir.write_text("\xC3\x89t\xC3\xA9/\xC3\x84.txt", "umlaut");  // "Été/Ä.txt"
  dir.write_text("outside.txt", "x");
  const fs::path base = dir.mkdir("sub");

  EXPECT_EQ(resolve_path_case_insensitive(dir.root(), "Image\\BG01.PNG"),
            dir.path("image/bg01.png"));
  EXPECT_EQ(resolve_path_case_insensitive(dir.root(), "./a//b"), dir.path("a/b"));
  // A directory name resolves too, not only a file.
  EXPECT_EQ(resolve_path_case_insensitive(dir.root(), "IMAGE"), dir.path("image"));
  // Full Unicode lowercase on both sides: "éTÉ/ä.TXT".
  EXPECT_EQ(resolve_path_case_insensitive(dir.root(), "\xC3\xA9T\xC3\x89/\xC3\xA4.TXT"),
            dir.path("\xC3\x89t\xC3\xA9/\xC3\x84.txt"));
  EXPECT_EQ(resolve_path_case_insensitive(dir.root(), "image/missing.png"), std::nullopt);
  // An empty or blank request names nothing, not the base itself.
  EXPECT_EQ(resolve_path_case_insensitive(dir.root(), ""), std::nullopt);
  EXPECT_EQ(resolve_path_case_insensitive(dir.root(), "  "), std::nullopt);
  // Nothing leaves the base, however ".." is spelled.
  for (const char* escape : {"../x", "..\\outside.txt", "a/../../outside.txt", "image/..",
                             "/../outside.txt", "..", "x/.."}) {
    EXPECT_EQ(resolve_path_case_insensitive(base, escape), std::nullopt) << escape;
  }
  // The view holds an embedded NUL after ".."; it still resolves to nothing.
  EXPECT_EQ(resolve_path_case_insensitive(base, std::string_view("..\0/x", 5)), std::nullopt);
  // An absolute request stays below the base.
  EXPECT_EQ(resolve_path_case_insensitive(dir.root(), "/image/bg01.png"),
            dir.path("image/bg01.png"));
}

TEST(CollectFilesTest, SortedByNameDepthLimitedAndExtensionRules) {
  TempGameDir dir;
  for (const char* f : {"b.INI", "a.ini", ".ini", "noext", "x.ini.bak", "d1/c.ini", "d1/d2/e.ini",
                        "d1/d2/d3/too_deep.ini", "a.", "..ini"}) {
    dir.write_text(f, "");
  }
  dir.mkdir("dir.ini");
  std::vector<fs::path> files;
  // With depth 2, d1/d2/e.ini is found but d1/d2/d3 is not. The extension matches without regard
  // to case. ".ini", "a.", "x.ini.bak" and the directory dir.ini are skipped, while "..ini"
  // counts. Results come sorted, so "..ini" is first.
  collect_files_by_extension(dir.root(), "ini", 2, files);
  const std::vector<fs::path> expected = {dir.path("..ini"), dir.path("a.ini"), dir.path("b.INI"),
                                          dir.path("d1/c.ini"), dir.path("d1/d2/e.ini")};
  EXPECT_EQ(files, expected);

  std::vector<fs::path> shallow;
  collect_files_by_extension(dir.root(), "ini", 0, shallow);
  // Depth 0 searches the root only: ..ini, a.ini and b.INI.
  EXPECT_EQ(shallow.size(), 3u);
  std::vector<fs::path> none;
  // A missing root leaves the vector empty rather than failing.
  collect_files_by_extension(dir.path("missing"), "ini", 2, none);
  EXPECT_TRUE(none.empty());
}

// settings and title_id are paths relative to the temp root, or empty when that INI must not be
// found.
struct IniChoiceCase {
  const char* what;
  std::vector<std::pair<const char*, const char*>> files;
  std::optional<const char*> settings;
  std::optional<const char*> title_id;
};

TEST(FindSettingsIniTest, Choices) {
  // The rows fix a rank: a quorel.ini name beats any section match, an _quorel name beats a varnes
  // one, and a varnes name beats an INI chosen only for its sections. Ties go to the path that
  // sorts first, so a/quorel.ini beats quorel.ini. For the title id, id.ini wins even when empty,
  // over an _id.ini or a [cdinfo] INI.
  const IniChoiceCase cases[] = {
      {"name beats sections", {{"quorel.ini", ""}, {"setup.ini", "[script]"}}, "quorel.ini", {}},
      {"varnes name beats a [layer] INI",
       {{"game_varnes.ini", ""}, {"config.ini", "[layer]\nfile=x"}},
       "game_varnes.ini",
       {}},
      {"_quorel beats varnes", {{"varnes.ini", ""}, {"x_quorel.ini", ""}}, "x_quorel.ini", {}},
      {"equal rank: first in path order",
       {{"quorel.ini", ""}, {"a/quorel.ini", ""}},
       "a/quorel.ini",
       {}},
      {"id.ini with [cdinfo] and [script] is both",
       {{"id.ini", "[cdinfo]\n[script]"}},
       "id.ini",
       "id.ini"},
      {"a [cdinfo] INI without [script]/[display] is never the settings INI",
       {{"game.ini", "[cdinfo]\n[layer]"}},
       {},
       "game.ini"},
      {"id.ini outranks an _id.ini",
       {{"a_id.ini", "[cdinfo]"}, {"id.ini", ""}, {"z.ini", "[cdinfo]\nname=x"}},
       {},
       "id.ini"},
      {"two levels down", {{"x/y/quorel.ini", ""}}, "x/y/quorel.ini", {}},
      {"three levels down is out of reach", {{"x/y/z/quorel.ini", ""}}, {}, {}},
      {"no candidates", {{"readme.ini", "[other]"}}, {}, {}},
  };
  for (const IniChoiceCase& c : cases) {
    TempGameDir dir;
    for (const auto& [name, text] : c.files) dir.write_text(name, text);
    const GameIniPaths found = find_settings_ini(dir.root());
    EXPECT_EQ(found.settings_ini,
              c.settings ? std::optional<fs::path>(dir.path(*c.settings)) : std::nullopt)
        << c.what;
    EXPECT_EQ(found.title_id_ini,
              c.title_id ? std::optional<fs::path>(dir.path(*c.title_id)) : std::nullopt)
        << c.what;
  }
}

TEST(FindSettingsIniTest, UnreadableIniTakesNoPart) {
  // A FIFO cannot be read as a file (and must not block the probe); file modes
  // would not stop a test run as root.
  TempGameDir dir;
  // The FIFO named quorel.ini would rank first by name but cannot be read, so setup.ini must win.
  ASSERT_EQ(::mkfifo(dir.path("quorel.ini").c_str(), 0600), 0);
  dir.write_text("setup.ini", "[script]");
  EXPECT_EQ(find_settings_ini(dir.root()).settings_ini, dir.path("setup.ini"));
}

TEST(FindSettingsIniTest, OversizedIniTakesNoPart) {
  TempGameDir dir;
  // A 5 MiB quorel.ini is passed over for setup.ini despite its higher-ranking name.
  dir.write("quorel.ini", Bytes(5u << 20, ' '));
  dir.write_text("setup.ini", "[script]");
  EXPECT_EQ(find_settings_ini(dir.root()).settings_ini, dir.path("setup.ini"));
}

// Writes the entries as an archive image in the given layout, opens it from those bytes, and tags
// it with the resource kind the probes filter on.
ArchiveMount mount(ResourceKind kind, const std::vector<fixtures::ArcFixtureEntry>& entries,
                   ArchiveLayout layout = ArchiveLayout::QuorelFixed272Be) {
  auto arc = MountedArchive::open_bytes(fixtures::write_arc(layout, entries), false);
  EXPECT_TRUE(arc.ok()) << arc.error().message();
  return {kind, std::move(*arc)};
}

// The data stays one byte; only the recorded unpacked size is set, so detection has to go by that
// size.
fixtures::ArcFixtureEntry sized(const char* name, std::uint32_t unpacked) {
  auto e = plain_entry(name, to_bytes("x"));
  e.unpacked_size = unpacked;
  return e;
}

// "AKB " then width and height as 16-bit little-endian values at offsets 4 and 6, zero-padded to
// 32 bytes.
Bytes akb_header(std::uint16_t w, std::uint16_t h) {
  Bytes b = to_bytes("AKB ");
  b.push_back(static_cast<std::uint8_t>(w));
  b.push_back(static_cast<std::uint8_t>(w >> 8));
  b.push_back(static_cast<std::uint8_t>(h));
  b.push_back(static_cast<std::uint8_t>(h >> 8));
  b.resize(32, 0);
  return b;
}

// "RMT " then x0, y0, x1, y1 as 32-bit little-endian two's-complement values. The expectations
// read the size as x1 - x0 by y1 - y0, so (100, 0, 740, 480) is 640 by 480.
Bytes rmt_header(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  Bytes b = to_bytes("RMT ");
  for (std::int32_t v : {x0, y0, x1, y1}) {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  }
  return b;
}

std::optional<ScreenSize> detected_size(const std::vector<ArchiveMount>& archives) {
  return detect_screen_size(archives).size;
}

TEST(DetectScreenSizeTest, DataEntriesThenImageHeaders) {
  using S = std::optional<ScreenSize>;
  EXPECT_EQ(detected_size({}), S{});
  // 480000 = 800 × 600, 2073600 = 1920 × 1080 and 921600 = 1280 × 720. The size is looked up by
  // byte count: 12345 matches nothing, and the .txt entry is passed over while mask.bin counts.
  EXPECT_EQ(detected_size({mount(ResourceKind::Data, {sized("sys/00.bin", 480000)})}),
            (S{{800, 600}}));
  EXPECT_EQ(detected_size(
                {mount(ResourceKind::Data, {sized("00.bin", 12345), sized("01.bin", 2073600)})}),
            (S{{1920, 1080}}));
  EXPECT_EQ(
      detected_size({mount(ResourceKind::Data, {sized("00.bin", 12345), sized("x.txt", 307200),
                                                     sized("mask.bin", 921600)})}),
      (S{{1280, 720}}));
  // Only Data archives are asked for the entries.
  EXPECT_EQ(detected_size({mount(ResourceKind::Extra, {sized("00.bin", 480000)})}), S{});
  for (const auto& row : kScreenSizeByBytes) {
    EXPECT_EQ(detected_size({mount(ResourceKind::Data, {sized("01.bin", row.bytes)})}),
              S{row.size});
  }

  // The 640 by 479 header yields nothing, so the second header decides.
  EXPECT_EQ(detected_size(
                {mount(ResourceKind::Layer, {plain_entry("a.akb", akb_header(640, 479)),
                                             plain_entry("b.akb", akb_header(1024, 768))})}),
            (S{{1024, 768}}));
  EXPECT_EQ(detected_size(
                {mount(ResourceKind::Layer, {plain_entry("r.rmt", rmt_header(100, 0, 740, 480))})}),
            (S{{640, 480}}));
  // A right edge left of the left edge gives no size.
  EXPECT_EQ(detected_size(
                {mount(ResourceKind::Layer, {plain_entry("r.rmt", rmt_header(740, 0, 100, 480))})}),
            S{});
  // Only the first 16 entries of an image archive are read.
  std::vector<fixtures::ArcFixtureEntry> many;
  // Sixteen 320 by 240 headers yield no size, so a result could only come from the seventeenth
  // header.
  for (int i = 0; i < 16; ++i)
    many.push_back(plain_entry("s" + std::to_string(i), akb_header(320, 240)));
  many.push_back(plain_entry("late.akb", akb_header(800, 600)));
  EXPECT_EQ(detected_size({mount(ResourceKind::Layer, many)}), S{});
  // Data archives come first, whatever the mount order.
  EXPECT_EQ(
      detected_size({mount(ResourceKind::Layer, {plain_entry("a", akb_header(1024, 768))}),
                          mount(ResourceKind::Data, {sized("00.bin", 480000)})}),
      (S{{800, 600}}));
}

// Each row pairs the accepted size with the header sizes reported in beyond_bound, in the order
// read.
TEST(DetectScreenSizeTest, HeadersBeyondTheBoundCountAsAbsent) {
  using S = std::optional<ScreenSize>;
  struct Case {
    const char* what;
    std::vector<fixtures::ArcFixtureEntry> entries;
    S size;
    std::vector<ScreenSize> beyond;
  };
  const Case cases[] = {
      // One flipped bit in a background's bottom edge.
      {"rmt bottom edge", {plain_entry("bg.rmt", rmt_header(0, 0, 640, 480 | (1 << 20)))}, S{},
       {{640, 1049056}}},
      {"akb width", {plain_entry("bg.akb", akb_header(4097, 600))}, S{}, {{4097, 600}}},
      {"rmt spanning the 32-bit range",
       {plain_entry("bg.rmt", rmt_header(-0x7FFFFFFF, 0, 0x7FFFFFFF, 480))},
       S{},
       {{0xFFFFFFFEu, 480}}},
      {"the next header decides",
       {plain_entry("a.akb", akb_header(8192, 8192)), plain_entry("b.akb", akb_header(1024, 768))},
       S{{1024, 768}},
       {{8192, 8192}}},
      {"just inside", {plain_entry("bg.akb", akb_header(4096, 4096))}, S{{4096, 4096}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DetectedScreenSize found = detect_screen_size({mount(ResourceKind::Layer, c.entries)});
    EXPECT_EQ(found.size, c.size);
    EXPECT_EQ(found.beyond_bound, c.beyond);
  }
  // Each size in the byte-count table lies within the bound.
  for (const auto& row : kScreenSizeByBytes)
    EXPECT_TRUE(screen_size_in_bound(row.size.width, row.size.height));
}

TEST(ForeignEngineTest, RefusalRules) {
  EXPECT_EQ(kForeignEngineRefusal.size(), 157u);
  TempGameDir plain;
  TempGameDir with_json;
  with_json.write_text("SystemInfo.JSON", "{}");
  const auto scre = plain_entry("main.package", to_bytes("SCRE...."));
  const auto other = plain_entry("main.package", to_bytes("XXXX...."));
  const auto script = plain_entry("a.script", to_bytes("XXXX"));
  const auto mes = plain_entry("START.MES", to_bytes("mes"));
  const std::string refusal(kForeignEngineRefusal);

  // A refusal follows from a main.package beginning with SCRE, or from a systeminfo.json file in
  // the root, its name matched without regard to case. A START.MES entry keeps the result empty.
  EXPECT_EQ(detect_foreign_engine(plain.root(), {mount(ResourceKind::Script, {mes, script})}),
            std::nullopt);
  EXPECT_EQ(detect_foreign_engine(plain.root(), {mount(ResourceKind::Script, {scre})}), refusal);
  EXPECT_EQ(detect_foreign_engine(plain.root(), {mount(ResourceKind::Script, {other})}),
            std::nullopt);
  EXPECT_EQ(detect_foreign_engine(with_json.root(), {mount(ResourceKind::Script, {other})}),
            refusal);
  // Engine scripts in any script archive settle it.
  EXPECT_EQ(detect_foreign_engine(plain.root(), {mount(ResourceKind::Script, {scre}),
                                                 mount(ResourceKind::Script, {mes})}),
            std::nullopt);
  // Only script archives count.
  EXPECT_EQ(detect_foreign_engine(plain.root(), {mount(ResourceKind::Data, {scre})}), std::nullopt);
  // At most 8 entries are read.
  std::vector<fixtures::ArcFixtureEntry> nine(8, other);
  // Eight non-matching packages push scre to the ninth slot, out of reach; erasing one brings it
  // to the eighth.
  for (int i = 0; i < 8; ++i) nine[i].name = "p" + std::to_string(i) + ".package";
  nine.push_back(scre);
  EXPECT_EQ(detect_foreign_engine(plain.root(), {mount(ResourceKind::Script, nine)}), std::nullopt);
  nine.erase(nine.begin());
  EXPECT_EQ(detect_foreign_engine(plain.root(), {mount(ResourceKind::Script, nine)}), refusal);
  // A systeminfo.json folder is not a file.
  TempGameDir json_dir;
  json_dir.mkdir("systeminfo.json");
  EXPECT_FALSE(has_systeminfo_json(json_dir.root()));
  EXPECT_TRUE(has_systeminfo_json(with_json.root()));
}

TEST(GameLayoutTest, RootChoice) {
  {
    TempGameDir dir;
    dir.write_arc("B/data.arc", ArchiveLayout::QuorelFixed272Be, {});
    dir.write_arc("a/data.arc", ArchiveLayout::QuorelFixed272Be, {});
    // Both subdirectories hold data.arc; B is returned, the name that comes first byte by byte.
    EXPECT_EQ(resolve_game_layout(dir.root()), dir.path("B"));
  }
  {
    TempGameDir dir;
    dir.write_text("x/y/quorel.ini", "");
    // An INI two levels down makes the root itself the game directory.
    EXPECT_EQ(resolve_game_layout(dir.root()), dir.root());
  }
  {
    TempGameDir dir;
    dir.write_text("game/sub/START.MES", "");
    dir.write_text("readme.txt", "");
    EXPECT_EQ(resolve_game_layout(dir.root()), std::nullopt) << "one level of sub-directories";
    // LIBLARY.LIB directly inside game makes game the root.
    dir.write_text("game/LIBLARY.LIB", "");
    EXPECT_EQ(resolve_game_layout(dir.root()), dir.path("game"));
  }
  {
    TempGameDir dir;
    dir.write_text("arc", "");
    dir.write_text("readme.txt", "");
    dir.mkdir("folder.arc");  // not a file
    // A file named just "arc" and a directory named folder.arc do not count as archives.
    EXPECT_FALSE(looks_like_game_dir(dir.root()));
    // A regular file or a missing path resolves to nothing.
    EXPECT_EQ(resolve_game_layout(dir.path("readme.txt")), std::nullopt);
    EXPECT_EQ(resolve_game_layout(dir.path("missing")), std::nullopt);
  }
}

}  // namespace
}  // namespace quorel
