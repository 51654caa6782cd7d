/*
 * Creates or replaces a file with a byte buffer through C stdio, reporting open, write and close
 * failures as "write" demo failures.
 */
#include "demo/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quorel::demo {

Result<void, DemoError> write_output_file(const std::filesystem::path& path, ByteView bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return Err(
        demo_failure("write", "cannot create " + path.string() + ": " + std::strerror(errno)));
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Saved before fclose can change errno, so a short write reports its own cause.
  const int saved_errno = errno;
  if (std::fclose(f) != 0 || !written) {
    return Err(demo_failure("write", "cannot write " + path.string() + ": " +
                                         std::strerror(written ? errno : saved_errno)));
  }
  return {};
}

}  // namespace quorel::demo
