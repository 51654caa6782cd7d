// The steps of reading and writing the save folder, each one system call
// wide so that tests can fail any single step, a port can route them
// elsewhere, and a test can hold a whole save folder in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/game_files.h"

namespace quorel {

// What a file's metadata tells of its contents. A write, a replacement,
// a removal or a change of mode shows in one of these, except a second change
// within one tick of the file system's coarse clock.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;  // as st_mode: the file type bits tell its kind
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;  // since the epoch
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// One entry of a listed folder: its kind is the entry's own, so a symbolic
// link is Other whatever it leads to.
struct SaveEntry {
  std::string name;
  FileKind kind = FileKind::None;
};

// The system's own steps; tests derive from it and fail one step at a time.
class SaveIo {
 public:
  virtual ~SaveIo() = default;
  // Each answers 0 on success, else an error number.

  // --- Writing ---
  // Creates a new file (never through a symbolic link) for writing; its
  // descriptor goes to `fd`.
  virtual int create(const std::filesystem::path& path, int& fd);
  virtual int write_all(int fd, const std::uint8_t* data, std::size_t size);
  virtual int sync(int fd);
  virtual int close(int fd);
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to);
  virtual int unlink(const std::filesystem::path& path);
  // Creates the folder and the ones above it that are missing.
  virtual int create_folders(const std::filesystem::path& dir);
  // Opens a folder so that renames in it can be synced; its descriptor goes
  // to `fd`.
  virtual int open_folder(const std::filesystem::path& dir, int& fd);

  // --- Reading ---
  // The whole regular file, never read through a symbolic link (ELOOP); a
  // file of another kind is EINVAL, one above `limit` bytes EFBIG. A file
  // that shrinks while read gives the bytes it still had.
  virtual int read(const std::filesystem::path& path, std::uint64_t limit, Bytes& out);
  // The folder's entries in listing order.
  virtual int list(const std::filesystem::path& dir, std::vector<SaveEntry>& out);
  // The file's stamp; a symbolic link is stamped itself unless `follow`.
  virtual int stamp(const std::filesystem::path& path, bool follow, FileStamp& out);
  // Nanoseconds since the epoch on the clock file times are taken from.
  virtual std::int64_t now_ns();
};

// A fresh set of the system's steps.
std::shared_ptr<SaveIo> system_save_io();

// The system's clock of file times, in nanoseconds since the epoch.
std::int64_t file_clock_now_ns();

// The path names a regular file itself, not a symbolic link to one.
bool is_regular_no_follow(SaveIo& io, const std::filesystem::path& path);

}  // namespace quorel
