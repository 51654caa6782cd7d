/*
 * Exercises mounting a game folder into an AssetFs. Mounting finds the settings INI, opens each
 * archive the INI names or a folder scan turns up, and gives each archive a ResourceKind. Lookups
 * with open, exists and list_names are then served from those archives and from loose files,
 * ignoring letter case. Games are built on disk in a TempGameDir, or in MemoryGameFiles to show
 * that every read goes through the files object handed to mount_game_dir. Other tests cover base
 * directories, paths that try to climb out of the root, oversized or special files, mount
 * warnings, path normalization and the bounded ring filled by record_miss.
 */
#include "arc/vfs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "arc/file_io.h"
#include "fixtures/arc/arc_writer.h"
#include "fixtures/arc/game_dir.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using fixtures::packed_entry;
using fixtures::plain_entry;
using fixtures::TempGameDir;
using fixtures::to_bytes;

using fixtures::kFixed;
using fixtures::kVarlen;

// Repeats seed and adds i / 64 to each byte, so the copy shifts by one every 64 bytes. With seed
// "m" and n 2000, bytes 0..63 are 'm' and bytes 64..127 are 'n'. The cast to uint8_t wraps a large
// sum.
Bytes pattern(std::string_view seed, std::size_t n) {
  Bytes out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(static_cast<std::uint8_t>(seed[i % seed.size()] + i / 64));
  return out;
}

// A failure becomes "error: " plus its message, so an EXPECT_EQ on the text also shows why an open
// failed.
std::string text_of(const Result<Bytes, ArchiveError>& r) {
  return r ? std::string(r->begin(), r->end()) : "error: " + r.error().message();
}

// Mounts with the default files and adds a test failure carrying the mount error when mounting
// fails.
AssetFs mounted(const TempGameDir& dir) {
  auto afs = mount_game_dir(dir.root());
  EXPECT_TRUE(afs.ok()) << afs.error().message();
  return std::move(*afs);
}

// The INI names five archives. se.arc is named by none yet still mounts, found by the scan and
// placed last with the Effect kind. The others keep the order of their INI sections.
TEST(AssetFsTest, SampleGameMountsAndEveryAssetIsFound) {
  TempGameDir dir;
  dir.write_text("Quorel.ini",
                 "[Script]\nfile=mes.arc\nstartup=start.mes\n[Layer]\nfile=cg.arc\n"
                 "[Data]\nfile=data.arc\n[Music]\nfile=bgm.arc\n[Voice]\nfile=voice.arc\n");
  const Bytes script = pattern("mes", 5000);
  const Bytes image = pattern("AKB image rows ", 9000);
  dir.write_arc("mes.arc", kFixed,
                {packed_entry("start.mes", script), plain_entry("sub\\other.mes", to_bytes("o"))});
  dir.write_arc("cg.arc", kVarlen,
                {plain_entry("bg01.akb", image), packed_entry("ev\\ev01.akb", image)});
  dir.write_arc("data.arc", kFixed, {packed_entry("mask.bin", pattern("m", 2000))});
  dir.write_arc("bgm.arc", kVarlen, {plain_entry("title.ogg", to_bytes("OggS title"))});
  dir.write_arc("voice.arc", kFixed, {plain_entry("v001.ogg", to_bytes("OggS voice"))});
  dir.write_arc("se.arc", kVarlen, {packed_entry("click.wav", pattern("RIFF", 3000))});
  dir.write_text("Image/loose.png", "loose png");

  const AssetFs afs = mounted(dir);
  EXPECT_TRUE(afs.warnings().empty());
  ASSERT_EQ(afs.archives().size(), 6u);
  EXPECT_EQ(afs.settings_ini(), dir.path("Quorel.ini"));
  const std::vector<ResourceKind> kinds = {ResourceKind::Script, ResourceKind::Layer,
                                           ResourceKind::Data,   ResourceKind::Music,
                                           ResourceKind::Voice,  ResourceKind::Effect};
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(afs.archives()[i].kind, kinds[i]);

  // Names match regardless of case, and / matches the stored backslash, as START.MES and
  // sub/other.mes show.
  EXPECT_EQ(*afs.open(ResourceKind::Script, "START.MES"), script);
  EXPECT_EQ(text_of(afs.open(ResourceKind::Script, "sub/other.mes")), "o");
  EXPECT_EQ(*afs.open(ResourceKind::Layer, "bg01.akb"), image);
  // With an INI read, Layer archives are never unpacked: the packed entry reads as stored.
  EXPECT_NE(*afs.open(ResourceKind::Layer, "ev/ev01.akb"), image);
  EXPECT_EQ(*afs.open(ResourceKind::Data, "mask.bin"), pattern("m", 2000));
  EXPECT_EQ(text_of(afs.open(ResourceKind::Music, "title.ogg")), "OggS title");
  EXPECT_EQ(text_of(afs.open(ResourceKind::Voice, "V001.OGG")), "OggS voice");
  // Effect archives found by the scan are never unpacked once an INI was read.
  EXPECT_NE(*afs.open(ResourceKind::Effect, "click.wav"), pattern("RIFF", 3000));
  // No archive holds loose.png; it is found in the Image folder for the Layer kind.
  EXPECT_EQ(text_of(afs.open(ResourceKind::Layer, "loose.png")), "loose png");
  // list_names returns stored names with their backslashes and lists archive entries only, not the
  // loose file.
  EXPECT_EQ(afs.list_names(ResourceKind::Layer),
            (std::vector<std::string>{"bg01.akb", "ev\\ev01.akb"}));
  // exists checks one kind. exists_any searches every kind and the loose folders, so
  // image/LOOSE.png resolves through Image.
  EXPECT_TRUE(afs.exists(ResourceKind::Script, "start.mes"));
  EXPECT_FALSE(afs.exists(ResourceKind::Layer, "start.mes"));
  EXPECT_TRUE(afs.exists_any("start.mes"));
  EXPECT_TRUE(afs.exists_any("image/LOOSE.png"));
  EXPECT_FALSE(afs.exists_any("nothing.png"));
}

TEST(AssetFsTest, WithoutIniPackedArchivesUnpack) {
  // With no INI, every archive comes from the scan, including one in a subfolder. The packed layer
  // archive reports compressed() and its entry reads back unpacked. sub/mes.arc is given the
  // Script kind.
  TempGameDir dir;
  const Bytes image = pattern("pixels", 4000);
  dir.write_arc("layer.arc", kVarlen, {packed_entry("a.akb", image)});
  dir.write_arc("sub/mes.arc", kFixed, {plain_entry("start.mes", to_bytes("plain"))});
  const AssetFs afs = mounted(dir);
  ASSERT_EQ(afs.archives().size(), 2u);
  EXPECT_TRUE(afs.archives()[0].archive.compressed());
  EXPECT_FALSE(afs.archives()[1].archive.compressed());
  EXPECT_EQ(afs.archives()[1].kind, ResourceKind::Script);
  EXPECT_EQ(*afs.open(ResourceKind::Layer, "a.akb"), image);
}

// A game held in memory mounts as one on disk does: the INI, its archives,
// a loose folder and lookups that ignore letter case, all read through the
// files handed in.
TEST(AssetFsTest, MountsAGameHeldInMemory) {
  // The root does not exist on disk; the checks before and after show that nothing is created
  // there.
  const fs::path root = "/quorel-memory-game/vfs";
  ASSERT_FALSE(fs::exists(root));
  auto files = std::make_shared<MemoryGameFiles>();
  files->add(root / "Quorel.ini", to_bytes("[Script]\nfile=mes.arc\n[Layer]\nfile=cg.arc\n"));
  const Bytes script = pattern("mes", 5000);
  files->add(root / "mes.arc", fixtures::write_arc(kFixed, {packed_entry("start.mes", script)}));
  files->add(root / "cg.arc", fixtures::write_arc(kVarlen, {plain_entry("bg01.akb", script)}));
  files->add(root / "Image/Loose.PNG", to_bytes("loose png"));

  auto mounted = mount_game_dir(root, files);
  ASSERT_TRUE(mounted.ok()) << mounted.error().message();
  const AssetFs& afs = *mounted;
  // files() hands back the very object that was passed in, not a copy.
  EXPECT_EQ(&afs.files(), files.get());
  EXPECT_TRUE(afs.warnings().empty());
  EXPECT_EQ(afs.settings_ini(), root / "Quorel.ini");
  // The Image folder is a base directory with its stored spelling.
  EXPECT_EQ(afs.base_dirs(), (std::vector<fs::path>{root, root / "Image"}));
  ASSERT_EQ(afs.archives().size(), 2u);
  EXPECT_EQ(*afs.open(ResourceKind::Script, "START.MES"), script);
  EXPECT_EQ(*afs.open(ResourceKind::Layer, "bg01.akb"), script);
  EXPECT_EQ(text_of(afs.open(ResourceKind::Layer, "loose.png")), "loose png");
  // find_loose returns the stored spelling, Image/Loose.PNG, for a query in any case.
  EXPECT_EQ(afs.find_loose("IMAGE/loose.png"), root / "Image/Loose.PNG");
  EXPECT_FALSE(afs.exists_any("missing.png"));
  // A root that the in-memory files do not hold fails to mount.
  EXPECT_FALSE(mount_game_dir(root / "nowhere", files).ok());
  EXPECT_FALSE(fs::exists(root));
}

TEST(AssetFsTest, BaseDirectories) {
  TempGameDir dir;
  dir.write_text("sys/game.ini", "[script]");
  dir.mkdir("image");
  dir.mkdir("FILES/qevimage");
  dir.mkdir("data");
  dir.write_text("QEVIMAGE", "a file, not a folder");
  const AssetFs afs = mounted(dir);
  // Base directories are the root first, then the folders found, in the order sys, image, data,
  // FILES/qevimage. The file named QEVIMAGE is not a folder and is left out.
  const std::vector<fs::path> expected = {dir.root(), dir.path("sys"), dir.path("image"),
                                          dir.path("data"), dir.path("FILES/qevimage")};
  EXPECT_EQ(afs.base_dirs(), expected);

  TempGameDir flat;
  // A folder holding only the INI has just the root as a base directory.
  flat.write_text("quorel.ini", "[script]");
  EXPECT_EQ(mounted(flat).base_dirs(), std::vector<fs::path>{flat.root()});
}

TEST(AssetFsTest, OneFileUnderTwoKindsAndCompressionSwitches) {
  TempGameDir dir;
  // encode=0 keeps the script archive unpacked, so its packed entry reads back differently from
  // body. encode=abc leaves the choice to entry sizes, which find data2.arc packed. The movie file
  // .\data2.arc names the same file as data, which is opened once and shared by both kinds.
  dir.write_text("quorel.ini",
                 "[script]\nencode=0\n[data]\nfile=data2.arc\nencode=abc\n"
                 "[movie]\nfile=.\\data2.arc\n[voice]\nfile=\n");
  const Bytes body = pattern("scene", 3000);
  dir.write_arc("mes.arc", kFixed, {packed_entry("a.mes", body)});
  dir.write_arc("data2.arc", kFixed, {packed_entry("m.bin", body)});
  dir.write_arc("voice.arc", kVarlen, {packed_entry("v.ogg", body)});
  const AssetFs afs = mounted(dir);
  ASSERT_EQ(afs.archives().size(), 4u);
  EXPECT_EQ(afs.archives()[0].kind, ResourceKind::Script);
  EXPECT_FALSE(afs.archives()[0].archive.compressed());
  EXPECT_EQ(afs.archives()[1].kind, ResourceKind::Data);
  EXPECT_TRUE(afs.archives()[1].archive.compressed()) << "encode=abc decides by entry sizes";
  EXPECT_EQ(afs.archives()[2].kind, ResourceKind::Movie);
  EXPECT_EQ(&afs.archives()[1].archive.entries()[0], &afs.archives()[2].archive.entries()[0])
      << "one file, opened once";
  // voice.arc mounts as the Voice archive and is treated as not compressed, although its entry is
  // packed.
  EXPECT_EQ(afs.archives()[3].kind, ResourceKind::Voice);
  EXPECT_FALSE(afs.archives()[3].archive.compressed());
  EXPECT_EQ(*afs.open(ResourceKind::Movie, "m.bin"), body);
  EXPECT_NE(*afs.open(ResourceKind::Script, "a.mes"), body);
}

TEST(AssetFsTest, LooseFilesWinAndKindsAreKept) {
  TempGameDir dir;
  dir.write_text("Image/bg/BG01.PNG", "loose");
  dir.write_arc("layer.arc", kFixed, {plain_entry("BG\\bg01.png", to_bytes("archived"))});
  dir.write_arc("data.arc", kFixed, {plain_entry("x", to_bytes("data x"))});
  const AssetFs afs = mounted(dir);
  // A loose file outranks an archive entry of the same name, matched regardless of case through
  // Image/bg.
  EXPECT_EQ(text_of(afs.open(ResourceKind::Layer, "BG\\bg01.png")), "loose");
  EXPECT_EQ(afs.find_loose("bg/bg01.png"), dir.path("Image/bg/BG01.PNG"));

  // open searches only the given kind, and its error names the kind and path as Layer:x. open_any
  // goes on to other kinds and finds x in the data archive; when nothing matches, its error shows
  // just the path. open_fallback also finds X in any case.
  const auto miss = afs.open(ResourceKind::Layer, "x");
  ASSERT_FALSE(miss.ok());
  EXPECT_EQ(miss.error().message(), "entry not found: Layer:x");
  EXPECT_EQ(text_of(afs.open_any(ResourceKind::Layer, "x")), "data x");
  const auto none = afs.open_any(ResourceKind::Layer, "nothing\\here.png");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "entry not found: nothing\\here.png");
  EXPECT_EQ(text_of(afs.open_fallback("X")), "data x");
}

TEST(AssetFsTest, LooseLookupsNeverLeaveTheGameRoot) {
  TempGameDir outer;
  outer.write_text("secret.txt", "outside");
  outer.write_text("game/quorel.ini", "[script]");
  outer.write_text("game/Image/a.png", "inside");
  auto afs = mount_game_dir(outer.path("game"));
  ASSERT_TRUE(afs.ok());
  // Each escape, through .., a leading slash or a drive letter, is refused by both find_loose and
  // open_any. A leading slash that climbs nowhere stays inside, so /a.png still finds Image/a.png.
  for (const char* escape : {"../secret.txt", "..\\secret.txt", "Image/../../secret.txt",
                             "/../secret.txt", "C:\\..\\secret.txt"}) {
    EXPECT_EQ(afs->find_loose(escape), std::nullopt) << escape;
    EXPECT_FALSE(afs->open_any(ResourceKind::Data, escape).ok()) << escape;
  }
  EXPECT_EQ(text_of(afs->open(ResourceKind::Layer, "/a.png")), "inside");
}

TEST(AssetFsTest, OversizedLooseFileIsAnErrorNotACrash) {
  TempGameDir dir;
  const fs::path big = dir.write_text("huge.bin", "");
  fs::resize_file(big, kMaxAssetBytes + 1);  // sparse: costs no disk
  // A file one byte past kMaxAssetBytes makes open fail with an Io error instead of being read.
  const AssetFs afs = mounted(dir);
  const auto r = afs.open(ResourceKind::Data, "huge.bin");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ArchiveError::Kind::Io);
}

TEST(AssetFsTest, MountWarningsAndFailures) {
  TempGameDir dir;
  // The broken mes.arc named by the INI gives a "failed to mount" warning with its kind. The
  // broken sub/bad.arc found by the scan gives a "skipped unreadable archive" warning, and the
  // missing layer archive gives none. Paths in warnings begin with <game> in place of the root,
  // and the mount itself still succeeds.
  dir.write_text("quorel.ini", "[script]\nfile=mes.arc\n[layer]\nfile=missing.arc\n");
  dir.write("mes.arc", Bytes{1, 2, 3});
  dir.write("sub/bad.arc", Bytes(8, 0));
  const AssetFs afs = mounted(dir);
  EXPECT_TRUE(afs.archives().empty());
  EXPECT_EQ(afs.warnings(),
            (std::vector<std::string>{
                "failed to mount <game>/mes.arc (Script): invalid archive format: archive too "
                "small (3 bytes)",
                "skipped unreadable archive <game>/sub/bad.arc: invalid archive format: "
                "unrecognized or encrypted .arc header (u32=0x00000000, file_size=8)"}));

  // A root that is a file, or that does not exist, fails the whole mount.
  const auto not_dir = mount_game_dir(dir.path("quorel.ini"));
  ASSERT_FALSE(not_dir.ok());
  EXPECT_EQ(not_dir.error().message(),
            "I/O error: game root is not a directory: " + dir.path("quorel.ini").string());
  EXPECT_FALSE(mount_game_dir(dir.path("missing")).ok());
}

TEST(AssetFsTest, SpecialFilesDoNotStallMounting) {
  // Opening a FIFO for reading blocks until a writer appears. The mount treats a FIFO as not a
  // regular file: the INI FIFO is ignored without a warning, and the data.arc FIFO is skipped with
  // one.
  TempGameDir dir;
  ASSERT_EQ(::mkfifo(dir.path("quorel.ini").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.path("data.arc").c_str(), 0600), 0);
  dir.write_arc("mes.arc", kFixed, {plain_entry("start.mes", to_bytes("s"))});
  const AssetFs afs = mounted(dir);
  EXPECT_EQ(afs.settings_ini(), std::nullopt);
  ASSERT_EQ(afs.archives().size(), 1u);
  ASSERT_EQ(afs.warnings().size(), 1u);
  EXPECT_EQ(afs.warnings()[0],
            "skipped unreadable archive <game>/data.arc: I/O error: not a regular file");
}

TEST(AssetFsTest, FindArchiveFileFallsBackToTheLastComponent) {
  TempGameDir dir;
  // No old/path folder exists, so the lookup falls back to the last component and finds
  // sys/mes.arc. An empty name and a folder name give nothing.
  dir.write_text("sys/quorel.ini", "[script]\nfile=old/path/MES.ARC\n");
  dir.write_arc("sys/mes.arc", kFixed, {plain_entry("start.mes", to_bytes("s"))});
  const AssetFs afs = mounted(dir);
  EXPECT_EQ(find_archive_file(afs, "old\\path\\mes.arc"), dir.path("sys/mes.arc"));
  EXPECT_EQ(find_archive_file(afs, ""), std::nullopt);
  EXPECT_EQ(find_archive_file(afs, "sys"), std::nullopt) << "a folder is no archive";
  ASSERT_EQ(afs.archives().size(), 1u);
  EXPECT_EQ(afs.archives()[0].kind, ResourceKind::Script);
}

TEST(AssetFsTest, MissingAssetRing) {
  TempGameDir dir;
  const AssetFs afs = mounted(dir);
  const auto paths = [&] {
    std::vector<std::string> out;
    for (const MissingAsset& m : afs.missing_assets()) out.push_back(m.path);
    return out;
  };
  // record_miss drops a miss that repeats the latest entry's kind and path, ignoring case, so
  // these three leave one entry. A different kind, or none, starts a new entry, and so does a.png
  // after b.png. A path that normalizes to empty, such as .., is not recorded.
  afs.record_miss(ResourceKind::Layer, "a.png");
  afs.record_miss(ResourceKind::Layer, "A.PNG");
  afs.record_miss(ResourceKind::Layer, "a.png");
  EXPECT_EQ(paths(), std::vector<std::string>{"a.png"});
  afs.record_miss(ResourceKind::Music, "a.png");
  afs.record_miss(std::nullopt, "a.png");
  afs.record_miss(std::nullopt, "A.png");
  afs.record_miss(ResourceKind::Layer, "b.png");
  afs.record_miss(ResourceKind::Layer, "a.png");
  afs.record_miss(ResourceKind::Layer, "..");
  EXPECT_EQ(paths(), (std::vector<std::string>{"a.png", "a.png", "a.png", "b.png", "a.png"}));
  EXPECT_EQ(afs.missing_assets()[2], (MissingAsset{"a.png", std::nullopt}));

  // The checks pin kMissingAssetLimit at 32: these 32 misses fill the ring exactly, pushing out
  // the five earlier entries, and m32 then evicts the oldest, m0.
  for (int i = 0; i < 32; ++i) afs.record_miss(ResourceKind::Data, "m" + std::to_string(i));
  const auto all = afs.missing_assets();
  ASSERT_EQ(all.size(), kMissingAssetLimit);
  EXPECT_EQ(all.front().path, "m0");
  EXPECT_EQ(all.back().path, "m31");
  afs.record_miss(ResourceKind::Data, "m32");
  EXPECT_EQ(afs.missing_assets().front().path, "m1");

  // open_logged records a NotFound, nothing else.
  TempGameDir other;
  other.write_arc("data.arc", kFixed, [] {
    auto bad = plain_entry("bad.bin", to_bytes("xyz"));
    bad.unpacked_size = 50;  // a packed entry that cannot unpack
    return std::vector<fixtures::ArcFixtureEntry>{bad};
  }());
  const AssetFs logged = mounted(other);
  // The path is normalized before it is recorded, so C:\Game\se\a.wav is stored as a.wav. The Lzss
  // failure of bad.bin is not recorded.
  EXPECT_FALSE(logged.open_logged(ResourceKind::Data, "C:\\Game\\se\\a.wav").ok());
  const auto lzss = logged.open_logged(ResourceKind::Data, "bad.bin");
  ASSERT_FALSE(lzss.ok());
  EXPECT_EQ(lzss.error().kind, ArchiveError::Kind::Lzss);
  EXPECT_EQ(logged.missing_assets(), (std::vector<MissingAsset>{{"a.wav", ResourceKind::Data}}));
}

TEST(AssetFsTest, MissingRingIsSafeAcrossThreads) {
  TempGameDir dir;
  const AssetFs afs = mounted(dir);
  std::vector<std::thread> threads;
  // Four threads call record_miss and missing_assets on one ring at once. After 800 distinct
  // misses the ring must end exactly full.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&afs, t] {
      for (int i = 0; i < 200; ++i) {
        afs.record_miss(ResourceKind::Layer, "t" + std::to_string(t) + "_" + std::to_string(i));
        (void)afs.missing_assets();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(afs.missing_assets().size(), kMissingAssetLimit);
}

TEST(NormalizeGamePathTest, Cases) {
  // Paths with a drive or a leading slash keep only their last component: C:\Game\se\a.wav gives
  // a.wav and /data/bgm/01.ogg gives 01.ogg. Spaces are trimmed, and empty, . and .. parts are
  // dropped rather than resolved, so bgm\..\se/./a.wav gives bgm/se/a.wav and d:/a/.. gives a. A
  // bare .., a blank path or a bare drive gives an empty string, and letter case is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Game\\se\\a.wav", "a.wav"},
      {"/data/bgm/01.ogg", "01.ogg"},
      {"bgm\\..\\se/./a.wav", "bgm/se/a.wav"},
      {"  ./x//y/ ", "x/y"},
      {"..", ""},
      {"", ""},
      {"   ", ""},
      {"C:", ""},
      {"d:/a/..", "a"},
      {"Image/BG01.png", "Image/BG01.png"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_game_path(in), out) << in;
}

}  // namespace
}  // namespace quorel
