// The glyph cache's key and value. Sizes are quantised to tenths of a pixel
// so near-equal sizes share one bitmap.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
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

}  // namespace quorel
