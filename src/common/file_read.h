// Reading game and font files: opened without blocking (a FIFO in a game
// folder must not stall the host), regular files only, 64-bit offsets
// everywhere (32-bit Android ABIs have a 32-bit size_t), interrupted reads
// retried, and whole-file reads bounded by a size limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <new>
#include <string>

#include "common/bytes.h"
#include "common/result.h"

namespace quorel {

// Why a read failed. Each component turns it into its own error type.
struct FileError {
  enum class Kind : std::uint8_t {
    Os,             // `os_error` says why (ENOENT, EISDIR, ...)
    NotRegular,     // a FIFO, socket or device
    TooLarge,       // `size` is above `limit`
    OutOfMemory,    // no memory for `size` bytes
    UnexpectedEof,  // the file ended before the bytes asked for
    BadOffset,      // an offset past what the platform can seek to
  };
  Kind kind = Kind::Os;
  int os_error = 0;
  std::uint64_t size = 0;    // TooLarge, OutOfMemory: the file's size
  std::uint64_t limit = 0;   // TooLarge: the caller's limit
  std::uint64_t offset = 0;  // BadOffset

  // The platform's text of `os_error` ("No such file or directory").
  std::string os_text() const;
  bool operator==(const FileError&) const = default;
};

// A file opened for reading; closed when the object goes.
class ReadOnlyFile {
 public:
  static Result<ReadOnlyFile, FileError> open(const std::filesystem::path& path);
  ReadOnlyFile(ReadOnlyFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  ReadOnlyFile& operator=(ReadOnlyFile&& o) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // The size from the open file's status; a directory is EISDIR, any other
  // file that is not regular NotRegular.
  Result<std::uint64_t, FileError> size() const;
  // Exactly `count` bytes at `offset`.
  Result<void, FileError> read_exact(std::uint64_t offset, std::uint8_t* dst,
                                     std::uint64_t count) const;
  // The open descriptor, still owned by this object (a mapping is made from it).
  int descriptor() const { return fd_; }

 private:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A whole regular file of at most `limit` bytes.
Result<Bytes, FileError> read_file_bounded(const std::filesystem::path& path, std::uint64_t limit);

// The same over an opened file of any kind with size() and read_exact().
template <class File>
Result<Bytes, FileError> read_all_bounded(const File& file, std::uint64_t limit) {
  QUOREL_TRY(const std::uint64_t size, file.size());
  FileError sized;
  sized.size = size;
  sized.limit = limit;
  if (size > limit) {
    sized.kind = FileError::Kind::TooLarge;
    return Err(sized);
  }
  Bytes out;
  try {
    out.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    sized.kind = FileError::Kind::OutOfMemory;
    return Err(sized);
  }
  QUOREL_TRY_VOID(file.read_exact(0, out.data(), size));
  return out;
}

}  // namespace quorel
