// .3dm map files of the 3D map mode: the map's size, the names of the .x
// models that make its scenery, its event regions and (version 7 on) the
// walk grid. Little-endian, no magic number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "formats/format_error.h"

namespace quorel {

// An event region in walk-grid cells, bounds inclusive: x along the grid's
// columns, y along its rows. Negative ids never match a cell.
struct MapRegion {
  std::int32_t id = 0;
  std::int32_t x1 = 0;
  std::int32_t x2 = 0;
  std::int32_t y1 = 0;
  std::int32_t y2 = 0;
  std::int32_t param = 0;  // kept as stored; nothing reads it
  bool operator==(const MapRegion&) const = default;
};

struct Map3dData {
  std::vector<std::string> object_names;  // object records that have a name, in file order
  std::vector<std::string> file_names;    // name records that have a name, in file order
  std::vector<MapRegion> regions;         // every region record, in file order
  Bytes grid;                             // grid_w x grid_h cells, row after row; 0 = free
  std::uint64_t w = 0;
  std::uint64_t h = 0;
  std::uint64_t grid_w = 0;   // 2w
  std::uint64_t grid_h = 0;   // 2h
  std::uint32_t version = 0;  // the whole version word; the version is its low byte
  float eye_value = 0.0f;     // 0 before version 7
  bool operator==(const Map3dData&) const = default;
};

// Record sizes and header sizes of the file layout (also used by the fixture writer).
inline constexpr std::size_t k3dmHeaderSize = 28;
inline constexpr std::size_t k3dmHeaderSizeV7 = 32;
inline constexpr std::size_t k3dmObjectRecord = 1040;
inline constexpr std::size_t k3dmObjectNameField = 260;
inline constexpr std::size_t k3dmSecondRecord = 268;
inline constexpr std::size_t k3dmRegionRecord = 292;
inline constexpr std::size_t k3dmNameRecord = 64;

// Fails only with "truncated .3dm header", "truncated .3dm v7+ header" or
// "truncated .3dm section table"; a short walk grid reads as all free.
Result<Map3dData, FormatError> parse_3dm(ByteView bytes);

// The name in one fixed-size name field: the bytes up to the first 0, decoded
// as game text, its last path component, trimmed; none when nothing remains.
std::optional<std::string> read_3dm_name(ByteView field);

}  // namespace quorel
