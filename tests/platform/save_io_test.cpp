// The save folder's steps: the system's, and the folder held in memory that
// tests use in its place, which must answer each step as the system does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "fixtures/text/font_builder.h"
#include "platform/memory_save_folder.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;

// Copies each character of the view into one byte, so an empty view gives empty Bytes and "hello"
// gives five bytes.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Flattens entries to (name, kind) pairs and sorts them by name, then kind, so two folders listing
// the same entries in different orders still compare equal.
std::vector<std::pair<std::string, FileKind>> sorted(std::vector<SaveEntry> entries) {
  std::vector<std::pair<std::string, FileKind>> out;
  for (const SaveEntry& e : entries) out.emplace_back(e.name, e.kind);
  std::sort(out.begin(), out.end());
  return out;
}

// One step on one set of steps under `root`: its answer and what it gave.
struct Outcome {
  // The error number the step returned, 0 when it succeeded.
  int code = 0;
  // What the step gave back (read bytes, a listing or a stamp description); empty for steps that
  // give nothing.
  std::string detail;
  // The defaulted comparison checks both fields, so a matching code with different contents still
  // fails EXPECT_EQ.
  bool operator==(const Outcome&) const = default;
};
using Step = std::function<Outcome(SaveIo&, const fs::path&)>;

// Runs create, write_all, sync and close in that order. The answer is the first error of write or
// sync, otherwise close's answer. If create fails, its error comes back at once and no descriptor
// is used.
Outcome write_file(SaveIo& io, const fs::path& path, std::string_view text) {
  int fd = -1;
  if (const int err = io.create(path, fd); err != 0) return {err, {}};
  const Bytes bytes = bytes_of(text);
  int err = io.write_all(fd, bytes.data(), bytes.size());
  // Sync runs only after a complete write; a failed write skips it.
  if (err == 0) err = io.sync(fd);
  // Close runs whenever create succeeded, even after a failed write or sync, so the descriptor is
  // always given back.
  const int closed = io.close(fd);
  return {err != 0 ? err : closed, {}};
}

// The detail is whatever read left in `out`, even when it answered an error, so both sides must
// agree on that too.
Outcome read_file(SaveIo& io, const fs::path& path, std::uint64_t limit) {
  Bytes out;
  const int err = io.read(path, limit, out);
  return {err, std::string(out.begin(), out.end())};
}

// Builds "name:kind " for each entry in sorted order, with the kind as its enum's integer and a
// trailing space. With a folder "a" and a file "y" it gives "a:<n> y:<m> ".
Outcome list_folder(SaveIo& io, const fs::path& dir) {
  std::vector<SaveEntry> entries;
  const int err = io.list(dir, entries);
  std::string detail;
  for (const auto& [name, kind] : sorted(entries)) {
    detail += name + ":" + std::to_string(static_cast<int>(kind)) + " ";
  }
  return {err, detail};
}

// The false asks for the path itself, not a link's target. Only the type and, for regular files,
// the size go into the detail; times and inodes differ between the two sides and are left out.
Outcome stamp_of(SaveIo& io, const fs::path& path) {
  FileStamp st;
  const int err = io.stamp(path, false, st);
  if (err != 0) return {err, {}};
  return {0, std::string(S_ISREG(st.mode) ? "file " : S_ISDIR(st.mode) ? "folder " : "other ") +
                 (S_ISREG(st.mode) ? std::to_string(st.size) : std::string())};
}

// The rows run in order against both a memory folder and a real temporary folder, so each row sees
// what earlier rows left behind. For example, "create over a file" runs after "write" has made
// s/x.
TEST(MemorySaveFolder, AnswersEachStepAsTheSystemDoes) {
  struct Row {
    const char* what;
    Step step;
  };
  // State through the rows: create_folders makes s and s/a, and s/x gets "hello" and is renamed to
  // s/y. Unlinking the folder s/a must answer the same on both sides. Unlinking s/y removes it, so
  // the final listing compares what is left in s.
  const Row rows[] = {
      {"read of nothing", [](SaveIo& io, const fs::path& r) { return read_file(io, r / "s/x", 9); }},
      {"list of nothing", [](SaveIo& io, const fs::path& r) { return list_folder(io, r / "s"); }},
      {"create without its folder",
       [](SaveIo& io, const fs::path& r) { return write_file(io, r / "s/x", "no"); }},
      {"folders", [](SaveIo& io, const fs::path& r) { return Outcome{io.create_folders(r / "s/a"), {}}; }},
      {"folders again",
       [](SaveIo& io, const fs::path& r) { return Outcome{io.create_folders(r / "s/a"), {}}; }},
      {"write", [](SaveIo& io, const fs::path& r) { return write_file(io, r / "s/x", "hello"); }},
      {"create over a file",
       [](SaveIo& io, const fs::path& r) { return write_file(io, r / "s/x", "again"); }},
      {"read", [](SaveIo& io, const fs::path& r) { return read_file(io, r / "s/x", 5); }},
      {"read above the limit",
       [](SaveIo& io, const fs::path& r) { return read_file(io, r / "s/x", 4); }},
      {"read of a folder", [](SaveIo& io, const fs::path& r) { return read_file(io, r / "s", 9); }},
      {"stamp of a file", [](SaveIo& io, const fs::path& r) { return stamp_of(io, r / "s/x"); }},
      {"stamp of a folder", [](SaveIo& io, const fs::path& r) { return stamp_of(io, r / "s/a"); }},
      {"stamp of nothing", [](SaveIo& io, const fs::path& r) { return stamp_of(io, r / "s/q"); }},
      {"rename", [](SaveIo& io, const fs::path& r) { return Outcome{io.rename(r / "s/x", r / "s/y"), {}}; }},
      {"rename of nothing",
       [](SaveIo& io, const fs::path& r) { return Outcome{io.rename(r / "s/x", r / "s/z"), {}}; }},
      {"rename over a folder",
       [](SaveIo& io, const fs::path& r) { return Outcome{io.rename(r / "s/y", r / "s/a"), {}}; }},
      {"rename into no folder",
       [](SaveIo& io, const fs::path& r) { return Outcome{io.rename(r / "s/y", r / "s/n/y"), {}}; }},
      {"list", [](SaveIo& io, const fs::path& r) { return list_folder(io, r / "s"); }},
      {"list of a file", [](SaveIo& io, const fs::path& r) { return list_folder(io, r / "s/y"); }},
      {"open a folder",
       [](SaveIo& io, const fs::path& r) {
         int fd = -1;
         // A folder descriptor from open_folder is what sync is given here. The outcome is the
         // first non-zero answer among open, sync and close.
         const int err = io.open_folder(r / "s", fd);
         if (err != 0) return Outcome{err, {}};
         const int synced = io.sync(fd);
         return Outcome{synced != 0 ? synced : io.close(fd), {}};
       }},
      {"open a file as a folder",
       [](SaveIo& io, const fs::path& r) {
         int fd = -1;
         // By this row s/y is a file (renamed from s/x), so only open_folder's answer for a
         // non-folder path is compared.
         return Outcome{io.open_folder(r / "s/y", fd), {}};
       }},
      {"unlink a folder", [](SaveIo& io, const fs::path& r) { return Outcome{io.unlink(r / "s/a"), {}}; }},
      {"unlink", [](SaveIo& io, const fs::path& r) { return Outcome{io.unlink(r / "s/y"), {}}; }},
      {"unlink of nothing", [](SaveIo& io, const fs::path& r) { return Outcome{io.unlink(r / "s/y"), {}}; }},
      {"list at the end", [](SaveIo& io, const fs::path& r) { return list_folder(io, r / "s"); }},
  };
  fixtures::TempDir dir;
  SaveIo system;
  MemorySaveFolder memory;
  // This path must not exist on the real disk. The check at the end shows that the memory folder
  // created nothing there.
  const fs::path memory_root = "/memory";
  for (const Row& row : rows) {
    // Tags any failed comparison with the row's name.
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.step(memory, memory_root), row.step(system, dir.path()));
  }
  // The error_code overload does not throw, so a failed query simply counts as not existing.
  std::error_code ec;
  EXPECT_FALSE(fs::exists(memory_root, ec));
}

// The target holds {1, 2}. Reading through the link must answer ELOOP, while reading the target
// directly succeeds.
TEST(SystemSaveIo, NeverReadsThroughALink) {
  fixtures::TempDir dir;
  fixtures::write_file(dir / "real", {1, 2});
  // Everything below depends on the link existing, so this stops the test if symlink fails.
  ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
  SaveIo io;
  Bytes out;
  EXPECT_EQ(io.read(dir / "link", 16, out), ELOOP);
  EXPECT_EQ(io.read(dir / "real", 16, out), 0);
  EXPECT_EQ(out, (Bytes{1, 2}));
  std::vector<SaveEntry> entries;
  ASSERT_EQ(io.list(dir.path(), entries), 0);
  EXPECT_EQ(sorted(entries), (std::vector<std::pair<std::string, FileKind>>{
                                 {"link", FileKind::Other}, {"real", FileKind::Regular}}));
  EXPECT_FALSE(is_regular_no_follow(io, dir / "link"));
  EXPECT_TRUE(is_regular_no_follow(io, dir / "real"));
  FileStamp followed;
  // With true the stamp follows the link, so it reports the target's regular-file mode.
  ASSERT_EQ(io.stamp(dir / "link", true, followed), 0);
  EXPECT_TRUE(S_ISREG(followed.mode));
}

TEST(MemorySaveFolder, StampsComeFromItsOwnClock) {
  // The folder's clock starts at 100 ns, and put stamps the new file with it for both times.
  MemorySaveFolder folder(100);
  folder.put("/s/a", {1});
  FileStamp a, dir_before, dir_after, b;
  ASSERT_EQ(folder.stamp("/s/a", false, a), 0);
  EXPECT_EQ(a.modified_ns, 100);
  EXPECT_EQ(a.changed_ns, 100);
  EXPECT_EQ(folder.now_ns(), 100);
  // This stamp is taken before the clock moves, to compare against the folder after the rename.
  ASSERT_EQ(folder.stamp("/s", true, dir_before), 0);

  // The clock is now 150. Create and rename below stamp with that value.
  folder.advance_ns(50);
  int fd = -1;
  ASSERT_EQ(folder.create("/s/b", fd), 0);
  ASSERT_EQ(folder.close(fd), 0);
  // Renaming the fresh, empty b over a replaces a. It gets b's inode, the size 0 it was created
  // with, and time 150.
  ASSERT_EQ(folder.rename("/s/b", "/s/a"), 0);
  ASSERT_EQ(folder.stamp("/s/a", false, b), 0);
  EXPECT_NE(b.inode, a.inode);  // replaced, not rewritten
  EXPECT_EQ(b.modified_ns, 150);
  EXPECT_EQ(b.size, 0);
  ASSERT_EQ(folder.stamp("/s", true, dir_after), 0);
  // Renaming into the folder updates the folder's modified time, but the folder keeps its inode.
  EXPECT_EQ(dir_after.modified_ns, 150);
  EXPECT_EQ(dir_after.inode, dir_before.inode);
  EXPECT_EQ(folder.contents("/s/a"), Bytes{});
  // Only "a" remains, because the rename moved b rather than copying it.
  EXPECT_EQ(folder.names("/s"), std::vector<std::string>{"a"});
  // set_now_ns sets an absolute value, so the clock can go back from 150 to 7.
  folder.set_now_ns(7);
  EXPECT_EQ(folder.now_ns(), 7);
}

}  // namespace
}  // namespace quorel
