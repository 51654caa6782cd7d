// Whole files as read-only bytes without copying them: a private read-only
// mapping of the file, or, where the system cannot map it, the bytes read
// into memory. Font files are used this way: a system CJK collection weighs
// tens of megabytes of which a game draws a few hundred glyphs, and only the
// pages a glyph needs are ever brought in.
//
// A mapping lives as long as its last user. Every open of the same file while
// a mapping of it lives, in this engine instance or another of the process,
// shares that mapping. A file replaced by a rename keeps serving the bytes it
// had to those who mapped it; the next open maps the new file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "common/bytes.h"
#include "common/file_read.h"
#include "common/result.h"

namespace quorel {

class MappedFile {
 public:
  // The regular file at `path`, of at most `limit` bytes, opened as every
  // file read is (common/file_read: without blocking, regular files only).
  // Shares a live mapping of the same file (device, inode, size and
  // modification time) instead of opening it again.
  static Result<std::shared_ptr<const MappedFile>, FileError> open(
      const std::filesystem::path& path, std::uint64_t limit);
  // Bytes that are already in memory, owned from now on.
  static std::shared_ptr<const MappedFile> from_bytes(Bytes bytes);

  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  // False when the bytes were read or handed over instead.
  bool mapped() const { return mapped_; }

 private:
  MappedFile() = default;
  static Result<std::shared_ptr<const MappedFile>, FileError> load(const ReadOnlyFile& file,
                                                                   std::uint64_t size);

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  Bytes owned_;                           // from_bytes
  std::unique_ptr<std::uint8_t[]> read_;  // read because the file could not be mapped
};

// What MappedFile::open did in this process so far.
struct MappedFileStats {
  std::uint64_t opens = 0;         // files opened (a shared mapping opens nothing)
  std::uint64_t shared = 0;        // opens answered by a live mapping
  std::uint64_t bytes_mapped = 0;  // sizes of the mappings made
  std::uint64_t bytes_read = 0;    // bytes read into memory where mapping failed
};
MappedFileStats mapped_file_stats();

}  // namespace quorel
