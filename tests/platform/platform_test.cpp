// The platform record: fresh objects per instance, the default places, the
// font folder listing and the clock tests move by hand.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "common/overwrite_buffer.h"
#include "fixtures/platform/watched_files.h"
#include "fixtures/text/font_builder.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Platform, EachSystemPlatformIsItsOwn) {
  const Platform a = system_platform();
  const Platform b = system_platform();
  ASSERT_TRUE(a.clock && a.fonts && a.save_io);
  // Each call builds its own clock, font and save objects.
  EXPECT_NE(a.clock, b.clock);
  EXPECT_NE(a.fonts, b.fonts);
  EXPECT_NE(a.save_io, b.save_io);
  // The folders are listed once per object: the same record every time.
  EXPECT_EQ(&a.fonts->system_fonts(), &a.fonts->system_fonts());
  EXPECT_NE(&a.fonts->system_fonts(), &b.fonts->system_fonts());
}

TEST(Platform, DefaultPlacesServeDesktopsAndPhones) {
  const auto places = make_system_font_places();
  const auto builtin = places->builtin_files();
  // Seventeen built-in font paths that cover both desktop folders and phone system folders.
  ASSERT_EQ(builtin.size(), 17u);
  EXPECT_EQ(builtin.front(), "/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf");
  EXPECT_EQ(builtin[11], "/system/fonts/NotoSansCJK-Regular.ttc");
  EXPECT_EQ(builtin.back(), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  EXPECT_EQ(places->system_fonts().dirs,
            (std::vector<fs::path>{"/system/fonts", "/product/fonts", "/system_ext/fonts"}));
  EXPECT_EQ(places->named_files().last_resort, "/system/fonts/DroidSansFallback.ttf");
}

TEST(Platform, ListedPlacesAreWhatTheyWereGiven) {
  SystemFontFiles named;
  named.cjk = {"/f/cjk.ttc"};
  named.latin = {};
  named.last_resort = "/f/last.ttf";
  // A ListedFontPlaces returns exactly what it was built with; the SystemFonts here has no folders
  // and one file.
  const ListedFontPlaces places(named, {"/f/one.ttf"}, SystemFonts{{}, {"/f/Roboto-x.ttf"}});
  EXPECT_EQ(places.named_files().cjk, std::vector<std::string>{"/f/cjk.ttc"});
  EXPECT_TRUE(places.named_files().latin.empty());
  EXPECT_EQ(places.named_files().last_resort, "/f/last.ttf");
  EXPECT_EQ(std::vector<fs::path>(places.builtin_files().begin(), places.builtin_files().end()),
            std::vector<fs::path>{"/f/one.ttf"});
  EXPECT_TRUE(places.system_fonts().dirs.empty());
  EXPECT_EQ(places.system_fonts().files, std::vector<fs::path>{"/f/Roboto-x.ttf"});
}

TEST(ManualClock, MovesOnlyWhenTold) {
  // The first argument sets the monotonic time, the second the time since the epoch.
  ManualClock clock(5s, 1'700'000'000s);
  EXPECT_EQ(clock.monotonic(), 5s);
  EXPECT_EQ(clock.since_epoch(), 1'700'000'000s);
  EXPECT_EQ(clock.monotonic(), 5s);
  clock.advance(250ms);
  // advance moves both readings by the same amount, and nothing else moves them.
  EXPECT_EQ(clock.monotonic(), 5250ms);
  EXPECT_EQ(clock.since_epoch(), 1'700'000'000s + 250ms);
}

TEST(SystemClock, NeverGoesBack) {
  const auto clock = make_system_clock();
  const auto first = clock->monotonic();
  EXPECT_GE(clock->monotonic(), first);
  EXPECT_GT(clock->since_epoch(), 1'500'000'000s);  // after 2017
}

TEST(MemoryGameFiles, FoldersFilesAndReads) {
  MemoryGameFiles files;
  files.add("/g/Data/b.arc", {1, 2, 3, 4});
  files.add("/g/a.mes", {9});
  files.add_dir("/g/empty");
  // Parent folders exist as soon as a file under them is added.
  EXPECT_EQ(files.kind("/g"), FileKind::Directory);
  // A "." component and a trailing slash still name the folder.
  EXPECT_EQ(files.kind("/g/./Data/"), FileKind::Directory);
  EXPECT_EQ(files.kind("/g/Data/b.arc"), FileKind::Regular);
  EXPECT_EQ(files.kind("/g/data/b.arc"), FileKind::None);  // names keep their case
  EXPECT_EQ(files.list("/g"), (std::vector<std::string>{"Data", "a.mes", "empty"}));
  EXPECT_EQ(files.list("/"), (std::vector<std::string>{"g"}));
  EXPECT_EQ(files.list("/g/empty"), std::vector<std::string>{});
  // Listing a regular file gives no list at all, unlike an empty folder.
  EXPECT_FALSE(files.list("/g/a.mes").has_value());
  // ".." is resolved against the path text, even through a folder "x" that does not exist.
  EXPECT_EQ(files.canonical("/g/x/../a.mes"), "/g/a.mes");

  auto file = files.open("/g/Data/b.arc");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ((*file)->size().value(), 4u);
  std::uint8_t two[2] = {};
  // Reads two bytes starting at offset 2: the file's last two bytes.
  ASSERT_TRUE((*file)->read_exact(2, two, 2).ok());
  EXPECT_EQ(two[0], 3);
  EXPECT_EQ(two[1], 4);
  // Offset 3 plus two bytes runs past the 4-byte file.
  EXPECT_EQ((*file)->read_exact(3, two, 2).error().kind, FileError::Kind::UnexpectedEof);
  // Errors carry the errno codes the operating system would give.
  EXPECT_EQ(files.open("/g/missing").error(), (FileError{FileError::Kind::Os, ENOENT}));
  EXPECT_EQ(files.open("/g/Data").error(), (FileError{FileError::Kind::Os, EISDIR}));

  EXPECT_EQ(read_bounded(files, "/g/Data/b.arc", 4).value(), (Bytes{1, 2, 3, 4}));
  // A too-large error records both the file size and the limit.
  const FileError too_large = read_bounded(files, "/g/Data/b.arc", 3).error();
  EXPECT_EQ(too_large.kind, FileError::Kind::TooLarge);
  EXPECT_EQ(too_large.size, 4u);
  EXPECT_EQ(too_large.limit, 3u);
}

// Whole-file reads through the game files write the buffer once: each read
// finds the memory as allocated, and the bytes do not depend on what it held.
TEST(GameFilesRead, WritesTheBufferOnce) {
  std::mt19937 rng(43);
  auto memory = std::make_shared<MemoryGameFiles>();
  std::vector<std::pair<fs::path, Bytes>> files;
  for (const std::size_t size : {std::size_t{1}, std::size_t{4096}, std::size_t{70001}}) {
    Bytes content(size);
    for (auto& b : content) b = static_cast<std::uint8_t>(rng());
    const fs::path p = "/g/f" + std::to_string(size);
    memory->add(p, content);
    files.emplace_back(p, std::move(content));
  }
  // Reading the same files under two different fill patterns shows the bytes do not come from what
  // the memory held before.
  for (const std::uint8_t pattern : {0xA5, 0x5A}) {
    const overwrite_fill::ScopedPattern fill(pattern);
    const fixtures::WatchedGameFiles watched(memory);
    for (const auto& [path, content] : files) {
      SCOPED_TRACE(path);
      const auto read = read_bounded(watched, path, content.size());
      ASSERT_TRUE(read.ok());
      EXPECT_EQ(*read, content);
    }
    // One read per file, each checked against the pattern it found.
    EXPECT_EQ(watched.before_reads().size(), files.size());
    EXPECT_TRUE(watched.every_read_found(pattern));
  }
}

// The system's files answer what the file system does; the memory set and
// the system agree on the same tree.
TEST(SystemGameFiles, AgreesWithAMemoryCopy) {
  fixtures::TempDir dir;
  fixtures::write_file(dir / "b.bin", {5, 6});
  fs::create_directory(dir / "sub");
  fixtures::write_file(dir / "sub" / "c.bin", {7});
  MemoryGameFiles memory;
  memory.add(dir / "b.bin", {5, 6});
  memory.add(dir / "sub" / "c.bin", {7});
  const SystemGameFiles system;
  for (const fs::path& p : {dir.path(), dir / "b.bin", dir / "sub", dir / "sub/c.bin",
                            dir / "nothing"}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(system.kind(p), memory.kind(p));
    auto listed = system.list(p);
    // The system listing order is not assumed, so it is sorted before comparing.
    if (listed) std::sort(listed->begin(), listed->end());
    EXPECT_EQ(listed, memory.list(p));
    // The 16-byte limit is above every file size, so the two readers can differ only in how they
    // treat kinds of path.
    const auto a = read_bounded(system, p, 16);
    const auto b = read_bounded(memory, p, 16);
    ASSERT_EQ(a.ok(), b.ok());
    if (a.ok()) {
      EXPECT_EQ(*a, *b);
    } else {
      EXPECT_EQ(a.error(), b.error());
    }
  }
  EXPECT_EQ(system.canonical(dir / "sub/../b.bin"), fs::canonical(dir / "b.bin"));
}

TEST(FontFolders, ListsFontFilesSortedByPath) {
  fixtures::TempDir a, b;
  const auto font = fixtures::build_fixture_font(fixtures::spec_for(U"a"));
  // The extension test ignores case, so Z.TTF is listed.
  fixtures::write_file(a / "Z.TTF", font);
  fixtures::write_file(a / "b.otc", font);
  fixtures::write_file(a / "notes.txt", font);
  // A file named only ".ttf", a text file and a folder named dir.ttf are not listed, and the
  // missing folder is passed over.
  fixtures::write_file(a / ".ttf", font);
  std::filesystem::create_directory(a / "dir.ttf");
  fixtures::write_file(b / "a.ttc", font);
  const std::filesystem::path dirs[] = {b.path(), a.path() / "missing", a.path()};
  std::vector<std::filesystem::path> expected = {a / "Z.TTF", a / "b.otc", b / "a.ttc"};
  // The result is sorted by full path across all folders, not kept in the order the folders were
  // given.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list_font_files_in(dirs), expected);
}

}  // namespace
}  // namespace quorel
