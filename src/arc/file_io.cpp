/*
 * Wraps the platform's game-file calls so that every failure comes back as an ArchiveError,
 * passing success values through unchanged. archive_file_error is the single place where FileError
 * kinds are translated. The open, size and read wrappers and read_whole_file each call the
 * platform once and send any error through it with the same path. The three status checks reduce
 * FileKind to a yes or no.
 */
#include "arc/file_io.h"

#include "common/format.h"

namespace quorel {

// Each FileError kind has its own case. OS failures keep their errno. Size and memory failures put
// the path and the byte counts into the message. The return after the switch covers a kind value
// outside the listed enumerators.
ArchiveError archive_file_error(const FileError& e, const std::filesystem::path& path) {
  switch (e.kind) {
    case FileError::Kind::Os:
      return ArchiveError::from_errno(e.os_error);
    case FileError::Kind::NotRegular:
      return ArchiveError::io("not a regular file");
    case FileError::Kind::TooLarge:
      return ArchiveError::io(
          format("file too large: {} ({} bytes, limit {})", path.string(), e.size, e.limit));
    case FileError::Kind::OutOfMemory:
      return ArchiveError::io(format("out of memory reading {} ({} bytes)", path.string(), e.size));
    // A short read gets its own ArchiveError constructor instead of a text message.
    case FileError::Kind::UnexpectedEof:
      return ArchiveError::unexpected_eof();
    case FileError::Kind::BadOffset:
      return ArchiveError::io(format("offset {} out of range", e.offset));
  }
  return ArchiveError::io("unreadable file");
}

Result<std::unique_ptr<GameFile>, ArchiveError> open_game_file(const GameFiles& files,
                                                               const std::filesystem::path& path) {
  // The opened file is moved out to the caller, which owns it and so decides when it closes.
  auto file = files.open(path);
  if (!file) return Err(archive_file_error(file.error(), path));
  return std::move(file).value();
}

Result<std::uint64_t, ArchiveError> game_file_size(const GameFile& file,
                                                   const std::filesystem::path& path) {
  auto size = file.size();
  if (!size) return Err(archive_file_error(size.error(), path));
  return *size;
}

Result<void, ArchiveError> read_game_file(const GameFile& file, const std::filesystem::path& path,
                                          std::uint64_t offset, std::uint8_t* dst,
                                          std::uint64_t count) {
  // dst must have room for count bytes. Whatever the failure, it is reported against the same
  // path.
  auto read = file.read_exact(offset, dst, count);
  if (!read) return Err(archive_file_error(read.error(), path));
  return {};
}

Result<Bytes, ArchiveError> read_whole_file(const GameFiles& files,
                                            const std::filesystem::path& path,
                                            std::uint64_t limit) {
  // read_bounded enforces the limit. Callers pass kMaxAssetBytes by default and kMaxIniBytes for
  // INI files.
  auto bytes = read_bounded(files, path, limit);
  if (!bytes) return Err(archive_file_error(bytes.error(), path));
  return std::move(bytes).value();
}

// Any kind other than None counts as existing, directories included. is_file_follow is the
// narrower check for regular files.
bool exists_follow(const GameFiles& files, const std::filesystem::path& p) {
  return files.kind(p) != FileKind::None;
}

bool is_dir_follow(const GameFiles& files, const std::filesystem::path& p) {
  return files.kind(p) == FileKind::Directory;
}

bool is_file_follow(const GameFiles& files, const std::filesystem::path& p) {
  return files.kind(p) == FileKind::Regular;
}

}  // namespace quorel
