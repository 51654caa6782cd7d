/*
 * Checks MappedFile::open against read_file_bounded: for any path and size limit, both must give
 * the same bytes or the same error. Each test gets a fresh temporary folder. Opening the same file
 * again while a MappedFile for it is alive returns the same object, which the counters from
 * mapped_file_stats show. A file replaced by a rename, or rewritten with another size, is opened
 * as a new object. from_bytes builds an object from memory that is not mapped.
 */
#include "platform/mapped_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace quorel {
namespace {

namespace fs = std::filesystem;

class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "quorel_mapped_file_XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's writable buffer.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing in TearDown.
    fs::remove_all(dir_, ec);
  }
  fs::path write(const std::string& name, const Bytes& bytes) {
    const fs::path p = dir_ / name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is returned.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  fs::path dir_;
};

Bytes view_of(const MappedFile& f) { return Bytes(f.bytes().begin(), f.bytes().end()); }

// The mapping gives the bytes and the errors the whole-file read gives, for
// files of random sizes around page boundaries and the limit.
TEST_F(MappedFileTest, SameBytesAndErrorsAsTheWholeFileRead) {
  const char* runs_env = std::getenv("QUOREL_MAPPED_FILE_RUNS");
  // The environment variable can raise or lower the number of runs.
  const int runs = runs_env ? std::atoi(runs_env) : 24;
  std::mt19937 rng(38);
  for (int i = 0; i < runs; ++i) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // The first six runs use fixed sizes at zero and around page boundaries; later runs pick
    // random sizes below five pages.
    const std::size_t sizes[] = {0, 1, page - 1, page, page + 1, 3 * page + 7};
    const std::size_t size = i < 6 ? sizes[i] : rng() % (5 * page);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    const fs::path p = write("f" + std::to_string(i), bytes);
    // Every third non-empty run sets the limit one byte below the size to force a too-large error.
    // Otherwise the limit is the size or one more; for example size 4096 gives a limit of 4096 or
    // 4097.
    const std::uint64_t limit = (i % 3 == 0 && size > 0) ? size - 1 : size + (rng() % 2);
    SCOPED_TRACE(testing::Message() << "size " << size << " limit " << limit);
    const auto read = read_file_bounded(p, limit);
    const auto mapped = MappedFile::open(p, limit);
    ASSERT_EQ(mapped.ok(), read.ok());
    if (read.ok()) {
      EXPECT_EQ(view_of(**mapped), *read);
      // Empty files read without error but are not mapped.
      EXPECT_EQ((*mapped)->mapped(), size > 0);
    } else {
      EXPECT_EQ(mapped.error(), read.error());
    }
  }
}

TEST_F(MappedFileTest, OnlyRegularFilesAreOpened) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  // A missing path, a folder and a FIFO must all fail, with the same error from both readers.
  for (const fs::path& p : {dir_ / "missing", dir_, dir_ / "fifo"}) {
    SCOPED_TRACE(p.string());
    const auto mapped = MappedFile::open(p, 1 << 20);
    const auto read = read_file_bounded(p, 1 << 20);
    ASSERT_FALSE(mapped.ok());
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(mapped.error(), read.error());
  }
}

TEST_F(MappedFileTest, OneMappingPerFileWhileItLives) {
  const fs::path p = write("font.ttf", Bytes(10000, 0x5A));
  {
    const MappedFileStats before = mapped_file_stats();
    auto a = MappedFile::open(p, 1 << 20);
    // A path with a "." component names the same file, so the same object comes back.
    auto b = MappedFile::open(dir_ / "." / "font.ttf", 1 << 20);  // another name, same file
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->get(), b->get());
    const MappedFileStats after = mapped_file_stats();
    EXPECT_EQ(after.opens - before.opens, 1u);
    EXPECT_EQ(after.shared - before.shared, 1u);
    EXPECT_EQ(after.bytes_mapped - before.bytes_mapped, 10000u);
    // The second open shares the existing mapping, so nothing is read and only 10000 bytes are
    // mapped.
    EXPECT_EQ(after.bytes_read, before.bytes_read);
    // A smaller limit still holds for a shared file.
    const auto limited = MappedFile::open(p, 9999);
    ASSERT_FALSE(limited.ok());
    EXPECT_EQ(limited.error().kind, FileError::Kind::TooLarge);
  }
  // Gone with its last user: the next open maps the file again.
  const MappedFileStats released = mapped_file_stats();
  ASSERT_TRUE(MappedFile::open(p, 1 << 20).ok());
  EXPECT_EQ(mapped_file_stats().opens - released.opens, 1u);
}

TEST_F(MappedFileTest, FileReplacedByARenameKeepsItsBytes) {
  const Bytes old_bytes(5000, 0x11);
  const Bytes new_bytes(5000, 0x22);  // same size: only the identity tells them apart
  const fs::path p = write("font.ttf", old_bytes);
  auto old_file = MappedFile::open(p, 1 << 20);
  ASSERT_TRUE(old_file.ok());
  // The rename replaces the path's directory entry; the old mapping still shows the old file's
  // bytes.
  fs::rename(write("next.ttf", new_bytes), p);
  EXPECT_EQ(view_of(**old_file), old_bytes);
  auto new_file = MappedFile::open(p, 1 << 20);
  ASSERT_TRUE(new_file.ok());
  EXPECT_NE(new_file->get(), old_file->get());
  EXPECT_EQ(view_of(**new_file), new_bytes);
  EXPECT_EQ(view_of(**old_file), old_bytes);
}

TEST_F(MappedFileTest, FileRewrittenInPlaceIsNotShared) {
  const fs::path p = write("font.ttf", Bytes(300, 1));
  auto first = MappedFile::open(p, 1 << 20);
  ASSERT_TRUE(first.ok());
  write("font.ttf", Bytes(200, 2));  // truncated and rewritten: another size
  auto second = MappedFile::open(p, 1 << 20);
  ASSERT_TRUE(second.ok());
  EXPECT_NE(second->get(), first->get());
  EXPECT_EQ(view_of(**second), Bytes(200, 2));
}

TEST(MappedFile, BytesInMemory) {
  const auto f = MappedFile::from_bytes({1, 2, 3});
  // Bytes given in memory are not a mapping.
  EXPECT_FALSE(f->mapped());
  EXPECT_EQ(view_of(*f), Bytes({1, 2, 3}));
}

}  // namespace
}  // namespace quorel
