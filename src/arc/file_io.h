// Small POSIX file helpers of the archive layer: 64-bit offsets everywhere
// (32-bit Android ABIs have a 32-bit size_t), interrupted reads retried, and
// every failure an ArchiveError::Io. Files are opened, read and closed at once.
#pragma once

#include <cstdint>
#include <filesystem>

#include "arc/error.h"
#include "common/result.h"
#include "encoding/encoding.h"

namespace quorel {

// Whole-file reads refuse anything larger: far above any real asset, and an
// error is better than an out-of-memory crash of the host.
inline constexpr std::uint64_t kMaxAssetBytes = 512ull << 20;
inline constexpr std::uint64_t kMaxIniBytes = 4ull << 20;

class ReadOnlyFile {
 public:
  static Result<ReadOnlyFile, ArchiveError> open(const std::filesystem::path& path);
  ReadOnlyFile(ReadOnlyFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  ReadOnlyFile& operator=(ReadOnlyFile&& o) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // Size from the open file's status.
  Result<std::uint64_t, ArchiveError> size() const;
  // Reads exactly `count` bytes at `offset`; ending early is an unexpected-EOF Io error.
  Result<void, ArchiveError> read_exact(std::uint64_t offset, std::uint8_t* dst,
                                        std::uint64_t count) const;

 private:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Status checks that follow symbolic links; a path that cannot be examined
// counts as absent.
bool exists_follow(const std::filesystem::path& p);
bool is_dir_follow(const std::filesystem::path& p);
bool is_file_follow(const std::filesystem::path& p);

// Reads a whole regular file of at most `limit` bytes.
Result<Bytes, ArchiveError> read_whole_file(const std::filesystem::path& path,
                                            std::uint64_t limit = kMaxAssetBytes);

}  // namespace quorel
