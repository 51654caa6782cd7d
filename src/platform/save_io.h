// The steps of a durable write into the save folder, each one system call
// wide so that tests can fail any single step and a port can route them
// elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace quorel {

// The system's own steps; tests derive from it and fail one step at a time.
class SaveIo {
 public:
  virtual ~SaveIo() = default;
  // Each answers 0 on success, else an error number.
  // Creates a new file (never through a symbolic link) for writing; its
  // descriptor goes to `fd`.
  virtual int create(const std::filesystem::path& path, int& fd);
  virtual int write_all(int fd, const std::uint8_t* data, std::size_t size);
  virtual int sync(int fd);
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to);
  virtual int unlink(const std::filesystem::path& path);
};

// A fresh set of the system's steps.
std::shared_ptr<SaveIo> system_save_io();

}  // namespace quorel
