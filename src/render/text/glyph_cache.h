// The glyph caches: the unshaped path's key and value (sizes quantised to
// tenths of a pixel so near-equal sizes share one bitmap), and the map both
// text paths keep their bitmaps in.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render/text/coverage_blend.h"
#include "render/text/parsed_font.h"

namespace quorel {

// round(max(size, 1) x 10), halves away from zero, saturating; NaN counts as 1.
inline std::uint32_t glyph_size_tenths(float size) {
  const float s = std::isnan(size) ? 1.0f : (size < 1.0f ? 1.0f : size);
  const float r = std::round(s * 10.0f);
  if (r >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(r);
}

struct GlyphKey {
  std::uint32_t code_point = 0;
  std::uint32_t size_tenths = 0;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const noexcept {
    const std::uint64_t v = (static_cast<std::uint64_t>(k.code_point) << 32) | k.size_tenths;
    return std::hash<std::uint64_t>{}(v * 0x9E3779B97F4A7C15ull);
  }
};

// Immutable once made; shared by the cache and whoever still draws with it.
struct CachedGlyph {
  GlyphMetrics metrics;
  std::vector<std::uint8_t> coverage;  // metrics.width x metrics.height bytes
  CoverageQuads quads;                 // the same coverage as the drawing kernels take it
};

// What a cached glyph holds in memory.
inline std::size_t glyph_bytes(const RasterGlyph& g) { return sizeof g + g.coverage.capacity(); }
inline std::size_t glyph_bytes(const CachedGlyph& g) {
  return sizeof g + g.coverage.capacity() + g.quads.pairs.capacity() * sizeof(CoverageQuads::Pair);
}

// Rasterised glyphs bounded by count and by bytes. A glyph that would pass
// either bound first empties the map: the glyphs of one screen come back
// together, and the map never holds more than its budget (but for a single
// glyph larger than all of it).
template <class Key, class Value, class Hash>
class GlyphMap {
 public:
  GlyphMap(std::size_t max_entries, std::size_t max_bytes)
      : max_entries_(max_entries), max_bytes_(max_bytes) {}

  const Value* find(const Key& key) const {
    const auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
  }
  // Stores `value`, which holds `bytes`, under a key not in the map. The
  // reference lives until the map next changes.
  const Value& insert(const Key& key, Value value, std::size_t bytes) {
    const std::size_t cost = bytes + kEntryBytes;
    if (map_.size() >= max_entries_ || cost > max_bytes_ || bytes_ > max_bytes_ - cost) clear();
    bytes_ += cost;
    return map_.emplace(key, std::move(value)).first->second;
  }
  void clear() {
    map_.clear();
    bytes_ = 0;
  }
  std::size_t size() const { return map_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  // A node of the map: key, value, link and cached hash.
  static constexpr std::size_t kEntryBytes = sizeof(Key) + sizeof(Value) + 2 * sizeof(void*);
  std::size_t max_entries_;
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::unordered_map<Key, Value, Hash> map_;
};

}  // namespace quorel
