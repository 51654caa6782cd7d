#include "formats/area.h"

#include "common/byte_reader.h"
#include "common/format.h"
#include "render/pixel_math.h"

namespace quorel {

namespace {

constexpr std::uint64_t kEntryBytes = 20;

}  // namespace

Result<std::vector<AreaEntry>, FormatError> parse_area(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) {
    return Err(
        FormatError::invalid_format(format("AREA buffer too small: {} bytes", bytes.size())));
  }
  const std::uint64_t count = read_u32le(bytes, 0);
  // 64-bit: 4 + 20 * count cannot wrap for any 32-bit count.
  const std::uint64_t expected = 4 + kEntryBytes * count;
  if (bytes.size() != expected) {
    return Err(FormatError::invalid_format(format(
        "AREA size mismatch: count={} expects {} bytes, got {}", count, expected, bytes.size())));
  }
  // The size check above bounds the count by the data, so this reserve is safe.
  std::vector<AreaEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = 4 + kEntryBytes * i;
    entries.push_back(AreaEntry{read_i32le(bytes, at), read_i32le(bytes, at + 4),
                                read_i32le(bytes, at + 8), read_i32le(bytes, at + 12),
                                read_i32le(bytes, at + 16)});
  }
  return entries;
}

std::vector<HitRegion> title_hit_regions(std::span<const AreaEntry> entries) {
  std::vector<HitRegion> regions;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const AreaEntry& e = entries[i];
    if (e.x2 <= e.x1 || e.y2 <= e.y1) continue;
    HitRegion r;
    r.x = e.x1;
    r.y = e.y1;
    // The difference of two 32-bit values can pass 2^31 - 1: saturate.
    r.width = pixel::saturate_i32(std::int64_t{e.x2} - e.x1);
    r.height = pixel::saturate_i32(std::int64_t{e.y2} - e.y1);
    // Wraps (defined) rather than overflowing for tables of 65536 entries and more.
    r.id = static_cast<std::int32_t>(static_cast<std::uint32_t>(kAreaRegionIdBase) +
                                     static_cast<std::uint32_t>(i));
    r.priority = 50;
    r.visible = true;
    r.alpha_threshold = 1;
    regions.push_back(std::move(r));
  }
  return regions;
}

}  // namespace quorel
