// AREA tables: a count and that many rectangles, read from the game's files;
// the title screen's clickable regions come from one of them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"
#include "formats/format_error.h"
#include "render/hit_region.h"

namespace quorel {

struct AreaEntry {
  std::int32_t value = 0;  // read and kept; nothing acts on it
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;
  std::int32_t y2 = 0;
  bool operator==(const AreaEntry&) const = default;
};

// Little-endian: count n, then n entries of (value, x1, y1, x2, y2); the data
// must be exactly 4 + 20 n bytes long.
Result<std::vector<AreaEntry>, FormatError> parse_area(std::span<const std::uint8_t> bytes);

// The title screen's regions: one for each entry with x2 > x1 and y2 > y1, at
// (x1, y1) with size (x2 - x1, y2 - y1) (saturating), no mask, priority 50,
// visible, threshold 1, id kAreaRegionIdBase plus the entry's position.
std::vector<HitRegion> title_hit_regions(std::span<const AreaEntry> entries);

}  // namespace quorel
