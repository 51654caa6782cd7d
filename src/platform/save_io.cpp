/*
 * Carries out SaveIo's steps with POSIX calls, each answering 0 or the errno of the call that
 * failed. A write goes through create, write_all, sync and close on a descriptor that the caller
 * keeps. read owns its descriptor through ScopedFd, so every early return closes it. Times come
 * from CLOCK_REALTIME.
 */
#include "platform/save_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <new>
#include <system_error>

namespace quorel {

namespace fs = std::filesystem;

namespace {

std::int64_t nanoseconds(const timespec& t) {
  // For example, 2 s and 500 ns give 2'000'000'500.
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Closes a descriptor on every path out of a scope.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    // A negative descriptor comes from a failed open and is left alone.
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

FileKind kind_of(fs::file_type type) {
  switch (type) {
    case fs::file_type::regular:
      return FileKind::Regular;
    case fs::file_type::directory:
      return FileKind::Directory;
    case fs::file_type::none:
    case fs::file_type::not_found:
      return FileKind::None;
    default:
      // Everything else, such as a symbolic link or a FIFO, is Other.
      return FileKind::Other;
  }
}

}  // namespace

int SaveIo::create(const fs::path& path, int& fd) {
  // O_EXCL makes the call fail with EEXIST when a file or link already exists at the path, and the
  // 0666 mode is trimmed by the umask.
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd >= 0 ? 0 : errno;
}

int SaveIo::write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked: with 10 bytes and a first write of 4, the loop goes
    // on to write the remaining 6.
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // The write was interrupted before it wrote anything, so the loop tries again.
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int SaveIo::sync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int SaveIo::close(int fd) { return ::close(fd) == 0 ? 0 : errno; }

int SaveIo::rename(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int SaveIo::unlink(const fs::path& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int SaveIo::create_folders(const fs::path& dir) {
  std::error_code ec;
  // An existing folder is not an error, and an error_code that holds no error has value 0.
  fs::create_directories(dir, ec);
  return ec.value();
}

int SaveIo::open_folder(const fs::path& dir, int& fd) {
  fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd >= 0 ? 0 : errno;
}

int SaveIo::read(const fs::path& path, std::uint64_t limit, Bytes& out) {
  // O_NOFOLLOW: a symbolic link planted in the folder is never read through;
  // O_NONBLOCK: nor does a FIFO stall the reader.
  const ScopedFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  struct stat st{};
  // fstat works on the open descriptor, so the kind and size checked belong to the very file being
  // read.
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  if (static_cast<std::uint64_t>(st.st_size) > limit) return EFBIG;
  Bytes bytes;
  try {
    // A size the allocator cannot meet answers ENOMEM instead of throwing.
    bytes.resize(static_cast<std::size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;  // the file shrank while we read it
    got += static_cast<std::size_t>(n);
  }
  // A file that shrank gives only the bytes read, and one that grew is cut at the size fstat gave.
  bytes.resize(got);
  out = std::move(bytes);
  return 0;
}

int SaveIo::list(const fs::path& dir, std::vector<SaveEntry>& out) {
  out.clear();
  std::error_code ec;
  // An error opening or advancing the listing stops it, and the entries read before the error stay
  // in `out`.
  fs::directory_iterator it(dir, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    // The listing's own type where it gives one, else the entry's lstat.
    std::error_code type_ec;
    // symlink_status does not follow links, so a link's kind is its own.
    const fs::file_type type = it->symlink_status(type_ec).type();
    out.push_back({it->path().filename().native(),
                   type_ec ? FileKind::None : kind_of(type)});
  }
  return ec.value();
}

int SaveIo::stamp(const fs::path& path, bool follow, FileStamp& out) {
  struct stat st{};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return errno;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.mode = static_cast<std::uint32_t>(st.st_mode);
  out.size = static_cast<std::int64_t>(st.st_size);
  out.modified_ns = nanoseconds(st.st_mtim);
  out.changed_ns = nanoseconds(st.st_ctim);
  return 0;
}

std::int64_t SaveIo::now_ns() { return file_clock_now_ns(); }

std::shared_ptr<SaveIo> system_save_io() { return std::make_shared<SaveIo>(); }

std::int64_t file_clock_now_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return nanoseconds(t);
}

bool is_regular_no_follow(SaveIo& io, const fs::path& path) {
  FileStamp st;
  // The stamp is taken without following links, so a symbolic link has its own mode and is not
  // regular, and any stamp error answers false.
  return io.stamp(path, false, st) == 0 && S_ISREG(st.mode);
}

}  // namespace quorel
