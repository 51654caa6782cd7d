#include "platform/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <compare>
#include <limits>
#include <map>
#include <mutex>
#include <new>

namespace quorel {
namespace {

// Which file a mapping holds. Size and modification time are part of it, so
// that a file rewritten in place is mapped afresh rather than shared.
struct FileKey {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_s = 0;
  std::int64_t modified_ns = 0;
  auto operator<=>(const FileKey&) const = default;
};

FileKey key_of(const struct stat& st, std::uint64_t size) {
  return FileKey{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), size,
                 static_cast<std::int64_t>(st.st_mtim.tv_sec),
                 static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// The live mappings of the process, held weakly: a mapping goes with its last
// user, not with this table.
struct LiveMappings {
  std::mutex mutex;
  std::map<FileKey, std::weak_ptr<const MappedFile>> files;
  std::atomic<std::uint64_t> opens{0};
  std::atomic<std::uint64_t> shared{0};
  std::atomic<std::uint64_t> bytes_mapped{0};
  std::atomic<std::uint64_t> bytes_read{0};
};

LiveMappings& live() {
  static LiveMappings table;
  return table;
}

std::shared_ptr<const MappedFile> find_live(const FileKey& key) {
  LiveMappings& t = live();
  std::lock_guard lock(t.mutex);
  const auto it = t.files.find(key);
  if (it == t.files.end()) return nullptr;
  auto file = it->second.lock();
  if (!file) t.files.erase(it);
  return file;
}

// Keeps `file` as the live mapping of `key`, unless another open of the same
// file got there first: then that one is answered and `file` dropped.
std::shared_ptr<const MappedFile> keep_live(const FileKey& key,
                                            std::shared_ptr<const MappedFile> file) {
  LiveMappings& t = live();
  std::lock_guard lock(t.mutex);
  try {
    std::erase_if(t.files, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = t.files[key];
    if (auto other = slot.lock()) return other;
    slot = file;
  } catch (const std::bad_alloc&) {
    // Unshared is still correct.
  }
  return file;
}

FileError sized_error(FileError::Kind kind, std::uint64_t size, std::uint64_t limit) {
  FileError e{kind};
  e.size = size;
  e.limit = limit;
  return e;
}

}  // namespace

Result<std::shared_ptr<const MappedFile>, FileError> MappedFile::open(
    const std::filesystem::path& path, std::uint64_t limit) {
  LiveMappings& t = live();
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size <= limit) {
      if (auto file = find_live(key_of(st, size))) {
        t.shared.fetch_add(1, std::memory_order_relaxed);
        return file;
      }
    }
  }
  QUOREL_TRY(const ReadOnlyFile file, ReadOnlyFile::open(path));
  t.opens.fetch_add(1, std::memory_order_relaxed);
  QUOREL_TRY(const std::uint64_t size, file.size());
  if (size > limit) return Err(sized_error(FileError::Kind::TooLarge, size, limit));
  if (::fstat(file.descriptor(), &st) != 0) return Err(FileError{FileError::Kind::Os, errno});
  QUOREL_TRY(auto made, load(file, size));
  return keep_live(key_of(st, size), std::move(made));
}

Result<std::shared_ptr<const MappedFile>, FileError> MappedFile::load(const ReadOnlyFile& file,
                                                                      std::uint64_t size) {
  const FileError no_memory = sized_error(FileError::Kind::OutOfMemory, size, 0);
  if (size > std::numeric_limits<std::size_t>::max()) return Err(no_memory);
  std::shared_ptr<MappedFile> out(new (std::nothrow) MappedFile());
  if (!out) return Err(no_memory);
  // An empty file has nothing to map (and mmap refuses a length of 0).
  if (size == 0) return std::shared_ptr<const MappedFile>(std::move(out));
  const auto length = static_cast<std::size_t>(size);
  // As FreeType maps font files itself: private and read-only, so the pages
  // are the page cache's and are brought in only when touched.
  void* at = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file.descriptor(), 0);
  if (at != MAP_FAILED) {
    out->data_ = static_cast<const std::uint8_t*>(at);
    out->size_ = length;
    out->mapped_ = true;
    live().bytes_mapped.fetch_add(size, std::memory_order_relaxed);
    return std::shared_ptr<const MappedFile>(std::move(out));
  }
  // A file system that cannot map (and FreeType then reads too): the bytes
  // are read, into memory that is not cleared first.
  out->read_.reset(new (std::nothrow) std::uint8_t[length]);
  if (!out->read_) return Err(no_memory);
  QUOREL_TRY_VOID(file.read_exact(0, out->read_.get(), size));
  out->data_ = out->read_.get();
  out->size_ = length;
  live().bytes_read.fetch_add(size, std::memory_order_relaxed);
  return std::shared_ptr<const MappedFile>(std::move(out));
}

std::shared_ptr<const MappedFile> MappedFile::from_bytes(Bytes bytes) {
  std::shared_ptr<MappedFile> out(new MappedFile());
  out->owned_ = std::move(bytes);
  out->data_ = out->owned_.data();
  out->size_ = out->owned_.size();
  return out;
}

MappedFile::~MappedFile() {
  if (mapped_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

MappedFileStats mapped_file_stats() {
  const LiveMappings& t = live();
  return MappedFileStats{t.opens.load(), t.shared.load(), t.bytes_mapped.load(),
                         t.bytes_read.load()};
}

}  // namespace quorel
