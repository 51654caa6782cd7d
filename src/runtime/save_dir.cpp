#include "runtime/save_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "encoding/unicode.h"
#include "ini/ini.h"

namespace quorel {
namespace fs = std::filesystem;

namespace {


bool is_plain_name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// Closes a descriptor on every path out of a scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int close() {
    if (fd_ < 0) return 0;
    const int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace

fs::path temporary_path(const fs::path& dir, const std::string& target_name) {
  static std::atomic<std::uint64_t> counter{0};
  return dir / (std::string(kSaveTemporaryPrefix) + target_name + "#" + std::to_string(::getpid()) +
                "-" + std::to_string(counter.fetch_add(1)));
}

std::optional<std::string> sanitize_save_file_name(std::string_view name) {
  const std::string_view trimmed = trim_white_space(name);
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

std::vector<fs::path> find_file_case_insensitive(const fs::path& dir, std::string_view name) {
  std::vector<fs::path> found;
  const std::string wanted = ascii_lower(name);
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().native();
    if (!is_valid_utf8(entry) || ascii_lower(entry) != wanted) continue;
    if (is_regular_no_follow(it->path())) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

Result<fs::path, int> write_temporary(SaveIo& io, const fs::path& dir,
                                      const std::string& target_name, ByteView bytes) {
  const fs::path temp = temporary_path(dir, target_name);
  int created = -1;
  if (const int err = io.create(temp, created); err != 0) {
    if (created >= 0) ::close(created);
    return Err{err};
  }
  Fd fd(created);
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
  Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.valid()) (void)io.sync(dir_fd.get());
}

bool is_regular_no_follow(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
  if (is_regular_no_follow(joined)) return joined;
  auto matches = find_file_case_insensitive(root_, *plain);
  if (!matches.empty()) return std::move(matches.front());
  return joined;
}

std::optional<Bytes> SaveFolder::read(std::string_view name) const {
  const auto path = resolve(name);
  if (!path) return std::nullopt;
  // O_NOFOLLOW: a symbolic link planted in the folder is never read through.
  Fd fd(::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(st.st_size) > kMaxSaveFileBytes) return std::nullopt;
  Bytes bytes(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // the file shrank while we read it
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

Result<void, SaveWriteError> SaveFolder::write(std::string_view name, ByteView bytes) const {
  const auto path = resolve(name);
  if (!path) return Err{SaveWriteError{SaveWriteError::Kind::UnsafeName, {}}};
  std::error_code ec;
  fs::create_directories(root_, ec);
  if (ec) {
    return Err{SaveWriteError{SaveWriteError::Kind::CreateFolder, OsError::from_errno(ec.value())}};
  }
  const auto failed = [](int errnum) {
    return Err{SaveWriteError{SaveWriteError::Kind::Write, OsError::from_errno(errnum)}};
  };

  const fs::path dir = path->parent_path();
  auto temp = write_temporary(*io_, dir, path->filename().native(), bytes);
  if (!temp) return failed(temp.error());
  if (const int err = io_->rename(*temp, *path); err != 0) {
    ::unlink(temp->c_str());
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
  for (const fs::path& p : find_file_case_insensitive(root_, name)) remove(p);
  return first_error;
}

void SaveFolder::remove_stale_temporaries() const {
  if (root_.empty()) return;
  std::error_code ec;
  for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
    if (is_temporary_name(it->path().filename().native()) && is_regular_no_follow(it->path())) {
      ::unlink(it->path().c_str());
    }
  }
}

}  // namespace quorel
