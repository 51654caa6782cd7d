#include "formats/map3dm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/byte_reader.h"
#include "encoding/encoding.h"
#include "encoding/unicode.h"
#include "render/pixel_math.h"

namespace quorel {
namespace {

FormatError invalid(const char* text) { return FormatError::invalid_format(text); }

float read_f32le(ByteView b, std::size_t at) {
  const std::uint32_t bits = read_u32le(b, at);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Counts and sizes live in the low byte of their 4-byte slot.
std::uint64_t low_byte(ByteView b, std::size_t at) { return b[at]; }

std::int32_t floor_to_i32(float v) { return pixel::float_to_i32(std::floor(v)); }

// One axis of a region box in grid cells. The far corner is exclusive (a box
// from 2.0 to 4.0 covers cells 2 and 3); a far corner at or below the near one
// leaves the single cell of the near corner.
std::pair<std::int32_t, std::int32_t> cell_span(float from, float to) {
  const std::int32_t lo = floor_to_i32(from);
  const std::int32_t hi = to <= from ? lo : floor_to_i32(to - 0.0001f);
  return {std::min(lo, hi), std::max(lo, hi)};
}

MapRegion read_region(ByteView rec) {
  MapRegion r;
  r.id = read_i32le(rec, 0);
  const auto [x1, x2] = cell_span(read_f32le(rec, 4), read_f32le(rec, 16));
  const auto [y1, y2] = cell_span(read_f32le(rec, 12), read_f32le(rec, 24));
  r.x1 = x1;
  r.x2 = x2;
  r.y1 = y1;
  r.y2 = y2;
  r.param = read_i32le(rec, 28);
  return r;
}

}  // namespace

std::optional<std::string> read_3dm_name(ByteView field) {
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  const ByteView raw = field.first(static_cast<std::size_t>(end - field.begin()));
  if (raw.empty()) return std::nullopt;
  const std::string text = decode_guessed_text(raw);
  const std::size_t slash = text.find_last_of("\\/");
  const std::string_view last = slash == std::string::npos
                                    ? std::string_view(text)
                                    : std::string_view(text).substr(slash + 1);
  const std::string_view trimmed = trim_white_space(last);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

Result<Map3dData, FormatError> parse_3dm(ByteView bytes) {
  if (bytes.size() < k3dmHeaderSize) return Err(invalid("truncated .3dm header"));
  Map3dData map;
  map.version = read_u32le(bytes, 0);
  const bool has_grid = (map.version & 0xFF) >= 7;
  if (has_grid && bytes.size() < k3dmHeaderSizeV7) return Err(invalid("truncated .3dm v7+ header"));
  map.eye_value = has_grid ? read_f32le(bytes, 28) : 0.0f;
  map.w = low_byte(bytes, 4);
  map.h = low_byte(bytes, 8);
  map.grid_w = map.w * 2;
  map.grid_h = map.h * 2;
  const std::uint64_t objects = low_byte(bytes, 12);
  const std::uint64_t seconds = low_byte(bytes, 16);
  const std::uint64_t regions = low_byte(bytes, 20);
  const std::uint64_t names = low_byte(bytes, 24);

  // Every count is at most 255, so these sums cannot overflow.
  const std::size_t header = has_grid ? k3dmHeaderSizeV7 : k3dmHeaderSize;
  const std::size_t regions_at = header + objects * k3dmObjectRecord + seconds * k3dmSecondRecord;
  const std::size_t names_at = regions_at + regions * k3dmRegionRecord;
  const std::size_t sections_end = names_at + names * k3dmNameRecord;
  if (sections_end > bytes.size()) return Err(invalid("truncated .3dm section table"));

  for (std::uint64_t i = 0; i < objects; ++i) {
    const ByteView field = bytes.subspan(header + i * k3dmObjectRecord, k3dmObjectNameField);
    if (auto name = read_3dm_name(field)) map.object_names.push_back(std::move(*name));
  }
  for (std::uint64_t i = 0; i < regions; ++i) {
    map.regions.push_back(read_region(bytes.subspan(regions_at + i * k3dmRegionRecord, 32)));
  }
  for (std::uint64_t i = 0; i < names; ++i) {
    const ByteView field = bytes.subspan(names_at + i * k3dmNameRecord, k3dmNameRecord);
    if (auto name = read_3dm_name(field)) map.file_names.push_back(std::move(*name));
  }

  // At most 510 x 510 cells. A grid the file does not hold whole stays free.
  const std::size_t cells = map.grid_w * map.grid_h;
  map.grid.assign(cells, 0);
  if (has_grid && bytes.size() - sections_end >= cells) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(sections_end), cells, map.grid.begin());
  }
  return map;
}

}  // namespace quorel
