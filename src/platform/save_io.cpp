#include "platform/save_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quorel {

namespace fs = std::filesystem;

int SaveIo::create(const fs::path& path, int& fd) {
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd >= 0 ? 0 : errno;
}

int SaveIo::write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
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

int SaveIo::rename(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int SaveIo::unlink(const fs::path& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

std::shared_ptr<SaveIo> system_save_io() { return std::make_shared<SaveIo>(); }

}  // namespace quorel
