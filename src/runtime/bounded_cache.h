// A cache of decoded things (pictures, sounds) bounded both by its number of
// entries and by the bytes they hold: when an insertion would pass either
// bound the cache is emptied whole first, and a thing larger than the whole
// byte budget is never kept.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace quorel {

// Decoded pictures and sounds together stay well below the memory of the
// smaller devices the engine runs on.
inline constexpr std::uint64_t kDecodedCacheByteBudget = 256ull << 20;

template <class V>
class BoundedCache {
 public:
  BoundedCache(std::size_t max_entries, std::uint64_t max_bytes)
      : max_entries_(max_entries), max_bytes_(max_bytes) {}

  const V* find(const std::string& key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second.first;
  }

  // Answers whether the value was kept.
  bool insert(std::string key, V value, std::uint64_t bytes) {
    if (bytes > max_bytes_) return false;
    if (const auto it = entries_.find(key); it != entries_.end()) {
      bytes_ -= it->second.second;
      entries_.erase(it);
    }
    if (entries_.size() >= max_entries_ || bytes > max_bytes_ - bytes_) clear();
    bytes_ += bytes;
    entries_.emplace(std::move(key), std::make_pair(std::move(value), bytes));
    return true;
  }

  void clear() {
    entries_.clear();
    bytes_ = 0;
  }
  std::size_t size() const { return entries_.size(); }
  std::uint64_t bytes() const { return bytes_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::map<std::string, std::pair<V, std::uint64_t>> entries_;
  std::size_t max_entries_;
  std::uint64_t max_bytes_;
  std::uint64_t bytes_ = 0;
};

}  // namespace quorel
