/*
 * Wraps a POSIX descriptor in a move-only owner that opens files read-only, reports a size only
 * for regular files, and reads exact byte ranges with pread. read_file_bounded chains open with
 * read_all_bounded, so the caller gets either every byte of the file or one FileError.
 */
#include "common/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <system_error>

namespace quorel {

std::string FileError::os_text() const { return std::system_category().message(os_error); }

Result<ReadOnlyFile, FileError> ReadOnlyFile::open(const std::filesystem::path& path) {
  int fd;
  do {
    // Non-blocking, so that opening a FIFO returns at once; size() then
    // refuses anything but a regular file.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Err(FileError{FileError::Kind::Os, errno});
  return ReadOnlyFile(fd);
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& o) noexcept {
  // The self check keeps a self-move from closing the descriptor it would keep; the old descriptor
  // is closed before it is replaced.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::uint64_t, FileError> ReadOnlyFile::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Err(FileError{FileError::Kind::Os, errno});
  if (S_ISDIR(st.st_mode)) return Err(FileError{FileError::Kind::Os, EISDIR});
  if (!S_ISREG(st.st_mode) || st.st_size < 0) return Err(FileError{FileError::Kind::NotRegular});
  return static_cast<std::uint64_t>(st.st_size);
}

Result<void, FileError> ReadOnlyFile::read_exact(std::uint64_t offset, std::uint8_t* dst,
                                                 std::uint64_t count) const {
  constexpr std::uint64_t kMaxOffset =
      static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  while (count > 0) {
    // Checked on every pass, because the offset grows with each read and must still fit off_t for
    // pread.
    if (offset > kMaxOffset) {
      FileError e{FileError::Kind::BadOffset};
      e.offset = offset;
      return Err(e);
    }
    // At most 1 GiB per call, so the count fits a 32-bit size_t and stays below what ssize_t can
    // return.
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, std::uint64_t{1} << 30));
    const ssize_t got = ::pread(fd_, dst, chunk, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return Err(FileError{FileError::Kind::Os, errno});
    }
    // pread returning 0 means end of file; without this check the loop would never finish.
    if (got == 0) return Err(FileError{FileError::Kind::UnexpectedEof});
    dst += got;
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::uint64_t>(got);
  }
  return {};
}

Result<Bytes, FileError> read_file_bounded(const std::filesystem::path& path, std::uint64_t limit) {
  QUOREL_TRY(const ReadOnlyFile file, ReadOnlyFile::open(path));
  return read_all_bounded(file, limit);
}

}  // namespace quorel
