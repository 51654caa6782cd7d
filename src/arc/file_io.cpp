#include "arc/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <new>
#include <system_error>

#include "common/format.h"

namespace quorel {

Result<ReadOnlyFile, ArchiveError> ReadOnlyFile::open(const std::filesystem::path& path) {
  int fd;
  do {
    // Non-blocking, so that a FIFO in a game folder cannot stall the host;
    // size() refuses anything but a regular file.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Err(ArchiveError::from_errno(errno));
  return ReadOnlyFile(fd);
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& o) noexcept {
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

Result<std::uint64_t, ArchiveError> ReadOnlyFile::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Err(ArchiveError::from_errno(errno));
  if (S_ISDIR(st.st_mode)) return Err(ArchiveError::from_errno(EISDIR));
  if (!S_ISREG(st.st_mode)) return Err(ArchiveError::io("not a regular file"));
  if (st.st_size < 0) return Err(ArchiveError::io("negative file size"));
  return static_cast<std::uint64_t>(st.st_size);
}

Result<void, ArchiveError> ReadOnlyFile::read_exact(std::uint64_t offset, std::uint8_t* dst,
                                                    std::uint64_t count) const {
  constexpr std::uint64_t kMaxOffset =
      static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  while (count > 0) {
    if (offset > kMaxOffset) return Err(ArchiveError::io(format("offset {} out of range", offset)));
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, std::uint64_t{1} << 30));
    const ssize_t got = ::pread(fd_, dst, chunk, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return Err(ArchiveError::from_errno(errno));
    }
    if (got == 0) return Err(ArchiveError::unexpected_eof());
    dst += got;
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::uint64_t>(got);
  }
  return {};
}

Result<Bytes, ArchiveError> read_whole_file(const std::filesystem::path& path,
                                            std::uint64_t limit) {
  QUOREL_TRY(auto file, ReadOnlyFile::open(path));
  QUOREL_TRY(const std::uint64_t size, file.size());
  if (size > limit) {
    return Err(ArchiveError::io(
        format("file too large: {} ({} bytes, limit {})", path.string(), size, limit)));
  }
  Bytes out;
  try {
    out.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return Err(
        ArchiveError::io(format("out of memory reading {} ({} bytes)", path.string(), size)));
  }
  QUOREL_TRY_VOID(file.read_exact(0, out.data(), size));
  return out;
}

bool exists_follow(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::status(p, ec));
}

bool is_dir_follow(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::status(p, ec));
}

bool is_file_follow(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::status(p, ec));
}

}  // namespace quorel
