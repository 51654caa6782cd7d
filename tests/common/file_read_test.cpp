/*
 * Tests file reading against files made in a fresh temporary directory for each test. It covers
 * the size limit of read_file_bounded, the refusal of missing, directory and FIFO paths, and reads
 * at offsets through ReadOnlyFile. The last test reads through a fill pattern and checks that
 * whole-file reads write their destination buffer only once.
 */
#include "common/file_read.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/overwrite_buffer.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;

class FileReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer, and the
    // string then names the directory it created.
    std::string tmpl = (fs::temp_directory_path() / "quorel_file_read_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of teardown.
    fs::remove_all(dir_, ec);
  }
  fs::path write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete when the path is returned. Binary mode writes the bytes unchanged.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  fs::path dir_;
};

TEST_F(FileReadTest, WholeFilesUpToTheLimit) {
  const fs::path p = write("six", "abcdef");
  // A limit equal to the file size is accepted, so 6 bytes read with limit 6.
  const auto bytes = read_file_bounded(p, 6);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(*bytes, Bytes({'a', 'b', 'c', 'd', 'e', 'f'}));
  const auto empty = read_file_bounded(write("empty", ""), 0);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());

  // One byte over the limit fails, and the error reports both numbers: size 6 and limit 5.
  const auto over = read_file_bounded(p, 5);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind, FileError::Kind::TooLarge);
  EXPECT_EQ(over.error().size, 6u);
  EXPECT_EQ(over.error().limit, 5u);
}

TEST_F(FileReadTest, OnlyRegularFilesAreRead) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* what;
    fs::path path;
    FileError::Kind kind;
    int os_error;
  };
  // A missing path and a directory fail with the system's error number. The FIFO is caught by its
  // file type first, so it reports no error number.
  const Case cases[] = {
      {"missing", dir_ / "missing", FileError::Kind::Os, ENOENT},
      {"directory", dir_, FileError::Kind::Os, EISDIR},
      // A FIFO with no writer would block a plain open(); it is refused at once.
      {"fifo", dir_ / "fifo", FileError::Kind::NotRegular, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The 1 MiB limit is far above any of these sizes, so only the kind of file decides the
    // outcome.
    const auto r = read_file_bounded(c.path, 1 << 20);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_EQ(r.error().os_error, c.os_error);
  }
  // os_text turns the error number into the platform's message text.
  EXPECT_EQ((FileError{FileError::Kind::Os, ENOENT}.os_text()), "No such file or directory");
}

TEST_F(FileReadTest, ReadsAtOffsetsEndAtTheFileEnd) {
  const auto file = ReadOnlyFile::open(write("ten", "0123456789"));
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(*file->size(), 10u);
  std::uint8_t buf[4] = {};
  // An offset of 6 with 4 bytes ends exactly at byte 10, the end of the file, so the read
  // succeeds.
  ASSERT_TRUE(file->read_exact(6, buf, 4).ok());
  EXPECT_EQ(std::string(buf, buf + 4), "6789");
  // From offset 8 only two bytes remain, so asking for four is an unexpected end of file rather
  // than a partial read.
  const auto short_read = file->read_exact(8, buf, 4);
  ASSERT_FALSE(short_read.ok());
  EXPECT_EQ(short_read.error().kind, FileError::Kind::UnexpectedEof);
  // An offset of 2^63, far beyond the file, is reported as a bad offset, and the error carries the
  // offset.
  const auto far = file->read_exact(std::uint64_t{1} << 63, buf, 1);
  ASSERT_FALSE(far.ok());
  EXPECT_EQ(far.error().kind, FileError::Kind::BadOffset);
  EXPECT_EQ(far.error().offset, std::uint64_t{1} << 63);
}

// A file in memory whose reads note any destination byte that no longer
// holds the fill pattern, i.e. that was cleared before the read.
struct PatternCheckingFile {
  Bytes content;
  std::uint8_t pattern = 0;
  // This field is mutable because read_exact is const, yet it must count what it finds.
  mutable std::uint64_t cleared = 0;

  Result<std::uint64_t, FileError> size() const { return content.size(); }
  Result<void, FileError> read_exact(std::uint64_t offset, std::uint8_t* dst,
                                     std::uint64_t count) const {
    // Before copying, it counts each destination byte that no longer holds the pattern.
    for (std::uint64_t i = 0; i < count; ++i) cleared += dst[i] != pattern;
    // The copy is skipped for zero bytes, where an empty content may have no data pointer.
    if (count > 0) std::memcpy(dst, content.data() + offset, static_cast<std::size_t>(count));
    return {};
  }
};

// Whole-file reads write the buffer once: the bytes are the file's whatever
// the fresh memory held, and the read finds the memory as allocated.
// QUOREL_FILE_READ_ROUNDS=n tries more sizes.
TEST_F(FileReadTest, WholeFileReadsWriteTheBufferOnce) {
  const char* rounds_env = std::getenv("QUOREL_FILE_READ_ROUNDS");
  // Without the variable the test runs 12 rounds. A value atoi cannot read gives 0 rounds.
  const int rounds = rounds_env ? std::atoi(rounds_env) : 12;
  std::mt19937 rng(41);
  for (int round = 0; round < rounds; ++round) {
    // Round 0 reads an empty file. Every third round after it may reach 299,999 bytes, and the
    // others stay under 5,000.
    const std::size_t size = round == 0 ? 0 : rng() % (round % 3 == 0 ? 300000 : 5000);
    Bytes content(size);
    for (auto& b : content) b = static_cast<std::uint8_t>(rng());
    const fs::path p =
        write("f" + std::to_string(round), std::string(content.begin(), content.end()));
    SCOPED_TRACE(testing::Message() << "size " << size);
    // Each file is read under two different patterns, so a byte that happens to equal one pattern
    // cannot pass for untouched memory under both.
    for (const std::uint8_t pattern : {0xA5, 0x5A}) {
      const overwrite_fill::ScopedPattern fill(pattern);
      const auto from_disk = read_file_bounded(p, size);
      ASSERT_TRUE(from_disk.ok());
      EXPECT_EQ(*from_disk, content);
      const PatternCheckingFile file{content, pattern};
      const auto from_memory = read_all_bounded(file, size);
      ASSERT_TRUE(from_memory.ok());
      EXPECT_EQ(*from_memory, content);
      // No byte was changed between allocation and the read, so the read was the only write.
      EXPECT_EQ(file.cleared, 0u);
    }
  }
}

}  // namespace
}  // namespace quorel
