/*
 * Exercises the host's save folder: which names may be written, how a write resolves and replaces
 * a file, and what survives failed or half-finished writes. Faults are injected by subclassing
 * SaveIo, overriding one call to return an errno value and delegating the rest, then installing
 * the subclass with set_save_io before the write it should affect. The commit tests call
 * SaveFolder::write_committed and recover directly and check the folder's listing afterwards. In
 * that listing, temporaries carry the .quorel# prefix and commit records the .quorel#commit#
 * prefix.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "runtime_test_support.h"

namespace quorel {
namespace {

using testing::folder_names;

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::TestGame;

// The cases give the rules: surrounding whitespace is trimmed and only the last component after
// either slash is kept. A .. component anywhere refuses the whole name, as does a name that ends
// in a slash or comes down to a dot. Spaces, non-ASCII bytes, ':' and '#' are refused.
TEST(SaveFileName, Sanitize) {
  // 128 characters, the longest accepted; one more is refused.
  const std::string longest = std::string(124, 'a') + ".dat";
  struct Case {
    std::string name;
    std::optional<std::string> plain;
  };
  const Case cases[] = {
      {"FLAG001", "FLAG001"},
      {"  snapshot_001.json\t", "snapshot_001.json"},
      {"sub/dir/x.dat", "x.dat"},
      {"sub\\x-y_z.dat", "x-y_z.dat"},
      {"./x.dat", "x.dat"},
      {longest, longest},
      {longest + "x", std::nullopt},
      {"../x.dat", std::nullopt},
      {"a/../x.dat", std::nullopt},
      {"a\\..\\x.dat", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"/", std::nullopt},
      {"dir/", std::nullopt},
      {".", std::nullopt},
      {"x/.", std::nullopt},
      {"..", std::nullopt},
      {"a b.dat", std::nullopt},
      {"x\xC3\xA9.dat", std::nullopt},
      {"x:y", std::nullopt},
      {"x#y", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_save_file_name(c.name), c.plain) << c.name;
}

// The target folder does not exist yet, so its absence afterwards shows the refusal comes before
// any directory is created. The 129-character name fails on length alone.
TEST(SaveFolderWrite, UnsafeNameIsRefusedAndNothingIsWritten) {
  TestGame g;
  const fs::path save = g.save.root() / "inner";
  auto host = g.host(save);
  for (const std::string& name : std::vector<std::string>{"../x.dat", "a b.dat", std::string(129, 'a')}) {
    EXPECT_FALSE(host->write_save_file(name, as_bytes("data")));
    EXPECT_EQ(host->stats.warnings.back(), "rejected unsafe save filename: \"" + name + "\"");
  }
  EXPECT_FALSE(fs::exists(g.save_path("x.dat")));
  EXPECT_FALSE(fs::exists(save));  // refused before anything is touched
  EXPECT_EQ(host->stats.saves_written, 0u);
}

TEST(SaveFolderWrite, QuotesAndControlCharactersAreEscapedInTheLogLine) {
  TestGame g;
  auto host = g.host();
  EXPECT_FALSE(host->write_save_file("x\"y\tz\x01", as_bytes("x")));
  EXPECT_EQ(host->stats.warnings.back(), R"(rejected unsafe save filename: "x\"y\tz\u{1}")");
}

TEST(SaveFolderWrite, DirectoriesInTheNameAreDropped) {
  TestGame g;
  auto host = g.host();
  ASSERT_TRUE(host->write_save_file("sub/dir/x.dat", as_bytes("payload")));
  // Only x.dat appears at the root; no sub or dir folder is made.
  EXPECT_EQ(folder_names(g.save.root()), std::vector<std::string>{"x.dat"});
  EXPECT_EQ(file_bytes(g.save_path("x.dat")), Bytes(as_bytes("payload").begin(), as_bytes("payload").end()));
  EXPECT_EQ(host->stats.saves_written, 1u);
}

TEST(SaveFolderWrite, CreatesTheMissingFolder) {
  TestGame g;
  const fs::path nested = g.save.root() / "a" / "b";
  auto host = g.host(nested);
  ASSERT_TRUE(host->write_save_file("onemes.dat", as_bytes("\x01")));
  EXPECT_TRUE(fs::is_regular_file(nested / "onemes.dat"));
}

// A plain file stands where a directory must be created, so the folder cannot be made. The warning
// names the folder as <save> rather than by its path.
TEST(SaveFolderWrite, AFolderThatCannotBeCreatedIsLogged) {
  TestGame g;
  g.save.write_text("blocker", "a file where a folder should be");
  auto host = g.host(g.save.path("blocker") / "saves");
  EXPECT_FALSE(host->write_save_file("FLAG001", as_bytes("x")));
  EXPECT_TRUE(host->stats.warnings.back().starts_with("create_dir_all(<save>) failed: "))
      << host->stats.warnings.back();
}

// A flag write removes its slot's snapshot under both case spellings. Going by the cases, the
// digits after the prefix are read as a number and the snapshot name is rebuilt with three
// characters of zero padding that count the minus sign. So Flag12 removes snapshot_012 and flag-5
// removes snapshot_-05, while snapshot_1234 keeps its four digits. A malformed or out-of-range
// number removes nothing, yet the write itself still succeeds, and snapshot_013 is never touched.
TEST(SaveFolderWrite, FlagFileRemovesThatSlotsSnapshot) {
  struct Case {
    std::string written;
    std::vector<std::string> removed;
  };
  const Case cases[] = {
      {"FLAG012", {"snapshot_012.json", "SNAPSHOT_012.JSON"}},
      {"flag012.dat", {"snapshot_012.json", "SNAPSHOT_012.JSON"}},
      {"Flag12", {"snapshot_012.json", "SNAPSHOT_012.JSON"}},
      {"FLAG1234", {"snapshot_1234.json"}},
      {"FLAG-05", {"snapshot_-05.json"}},
      {"flag-5.dat", {"snapshot_-05.json"}},
      {"FLAG-2147483648", {"snapshot_-2147483648.json"}},
      {"FLAG-2147483649", {}},
      {"FLAG--05", {}},
      {"FLAG-", {}},
      {"FLAGX", {}},
      {"flag.dat", {}},
      {"FLAG99999999999", {}},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, since a removal would otherwise carry into the next one.
    TestGame g;
    const std::vector<std::string> present = {"snapshot_012.json",  "SNAPSHOT_012.JSON",
                                              "snapshot_1234.json", "snapshot_013.json",
                                              "snapshot_-05.json",  "snapshot_-2147483648.json"};
    for (const std::string& n : present) g.save.write_text(n, "{}");
    auto host = g.host();
    ASSERT_TRUE(host->write_save_file(c.written, as_bytes("flags"))) << c.written;
    for (const std::string& n : present) {
      const bool removed = std::find(c.removed.begin(), c.removed.end(), n) != c.removed.end();
      EXPECT_EQ(fs::exists(g.save_path(n)), !removed) << c.written << " / " << n;
    }
  }
}

// Writing FLAG001 overwrites the existing Flag001 and keeps that spelling on disk. A read by yet
// another spelling finds the same file and counts one load.
TEST(SaveFolderPaths, AFileDifferingOnlyInCaseIsReused) {
  TestGame g;
  g.save.write_text("Flag001", "old");
  auto host = g.host();
  ASSERT_TRUE(host->write_save_file("FLAG001", as_bytes("new")));
  EXPECT_EQ(folder_names(g.save.root()), std::vector<std::string>{"Flag001"});
  const auto read = host->read_save_file("flag001");
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(read->begin(), read->end()), "new");
  EXPECT_EQ(host->stats.saves_loaded, 1u);
}

TEST(SaveFolderPaths, AnExactNameWinsAndSeveralMatchesTakeTheFirstInOrder) {
  TestGame g;
  g.save.write_text("b.dat", "lower");
  g.save.write_text("B.DAT", "upper");
  g.save.write_text("B.dat", "mixed");
  auto host = g.host();
  EXPECT_EQ(host->save_folder().resolve("b.dat"), g.save_path("b.dat"));
  // There is no exact match for b.Dat, so the first case-insensitive match in byte order wins:
  // B.DAT sorts before B.dat because 'D' is below 'd'.
  EXPECT_EQ(host->save_folder().resolve("b.Dat"), g.save_path("B.DAT"));
  // A name with no match resolves to a new path in the folder.
  EXPECT_EQ(host->save_folder().resolve("new.dat"), g.save_path("new.dat"));
  // resolve_save_path sanitises first, so a .. name gets no path and a directory prefix is dropped
  // before matching.
  EXPECT_EQ(resolve_save_path(*host, "../new.dat"), std::nullopt);
  EXPECT_EQ(resolve_save_path(*host, "sub/B.dAt"), g.save_path("B.DAT"));
}

// Reads through a link are refused both by exact name and by case-insensitive match. A write
// replaces the link itself with a regular file and leaves the link's target as it was.
TEST(SaveFolderPaths, ASymbolicLinkOutOfTheFolderIsNotFollowed) {
  TestGame g;
  fixtures::TempGameDir outside;
  const fs::path target = outside.write_text("secret.txt", "outside");
  fs::create_symlink(target, g.save_path("x.dat"));
  fs::create_symlink(target, g.save_path("LINK.DAT"));
  auto host = g.host();
  EXPECT_EQ(host->read_save_file("x.dat"), std::nullopt);
  EXPECT_EQ(host->read_save_file("link.dat"), std::nullopt);
  EXPECT_EQ(host->stats.saves_loaded, 0u);

  ASSERT_TRUE(host->write_save_file("x.dat", as_bytes("inside")));
  EXPECT_EQ(file_bytes(target), Bytes(as_bytes("outside").begin(), as_bytes("outside").end()));
  EXPECT_FALSE(fs::is_symlink(g.save_path("x.dat")));
  EXPECT_EQ(file_bytes(g.save_path("x.dat")), Bytes(as_bytes("inside").begin(), as_bytes("inside").end()));
}

// Missing files, directories and names that fail sanitising all read as nothing, and none of them
// counts as a load.
TEST(SaveFolderPaths, ReadsOfMissingOrNonRegularFilesGiveNothing) {
  TestGame g;
  g.save.mkdir("adir");
  auto host = g.host();
  EXPECT_EQ(host->read_save_file("missing.dat"), std::nullopt);
  EXPECT_EQ(host->read_save_file("adir"), std::nullopt);
  EXPECT_EQ(host->read_save_file("../x"), std::nullopt);
  EXPECT_EQ(host->stats.saves_loaded, 0u);
}

// Fails one step of a durable write with an I/O error.
class FailingIo final : public SaveIo {
 public:
  enum class Step { Write, Sync, Rename };
  explicit FailingIo(Step step) : step_(step) {}
  int write_all(int fd, const std::uint8_t* data, std::size_t size) override {
    if (step_ == Step::Write) {
      // Half the bytes reach the temporary before the failure.
      (void)SaveIo::write_all(fd, data, size / 2);
      return ENOSPC;
    }
    return SaveIo::write_all(fd, data, size);
  }
  int sync(int fd) override { return step_ == Step::Sync ? EIO : SaveIo::sync(fd); }
  int rename(const fs::path& from, const fs::path& to) override {
    return step_ == Step::Rename ? EXDEV : SaveIo::rename(from, to);
  }

 private:
  Step step_;
};

// For each failing step the old FLAG001 stays whole and no temporary is left beside it. The
// warning names the spelling passed in, flag001, not the file it resolved to, and nothing counts
// as written.
TEST(SaveFolderWrite, AnInterruptedWriteKeepsThePreviousFileAndNoTemporary) {
  for (const auto step : {FailingIo::Step::Write, FailingIo::Step::Sync, FailingIo::Step::Rename}) {
    TestGame g;
    g.save.write_text("FLAG001", "previous");
    auto host = g.host();
    host->set_save_io(std::make_shared<FailingIo>(step));
    EXPECT_FALSE(host->write_save_file("flag001", as_bytes("replacement bytes")));
    EXPECT_EQ(folder_names(g.save.root()), std::vector<std::string>{"FLAG001"});
    const auto read = host->read_save_file("FLAG001");
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(read->begin(), read->end()), "previous");
    EXPECT_TRUE(host->stats.warnings.back().starts_with("write(<save>/flag001) failed: "))
        << host->stats.warnings.back();
    EXPECT_EQ(host->stats.saves_written, 0u);
  }
}

std::string text_of(const fs::path& path) {
  const auto bytes = file_bytes(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

// Fails the removal of commit records.
class KeepsRecordsIo final : public SaveIo {
 public:
  int unlink(const fs::path& path) override {
    // Only commit records fail to be removed; every other unlink goes through.
    return path.filename().string().starts_with(".quorel#commit#") ? EIO : SaveIo::unlink(path);
  }
};

TEST(SaveFolderCommit, AFileLeftOutRemovesTheSlotsOldOneAndKeepsASharedOne) {
  TestGame g;
  for (const char* name : {"FLAG001", "thm001", "SaveData001.dat", "shared.dat"}) {
    g.save.write_text(name, "old");
  }
  auto host = g.host();
  const SaveFolder folder = host->save_folder();
  const auto bytes = as_bytes("new");
  // An entry without bytes drops the existing file when its last field is true (thm001) and leaves
  // it alone when that field is false (shared.dat).
  const auto written = folder.write_committed({
      {"FLAG001", bytes, true, std::nullopt},
      {"thm001", std::nullopt, false, std::nullopt, true},
      {"shared.dat", std::nullopt, false, std::nullopt, false},
      {"SaveData001.dat", bytes, false, std::nullopt, true},
  });
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, 2u);  // what was written, not what was asked for
  EXPECT_EQ(folder_names(g.save.root()),
            (std::vector<std::string>{"FLAG001", "SaveData001.dat", "shared.dat"}));
  EXPECT_EQ(text_of(g.save_path("FLAG001")), "new");
  EXPECT_EQ(text_of(g.save_path("SaveData001.dat")), "new");
  EXPECT_EQ(text_of(g.save_path("shared.dat")), "old");
}

TEST(SaveFolderCommit, AFinishedCommitIsNotRepeatedOverALaterFile) {
  // The commit finishes but its record cannot be removed; a thumbnail
  // written afterwards must survive the next recovery.
  TestGame g;
  g.save.write_text("thm001", "old");
  auto host = g.host();
  host->set_save_io(std::make_shared<KeepsRecordsIo>());
  const auto bytes = as_bytes("new");
  ASSERT_TRUE(host->save_folder().write_committed({
      {"FLAG001", bytes, true, std::nullopt},
      {"thm001", std::nullopt, false, std::nullopt, true},
      {"snapshot_001.json", bytes, true, std::nullopt},
  }));
  // The commit removes thm001 even though the commit's record stays behind.
  EXPECT_FALSE(fs::exists(g.save_path("thm001")));
  ASSERT_EQ(folder_names(g.save.root()).size(), 3u);  // the record is still there
  host->set_save_io(system_save_io());
  ASSERT_TRUE(host->write_save_file("thm001", as_bytes("later")));
  // Recovery meets the leftover record after thm001 was written again; it must not remove the
  // later file a second time. The record is gone afterwards, since only three names remain.
  EXPECT_TRUE(host->save_folder().recover().empty());
  EXPECT_EQ(folder_names(g.save.root()),
            (std::vector<std::string>{"FLAG001", "snapshot_001.json", "thm001"}));
  EXPECT_EQ(text_of(g.save_path("thm001")), "later");
}

// Counts the syncs of the save folder.
class SyncCountingIo final : public SaveIo {
 public:
  // Counts every sync through this SaveIo, file and folder alike; the test only asks whether there
  // was any.
  int sync(int fd) override {
    ++syncs;
    return SaveIo::sync(fd);
  }
  int syncs = 0;
};

TEST(SaveFolderCommit, RecoverySyncsOnlyWhenItChangedTheFolder) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    bool syncs;
  };
  const Case cases[] = {
      {"empty", {}, false},
      {"saves only", {"FLAG001", "snapshot_001.json"}, false},
      {"stale temporary", {"FLAG001", ".quorel#FLAG001#123-0"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestGame g;
    for (const auto& name : c.files) g.save.write_text(name, "x");
    auto host = g.host();
    const auto io = std::make_shared<SyncCountingIo>();
    host->set_save_io(io);
    EXPECT_TRUE(host->save_folder().recover().empty());
    EXPECT_EQ(io->syncs > 0, c.syncs);
    // A stale temporary is removed, leaving FLAG001 alone; without one every file stays and
    // nothing is synced.
    EXPECT_EQ(folder_names(g.save.root()).size(), c.syncs ? 1u : c.files.size());
  }
}

TEST(SaveFolderWrite, StaleTemporariesAreRemovedWhenAGameOpens) {
  TestGame g;
  g.save.write_text(".quorel#FLAG001#123-0", "half written");
  g.save.write_text("FLAG001", "kept");
  g.save.write_text("notes.txt", "kept");
  g.open();
  EXPECT_EQ(folder_names(g.save.root()), (std::vector<std::string>{"FLAG001", "notes.txt"}));
}

}  // namespace
}  // namespace quorel
