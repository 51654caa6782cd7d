/*
 * Implements GameFiles twice: SystemGameFiles over std::filesystem and ReadOnlyFile, and
 * MemoryGameFiles over two maps keyed by memory_path_key, one of file bytes and one of sorted
 * folder listings. Adding to memory registers the name in its folder and creates every folder
 * above it, so kind, list and open agree on what exists. Opened memory files share the stored
 * bytes, so replacing a path later leaves open handles reading the old bytes.
 */
#include "platform/game_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace quorel {

namespace fs = std::filesystem;

namespace {

class SystemGameFile final : public GameFile {
 public:
  explicit SystemGameFile(ReadOnlyFile file) : file_(std::move(file)) {}
  Result<std::uint64_t, FileError> size() const override { return file_.size(); }
  Result<void, FileError> read_exact(std::uint64_t offset, std::uint8_t* dst,
                                     std::uint64_t count) const override {
    return file_.read_exact(offset, dst, count);
  }

 private:
  ReadOnlyFile file_;
};

class MemoryGameFile final : public GameFile {
 public:
  explicit MemoryGameFile(std::shared_ptr<const Bytes> bytes) : bytes_(std::move(bytes)) {}
  Result<std::uint64_t, FileError> size() const override { return bytes_->size(); }
  Result<void, FileError> read_exact(std::uint64_t offset, std::uint8_t* dst,
                                     std::uint64_t count) const override {
    // Written as two tests so offset + count cannot overflow: with 10 bytes, offset 8 and count 3,
    // the count exceeds the 2 bytes left and gives UnexpectedEof.
    if (offset > bytes_->size() || count > bytes_->size() - offset) {
      return Err(FileError{FileError::Kind::UnexpectedEof});
    }
    // A zero count copies nothing, so dst is not touched.
    if (count > 0) std::memcpy(dst, bytes_->data() + offset, static_cast<std::size_t>(count));
    return {};
  }

 private:
  std::shared_ptr<const Bytes> bytes_;
};

}  // namespace

fs::path memory_path_key(const fs::path& path) {
  fs::path p = path.lexically_normal();
  // lexically_normal turns "/a/./b/" into "/a/b/", whose empty filename is dropped to give "/a/b";
  // the root "/" has no relative path and stays as it is.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

FileKind SystemGameFiles::kind(const fs::path& path) const {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (fs::is_regular_file(st)) return FileKind::Regular;
  if (fs::is_directory(st)) return FileKind::Directory;
  // fs::status follows links and reports errors through ec, and a status that could not be read
  // counts as nonexistent, giving None.
  return fs::exists(st) ? FileKind::Other : FileKind::None;
}

std::optional<std::vector<std::string>> SystemGameFiles::list(const fs::path& dir) const {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An error while advancing ends the listing but still returns the names gathered so far.
    if (ec) break;
    names.push_back(it->path().filename().native());
  }
  return names;
}

Result<std::unique_ptr<GameFile>, FileError> SystemGameFiles::open(const fs::path& path) const {
  QUOREL_TRY(ReadOnlyFile file, ReadOnlyFile::open(path));
  return std::unique_ptr<GameFile>(std::make_unique<SystemGameFile>(std::move(file)));
}

fs::path SystemGameFiles::canonical(const fs::path& path) const {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  return ec ? path : resolved;
}

Result<Bytes, FileError> read_bounded(const GameFiles& files, const fs::path& path,
                                      std::uint64_t limit) {
  QUOREL_TRY(const auto file, files.open(path));
  return read_all_bounded(*file, limit);
}

std::shared_ptr<const GameFiles> make_system_game_files() {
  return std::make_shared<SystemGameFiles>();
}

void MemoryGameFiles::enter(const fs::path& key) {
  const fs::path parent = key.parent_path();
  // The root is its own parent, which ends the upward recursion through add_dir.
  if (parent == key || key.filename().empty()) return;  // the root
  add_dir(parent);
  std::vector<std::string>& names = dirs_[parent];
  const std::string name = key.filename().native();
  const auto at = std::lower_bound(names.begin(), names.end(), name);
  // Inserting at lower_bound keeps each folder's names in byte order with no duplicates.
  if (at == names.end() || *at != name) names.insert(at, name);
}

void MemoryGameFiles::add_dir(const fs::path& path) {
  const fs::path key = memory_path_key(path);
  // Only a newly created folder is entered in its parent, so repeated adds stop climbing at the
  // first folder already known.
  if (dirs_.emplace(key, std::vector<std::string>{}).second) enter(key);
}

void MemoryGameFiles::add(const fs::path& path, Bytes bytes) {
  const fs::path key = memory_path_key(path);
  files_[key] = std::make_shared<const Bytes>(std::move(bytes));
  enter(key);
}

FileKind MemoryGameFiles::kind(const fs::path& path) const {
  const fs::path key = memory_path_key(path);
  if (files_.count(key)) return FileKind::Regular;
  if (dirs_.count(key)) return FileKind::Directory;
  return FileKind::None;
}

std::optional<std::vector<std::string>> MemoryGameFiles::list(const fs::path& dir) const {
  const auto it = dirs_.find(memory_path_key(dir));
  if (it == dirs_.end()) return std::nullopt;
  return it->second;
}

Result<std::unique_ptr<GameFile>, FileError> MemoryGameFiles::open(const fs::path& path) const {
  const fs::path key = memory_path_key(path);
  const auto it = files_.find(key);
  if (it != files_.end()) {
    return std::unique_ptr<GameFile>(std::make_unique<MemoryGameFile>(it->second));
  }
  // A path known only as a folder reports EISDIR, and anything else reports ENOENT.
  return Err(FileError{FileError::Kind::Os, dirs_.count(key) ? EISDIR : ENOENT});
}

fs::path MemoryGameFiles::canonical(const fs::path& path) const { return memory_path_key(path); }

}  // namespace quorel
