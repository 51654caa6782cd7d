/*
 * Holds the file steps of the save folder. Names are cut to a plain last component, looked up
 * exactly and then ignoring ASCII case, and written through a synced temporary that is renamed
 * over the target, followed by a folder sync. All I/O goes through SaveIo, and Fd closes
 * descriptors on every exit. Temporaries carry kSaveTemporaryPrefix, the target name, the process
 * id and a counter, so writes within one process or across processes get distinct names.
 */
#include "runtime/save_dir.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "encoding/unicode.h"
#include "ini/ini.h"

namespace quorel {
namespace fs = std::filesystem;

namespace {


// Only ASCII letters, digits, '-', '.' and '_' pass; a space or any non-ASCII byte rejects the
// whole name.
bool is_plain_name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// Closes a descriptor through the folder's steps on every path out of a
// scope.
class Fd {
 public:
  Fd(SaveIo& io, int fd) : io_(io), fd_(fd) {}
  ~Fd() { close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // After the first close, the descriptor is set to -1, so the destructor does not close it twice;
  // an explicit close reports the close error.
  int close() {
    if (fd_ < 0) return 0;
    const int err = io_.close(fd_);
    fd_ = -1;
    return err;
  }

 private:
  SaveIo& io_;
  int fd_;
};

}  // namespace

fs::path temporary_path(const fs::path& dir, const std::string& target_name) {
  // The counter is shared by all threads: target FLAG001 in process 1234 with count 0 gives the
  // prefix followed by FLAG001#1234-0.
  static std::atomic<std::uint64_t> counter{0};
  return dir / (std::string(kSaveTemporaryPrefix) + target_name + "#" + std::to_string(::getpid()) +
                "-" + std::to_string(counter.fetch_add(1)));
}

std::optional<std::string> sanitize_save_file_name(std::string_view name) {
  const std::string_view trimmed = trim_white_space(name);
  // The length limit applies to the trimmed name, before any folders are cut away.
  if (trimmed.empty() || trimmed.size() > kMaxSaveFileNameBytes) return std::nullopt;
  std::string_view last;
  std::size_t start = 0;
  while (true) {
    const std::size_t sep = trimmed.find_first_of("/\\", start);
    const std::string_view part =
        trimmed.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
    if (part == "..") return std::nullopt;
    last = part;
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  if (!std::all_of(last.begin(), last.end(), is_plain_name_byte)) return std::nullopt;
  return std::string(last);
}

std::vector<fs::path> find_file_case_insensitive(SaveIo& io, const fs::path& dir,
                                                 std::string_view name) {
  std::vector<fs::path> found;
  const std::string wanted = ascii_lower(name);
  std::vector<SaveEntry> entries;
  (void)io.list(dir, entries);  // what could be listed before a failure
  for (const SaveEntry& entry : entries) {
    // Names that are not valid UTF-8 and non-regular entries are skipped; sorting makes the first
    // match the same on every call.
    if (!is_valid_utf8(entry.name) || ascii_lower(entry.name) != wanted) continue;
    if (entry.kind == FileKind::Regular) found.push_back(dir / entry.name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

Result<fs::path, int> write_temporary(SaveIo& io, const fs::path& dir,
                                      const std::string& target_name, ByteView bytes) {
  const fs::path temp = temporary_path(dir, target_name);
  int created = -1;
  if (const int err = io.create(temp, created); err != 0) {
    // A failed create that still handed back a descriptor has it closed here.
    if (created >= 0) (void)io.close(created);
    return Err{err};
  }
  Fd fd(io, created);
  // Write, sync and close run in that order, and the first error wins; on any failure the
  // temporary is unlinked, so no partial file stays behind.
  int err = io.write_all(fd.get(), bytes.data(), bytes.size());
  if (err == 0) err = io.sync(fd.get());
  const int close_err = fd.close();
  if (err == 0) err = close_err;
  if (err != 0) {
    (void)io.unlink(temp);
    return Err{err};
  }
  return temp;
}

void sync_folder(SaveIo& io, const fs::path& dir) {
  // A rename becomes durable only with the folder synced. Some file systems
  // refuse to sync a folder; the file is in place either way.
  int opened = -1;
  const int err = io.open_folder(dir, opened);
  Fd dir_fd(io, opened);
  // A folder that cannot be opened or synced is ignored.
  if (err == 0 && dir_fd.valid()) (void)io.sync(dir_fd.get());
}

SaveFolder::SaveFolder(fs::path root, std::shared_ptr<SaveIo> io)
    : root_(std::move(root)), io_(std::move(io)) {}

bool SaveFolder::is_temporary_name(std::string_view name) {
  return name.starts_with(kSaveTemporaryPrefix);
}

std::optional<fs::path> SaveFolder::resolve(std::string_view name) const {
  if (root_.empty()) return std::nullopt;
  const auto plain = sanitize_save_file_name(name);
  if (!plain) return std::nullopt;
  fs::path joined = root_ / *plain;
  // An exact regular file, with no link followed, wins; otherwise the first case-insensitive match
  // wins; otherwise the exact path is returned for a new file.
  if (is_regular_no_follow(*io_, joined)) return joined;
  auto matches = find_file_case_insensitive(*io_, root_, *plain);
  if (!matches.empty()) return std::move(matches.front());
  return joined;
}

std::optional<Bytes> SaveFolder::read(std::string_view name) const {
  const auto path = resolve(name);
  if (!path) return std::nullopt;
  Bytes bytes;
  if (io_->read(*path, kMaxSaveFileBytes, bytes) != 0) return std::nullopt;
  return bytes;
}

Result<void, SaveWriteError> SaveFolder::write(std::string_view name, ByteView bytes) const {
  const auto path = resolve(name);
  if (!path) return Err{SaveWriteError{SaveWriteError::Kind::UnsafeName, {}}};
  if (const int err = io_->create_folders(root_); err != 0) {
    return Err{SaveWriteError{SaveWriteError::Kind::CreateFolder, OsError::from_errno(err)}};
  }
  const auto failed = [](int errnum) {
    return Err{SaveWriteError{SaveWriteError::Kind::Write, OsError::from_errno(errnum)}};
  };

  // The temporary goes in the target's own folder, so the rename never crosses folders.
  const fs::path dir = path->parent_path();
  auto temp = write_temporary(*io_, dir, path->filename().native(), bytes);
  if (!temp) return failed(temp.error());
  // On a failed rename the temporary is removed and the old file stays as it was.
  if (const int err = io_->rename(*temp, *path); err != 0) {
    (void)io_->unlink(*temp);
    return failed(err);
  }
  sync_folder(*io_, dir);
  return {};
}

int SaveFolder::remove_all_cases(std::string_view name) const {
  if (root_.empty()) return 0;
  int first_error = 0;
  const auto remove = [&](const fs::path& p) {
    const int err = io_->unlink(p);
    // A file already gone is removed; a folder of that name is no save file.
    if (err != 0 && err != ENOENT && err != EISDIR && first_error == 0) first_error = err;
  };
  remove(root_ / std::string(name));  // a link is removed, never followed
  // After the exact name, every case variant in the folder is removed too, so FLAG001 and flag001
  // both go.
  for (const fs::path& p : find_file_case_insensitive(*io_, root_, name)) remove(p);
  return first_error;
}

}  // namespace quorel
