/*
 * Tests discover_cursors and its two file filters on temporary game folders. collect_exe_files and
 * collect_cursor_files take a sorted directory listing and keep the matching regular files in that
 * order. discover_cursors takes its cursor sets from the first executable that holds any cursor
 * group, then adds one set per readable loose .cur or .ani file. describe turns each set into its
 * name, or into "#" and its resource id when it has no name.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/arc/game_dir.h"
#include "fixtures/formats/cursor_files.h"
#include "fixtures/formats/cursor_pe.h"
#include "formats/cursor.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using fixtures::TempGameDir;

// An executable with one cursor group numbered `id`.
Bytes exe_with_cursor(std::uint32_t id) {
  // Resource type 12 is a cursor group, numbered `id`, over cursor resource 1 of type 1; the
  // picture's colour also carries the id.
  fixtures::PeDesc desc;
  desc.resources = {
      {1, 1u, fixtures::cursor_resource(0, 0, fixtures::solid_icon_bitmap(8, 8, 0xFF000000 | id))},
      {12, id, fixtures::cursor_group({{8, 16, 32, 0, 1}})}};
  return fixtures::write_pe(desc).bytes;
}

Bytes exe_without_cursors() { return fixtures::write_pe({}).bytes; }

Bytes cur_file() {
  return fixtures::write_cur(fixtures::solid_icon_bitmap(4, 4, 0xFF112233), 4, 4, 1, 1);
}

std::vector<std::string> file_names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const fs::path& p : paths) out.push_back(p.filename().string());
  return out;
}

std::vector<std::string> describe(const std::vector<CursorSet>& sets) {
  std::vector<std::string> out;
  for (const CursorSet& s : sets) {
    out.push_back(s.name ? *s.name : "#" + std::to_string(s.id.value_or(0)));
  }
  return out;
}

std::vector<fs::path> listing(const TempGameDir& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir.root())) out.push_back(e.path());
  // Sorting gives a fixed byte order, so uppercase names come before lowercase ones.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CursorDiscovery, ExecutableFilter) {
  TempGameDir dir;
  const Bytes exe = exe_without_cursors();
  for (const char* name : {"Game.exe", "Setup.exe", "unins000.exe", "Config.exe", "updater.exe",
                           "installer.exe", "myupdate.exe", "CRASHPAD.EXE", "dxsetup.exe",
                           "vcredist_x86.exe", ".exe", "game.exe.bak", "notes.txt"}) {
    dir.write(name, exe);
  }
  dir.write("empty.exe", Bytes{});
  dir.mkdir("folder.exe");
  // Only three names pass. myupdate.exe is kept while updater.exe, Setup.exe, dxsetup.exe,
  // installer.exe and the other named executables are dropped. The empty file, the directory and
  // names not ending in .exe are dropped too.
  EXPECT_EQ(file_names(collect_exe_files(listing(dir))),
            (std::vector<std::string>{".exe", "Game.exe", "myupdate.exe"}));
}

TEST(CursorDiscovery, ExecutablesAbove64MiBAreNotRead) {
  TempGameDir dir;
  const fs::path big = dir.write("big.exe", exe_with_cursor(3));
  fs::resize_file(big, kMaxCursorSourceBytes + 1);  // sparse: costs no disk
  const fs::path exact = dir.write("edge.exe", exe_with_cursor(4));
  fs::resize_file(exact, kMaxCursorSourceBytes);
  // The limit is inclusive: exactly kMaxCursorSourceBytes passes and one byte more is skipped, so
  // edge.exe supplies the only set.
  EXPECT_EQ(file_names(collect_exe_files(listing(dir))), (std::vector<std::string>{"edge.exe"}));
  EXPECT_EQ(describe(discover_cursors(dir.root())), (std::vector<std::string>{"#4"}));
}

TEST(CursorDiscovery, CursorFileFilter) {
  TempGameDir dir;
  for (const char* name : {"a.cur", "B.ANI", "c.ico", "d.cur.txt"}) dir.write(name, cur_file());
  dir.mkdir("e.cur");
  // Extensions match regardless of case; .ico, a trailing .txt and a directory named e.cur are not
  // taken.
  EXPECT_EQ(file_names(collect_cursor_files(listing(dir))),
            (std::vector<std::string>{"B.ANI", "a.cur"}));
}

TEST(CursorDiscovery, FirstExecutableWithCursorsSuppliesAllSets) {
  TempGameDir dir;
  dir.write("a.exe", exe_without_cursors());
  dir.write("b.exe", exe_with_cursor(20));
  dir.write("c.exe", exe_with_cursor(30));
  // a.exe has no cursors and is passed over; b.exe, the first with one, supplies the set, and
  // c.exe is not used.
  EXPECT_EQ(describe(discover_cursors(dir.root())), (std::vector<std::string>{"#20"}));
  dir.write("a.exe", exe_with_cursor(10));
  // Once a.exe has a cursor, it comes first in name order and wins.
  EXPECT_EQ(describe(discover_cursors(dir.root())), (std::vector<std::string>{"#10"}));
}

TEST(CursorDiscovery, LooseFilesFollowInNameOrder) {
  TempGameDir dir;
  dir.write("Game.exe", exe_with_cursor(7));
  dir.write("b.cur", cur_file());
  const Bytes frame =
      fixtures::write_cur(fixtures::solid_icon_bitmap(2, 2, 0xFF000001), 2, 2, 0, 0);
  dir.write("A.ani", fixtures::write_ani({{frame, frame}, std::nullopt, {}, {}, {}, std::nullopt}));
  dir.write("broken.cur", Bytes{1, 2, 3});
  dir.write("sub/inner.cur", cur_file());
  const auto sets = discover_cursors(dir.root());
  // broken.cur fails to parse and is left out, and sub/inner.cur is not found, so the search does
  // not enter subfolders.
  EXPECT_EQ(describe(sets), (std::vector<std::string>{"#7", "A.ani", "b.cur"}));
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[1].frames.size(), 2u);
  // Loose files carry no resource id.
  EXPECT_EQ(sets[2].id, std::nullopt);
}

TEST(CursorDiscovery, ImageFolderSearchesItsParentToo) {
  for (const char* folder : {"QEVIMAGE", "image", "QevImage"}) {
    SCOPED_TRACE(folder);
    TempGameDir dir;
    dir.write("Game.exe", exe_with_cursor(9));
    dir.write("parent.cur", cur_file());
    dir.write(std::string(folder) + "/own.cur", cur_file());
    const fs::path root = dir.path(folder);
    // Folders named image or QEVIMAGE in any case take their executable from the parent, but
    // parent.cur is not listed: loose files come only from the folder itself. A trailing slash
    // gives the same result.
    EXPECT_EQ(describe(discover_cursors(root)), (std::vector<std::string>{"#9", "own.cur"}));
    EXPECT_EQ(describe(discover_cursors(root.string() + "/")),
              (std::vector<std::string>{"#9", "own.cur"}));
    // An executable of its own wins over the parent's.
    dir.write(std::string(folder) + "/Local.exe", exe_with_cursor(2));
    EXPECT_EQ(describe(discover_cursors(root)), (std::vector<std::string>{"#2", "own.cur"}));
  }
  TempGameDir other;
  other.write("Game.exe", exe_with_cursor(9));
  other.mkdir("images");
  // A folder named images gets no parent search, so it finds nothing.
  EXPECT_TRUE(discover_cursors(other.path("images")).empty());
}

TEST(CursorDiscovery, MissingFolderGivesNothing) {
  TempGameDir dir;
  EXPECT_TRUE(discover_cursors(dir.path("nope")).empty());
  // Both a missing folder and an empty one give an empty list.
  EXPECT_TRUE(discover_cursors(dir.root()).empty());
}

}  // namespace
}  // namespace quorel
