// A save folder held in memory, for tests: every step of SaveIo acts on a
// table of files and folders, so a game can save, list its slots and load
// without the disk. File times come from a clock the test sets; each change
// stamps what it touched with it, and a file made anew gets a new inode, as
// on a real file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/save_io.h"

namespace quorel {

class MemorySaveFolder final : public SaveIo {
 public:
  explicit MemorySaveFolder(std::int64_t now_ns = 0) : now_(now_ns) {}

  void set_now_ns(std::int64_t now_ns);
  void advance_ns(std::int64_t by);

  // A file with these bytes (replacing one there), the folders above it made.
  void put(const std::filesystem::path& path, Bytes bytes);
  void put_folder(const std::filesystem::path& dir);
  // A file's bytes; none for a folder or nothing.
  std::optional<Bytes> contents(const std::filesystem::path& path) const;
  // The names in a folder in byte order; empty when it is none.
  std::vector<std::string> names(const std::filesystem::path& dir) const;

  int create(const std::filesystem::path& path, int& fd) override;
  int write_all(int fd, const std::uint8_t* data, std::size_t size) override;
  int sync(int fd) override;
  int close(int fd) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int unlink(const std::filesystem::path& path) override;
  int create_folders(const std::filesystem::path& dir) override;
  int open_folder(const std::filesystem::path& dir, int& fd) override;
  int read(const std::filesystem::path& path, std::uint64_t limit, Bytes& out) override;
  int list(const std::filesystem::path& dir, std::vector<SaveEntry>& out) override;
  int stamp(const std::filesystem::path& path, bool follow, FileStamp& out) override;
  std::int64_t now_ns() override;

 private:
  struct Node {
    bool folder = false;
    Bytes bytes;
    std::uint64_t inode = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
  };
  using NodePtr = std::shared_ptr<Node>;

  // The node at `key` (a normalised path); the root is always a folder.
  NodePtr find(const std::filesystem::path& key) const;
  NodePtr make_node(bool folder);
  // 0 when the folder holding `key` exists, else the error number.
  int check_parent(const std::filesystem::path& key) const;
  // Stamps the folder holding `key` as changed now.
  void touch_parent(const std::filesystem::path& key);
  int make_folders(const std::filesystem::path& key);

  mutable std::mutex mutex_;
  std::map<std::filesystem::path, NodePtr> nodes_;  // every file and folder but the root
  std::map<int, NodePtr> open_;                     // descriptors handed out
  NodePtr root_ = std::make_shared<Node>(Node{true, {}, 1, 0, 0});
  std::int64_t now_;
  std::uint64_t next_inode_ = 2;
  int next_fd_ = 3;
};

}  // namespace quorel
