/*
 * Keeps a save folder as a map from path keys to shared nodes, with the root node held apart, and
 * answers SaveIo's steps from it under one mutex. Each public method takes the lock and keys its
 * path, and the private helpers assume the lock is held. Descriptors are a second map onto the
 * same nodes, so a file replaced or removed by path stays writable through a descriptor opened
 * earlier. Each change stamps the node and its parent folder with the clock now_.
 */
#include "platform/memory_save_folder.h"

#include <sys/stat.h>

#include <cerrno>

namespace quorel {

namespace fs = std::filesystem;

namespace {

// A path with no relative part, such as "/" or an empty path, is the root, and this is what ends
// make_folders' climb through parent_path.
bool is_root(const fs::path& key) { return !key.has_relative_path(); }

}  // namespace

MemorySaveFolder::NodePtr MemorySaveFolder::find(const fs::path& key) const {
  if (is_root(key)) return root_;
  const auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : it->second;
}

MemorySaveFolder::NodePtr MemorySaveFolder::make_node(bool folder) {
  auto node = std::make_shared<Node>();
  node->folder = folder;
  // Inodes count up from 2, with the root holding 1, and are never reused, so a file made anew at
  // the same path gets a new stamp.
  node->inode = next_inode_++;
  node->modified_ns = now_;
  node->changed_ns = now_;
  return node;
}

int MemorySaveFolder::check_parent(const fs::path& key) const {
  if (is_root(key)) return EEXIST;
  const NodePtr parent = find(key.parent_path());
  if (!parent) return ENOENT;
  return parent->folder ? 0 : ENOTDIR;
}

void MemorySaveFolder::touch_parent(const fs::path& key) {
  if (const NodePtr parent = find(key.parent_path())) {
    parent->modified_ns = now_;
    parent->changed_ns = now_;
  }
}

int MemorySaveFolder::make_folders(const fs::path& key) {
  // An existing folder ends the climb, and a file in the way is EEXIST.
  if (const NodePtr node = find(key)) return node->folder ? 0 : EEXIST;
  // EEXIST from above means a file stands where a folder must: for "/a/b" with "/a" a file, the
  // call for "/a" answers EEXIST and this one ENOTDIR.
  if (const int err = make_folders(key.parent_path()); err != 0) return err == EEXIST ? ENOTDIR : err;
  nodes_[key] = make_node(true);
  touch_parent(key);
  return 0;
}

void MemorySaveFolder::set_now_ns(std::int64_t now_ns) {
  const std::lock_guard lock(mutex_);
  now_ = now_ns;
}

void MemorySaveFolder::advance_ns(std::int64_t by) {
  const std::lock_guard lock(mutex_);
  now_ += by;
}

void MemorySaveFolder::put(const fs::path& path, Bytes bytes) {
  const std::lock_guard lock(mutex_);
  const fs::path key = memory_path_key(path);
  (void)make_folders(key.parent_path());
  // A fresh node rather than an update, so a replaced file gets a new inode and descriptors opened
  // on the old one no longer reach it.
  NodePtr node = make_node(false);
  node->bytes = std::move(bytes);
  nodes_[key] = std::move(node);
  touch_parent(key);
}

void MemorySaveFolder::put_folder(const fs::path& dir) {
  const std::lock_guard lock(mutex_);
  (void)make_folders(memory_path_key(dir));
}

std::optional<Bytes> MemorySaveFolder::contents(const fs::path& path) const {
  const std::lock_guard lock(mutex_);
  const NodePtr node = find(memory_path_key(path));
  if (!node || node->folder) return std::nullopt;
  return node->bytes;
}

std::vector<std::string> MemorySaveFolder::names(const fs::path& dir) const {
  const std::lock_guard lock(mutex_);
  const fs::path key = memory_path_key(dir);
  std::vector<std::string> out;
  for (const auto& [path, node] : nodes_) {
    // Scans every node, in the order of nodes_; a missing folder or a file gives no names.
    if (path.parent_path() == key && path != key) out.push_back(path.filename().native());
  }
  return out;
}

int MemorySaveFolder::create(const fs::path& path, int& fd) {
  const std::lock_guard lock(mutex_);
  // Set to -1 first, so a caller sees no descriptor after any failure.
  fd = -1;
  const fs::path key = memory_path_key(path);
  if (find(key)) return EEXIST;
  if (const int err = check_parent(key); err != 0) return err;
  NodePtr node = make_node(false);
  nodes_[key] = node;
  touch_parent(key);
  fd = next_fd_++;
  open_[fd] = std::move(node);
  return 0;
}

int MemorySaveFolder::write_all(int fd, const std::uint8_t* data, std::size_t size) {
  const std::lock_guard lock(mutex_);
  const auto it = open_.find(fd);
  if (it == open_.end() || it->second->folder) return EBADF;
  Node& node = *it->second;
  // There is no file offset, so each write appends after the previous one.
  node.bytes.insert(node.bytes.end(), data, data + size);
  node.modified_ns = now_;
  node.changed_ns = now_;
  return 0;
}

int MemorySaveFolder::sync(int fd) {
  const std::lock_guard lock(mutex_);
  return open_.count(fd) ? 0 : EBADF;
}

int MemorySaveFolder::close(int fd) {
  const std::lock_guard lock(mutex_);
  return open_.erase(fd) ? 0 : EBADF;
}

int MemorySaveFolder::rename(const fs::path& from, const fs::path& to) {
  const std::lock_guard lock(mutex_);
  const fs::path from_key = memory_path_key(from);
  const fs::path to_key = memory_path_key(to);
  const NodePtr node = find(from_key);
  if (!node) return ENOENT;
  if (node->folder) return EINVAL;  // the save folder never renames a folder
  if (const NodePtr there = find(to_key); there && there->folder) return EISDIR;
  if (const int err = check_parent(to_key); err != 0) return err;
  // Renaming a file onto itself passes the checks above and changes nothing, not even its times.
  if (from_key == to_key) return 0;
  nodes_.erase(from_key);
  // The node moves whole, keeping its inode and modified time, and a file already at `to_key`
  // drops out of the table.
  nodes_[to_key] = node;
  node->changed_ns = now_;
  touch_parent(from_key);
  touch_parent(to_key);
  return 0;
}

int MemorySaveFolder::unlink(const fs::path& path) {
  const std::lock_guard lock(mutex_);
  const fs::path key = memory_path_key(path);
  const NodePtr node = find(key);
  if (!node) return ENOENT;
  if (node->folder) return EISDIR;
  // Only the table entry goes, and a descriptor still open on the file keeps the node.
  nodes_.erase(key);
  touch_parent(key);
  return 0;
}

int MemorySaveFolder::create_folders(const fs::path& dir) {
  const std::lock_guard lock(mutex_);
  return make_folders(memory_path_key(dir));
}

int MemorySaveFolder::open_folder(const fs::path& dir, int& fd) {
  const std::lock_guard lock(mutex_);
  fd = -1;
  const NodePtr node = find(memory_path_key(dir));
  if (!node) return ENOENT;
  if (!node->folder) return ENOTDIR;
  fd = next_fd_++;
  // Folder descriptors share the numbering and map of file descriptors, so close releases either
  // kind.
  open_[fd] = node;
  return 0;
}

int MemorySaveFolder::read(const fs::path& path, std::uint64_t limit, Bytes& out) {
  const std::lock_guard lock(mutex_);
  const NodePtr node = find(memory_path_key(path));
  if (!node) return ENOENT;
  if (node->folder) return EINVAL;
  // A file of exactly `limit` bytes is still read.
  if (node->bytes.size() > limit) return EFBIG;
  out = node->bytes;
  return 0;
}

int MemorySaveFolder::list(const fs::path& dir, std::vector<SaveEntry>& out) {
  // Cleared before the lock, so on ENOENT or ENOTDIR `out` is empty.
  out.clear();
  const std::lock_guard lock(mutex_);
  const fs::path key = memory_path_key(dir);
  const NodePtr folder = find(key);
  if (!folder) return ENOENT;
  if (!folder->folder) return ENOTDIR;
  for (const auto& [path, node] : nodes_) {
    if (path.parent_path() == key && path != key) {
      out.push_back({path.filename().native(), node->folder ? FileKind::Directory : FileKind::Regular});
    }
  }
  return 0;
}

int MemorySaveFolder::stamp(const fs::path& path, bool, FileStamp& out) {
  const std::lock_guard lock(mutex_);
  const NodePtr node = find(memory_path_key(path));
  if (!node) return ENOENT;
  // One device and fixed permission bits, so stamps differ only by inode, kind, size and times.
  out.device = 1;
  out.inode = node->inode;
  out.mode = node->folder ? (S_IFDIR | 0755) : (S_IFREG | 0644);
  out.size = static_cast<std::int64_t>(node->bytes.size());
  out.modified_ns = node->modified_ns;
  out.changed_ns = node->changed_ns;
  return 0;
}

std::int64_t MemorySaveFolder::now_ns() {
  const std::lock_guard lock(mutex_);
  return now_;
}

}  // namespace quorel
