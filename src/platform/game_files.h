// How the game's own files are read: a read-only view of folders and files
// by path. The engine never writes here (saves have their own steps), and
// reads whole files or exact ranges of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/file_read.h"
#include "common/result.h"

namespace quorel {

enum class FileKind : std::uint8_t { None, Regular, Directory, Other };

// One file opened for reading.
class GameFile {
 public:
  virtual ~GameFile() = default;
  // A directory is EISDIR, any other file that is not regular NotRegular.
  virtual Result<std::uint64_t, FileError> size() const = 0;
  // Exactly `count` bytes at `offset`.
  virtual Result<void, FileError> read_exact(std::uint64_t offset, std::uint8_t* dst,
                                             std::uint64_t count) const = 0;
};

class GameFiles {
 public:
  virtual ~GameFiles() = default;
  // What the path names, symbolic links followed; None when it cannot be
  // examined.
  virtual FileKind kind(const std::filesystem::path& path) const = 0;
  // The names in a folder, in listing order; none when it cannot be listed.
  virtual std::optional<std::vector<std::string>> list(const std::filesystem::path& dir) const = 0;
  virtual Result<std::unique_ptr<GameFile>, FileError> open(
      const std::filesystem::path& path) const = 0;
  // One spelling for every path of the same file (links resolved), or the
  // path itself when that cannot be told.
  virtual std::filesystem::path canonical(const std::filesystem::path& path) const = 0;
};

// A whole regular file of at most `limit` bytes.
Result<Bytes, FileError> read_bounded(const GameFiles& files, const std::filesystem::path& path,
                                      std::uint64_t limit);

// The system's file system. It holds nothing, so a caller with no platform
// at hand (a test, the game-folder report) may make one on the spot.
class SystemGameFiles final : public GameFiles {
 public:
  FileKind kind(const std::filesystem::path& path) const override;
  std::optional<std::vector<std::string>> list(const std::filesystem::path& dir) const override;
  Result<std::unique_ptr<GameFile>, FileError> open(
      const std::filesystem::path& path) const override;
  std::filesystem::path canonical(const std::filesystem::path& path) const override;
};

std::shared_ptr<const GameFiles> make_system_game_files();

// The one spelling of a path that tables held in memory key by: "/a/./b/"
// and "/a/b" name one thing.
std::filesystem::path memory_path_key(const std::filesystem::path& path);

// Files held in memory under absolute paths; the folders holding them exist
// by implication. Listing order is byte order.
class MemoryGameFiles final : public GameFiles {
 public:
  void add(const std::filesystem::path& path, Bytes bytes);
  void add_dir(const std::filesystem::path& path);

  FileKind kind(const std::filesystem::path& path) const override;
  std::optional<std::vector<std::string>> list(const std::filesystem::path& dir) const override;
  Result<std::unique_ptr<GameFile>, FileError> open(
      const std::filesystem::path& path) const override;
  std::filesystem::path canonical(const std::filesystem::path& path) const override;

 private:
  // Lists the entry in its folder, making the folders above it.
  void enter(const std::filesystem::path& key);

  std::map<std::filesystem::path, std::shared_ptr<const Bytes>> files_;
  std::map<std::filesystem::path, std::vector<std::string>> dirs_;  // names in byte order
};

}  // namespace quorel
