// Movie scene tables (first generation, versions 1 and 2, possibly LZSS-packed)
// and the header check of VSD1 movie containers. The engine plays no video:
// the tables are held as data and a VSD1 file is only validated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "formats/format_error.h"

namespace quorel {

struct MovEntry {
  std::optional<std::string> name;  // absent when the stored name is empty
  std::uint32_t command = 0;        // first generation: 0 "wait", 5 "movie"
  std::uint32_t start_frame = 0;
  std::uint32_t end_frame = 0;
  std::uint32_t flags = 0;
  bool operator==(const MovEntry&) const = default;
};

struct MovScene {
  std::vector<MovEntry> entries;
  std::uint64_t index = 0;
  // Start offset as stored: into the decompressed bytes when the table was packed.
  std::uint32_t offset = 0;
  bool operator==(const MovScene&) const = default;
};

struct MovTable {
  std::string primary_name;
  std::string secondary_name;
  std::vector<MovScene> scenes;
  std::uint32_t version = 0;  // 0 for a first-generation table
  std::uint16_t header_value = 0;
  bool was_compressed = false;
  bool operator==(const MovTable&) const = default;
};

struct VsdInfo {
  std::uint64_t payload_offset = 0;
  std::uint64_t payload_len = 0;
  std::uint32_t skip = 0;
  bool has_pack_header = false;
  bool operator==(const VsdInfo&) const = default;
};

// Tries versions 1/2, then the first generation, then both on the LZSS-unpacked
// bytes; when nothing fits, the versions 1/2 reader's error on the raw bytes.
Result<MovTable, FormatError> parse_mov_any(ByteView bytes);
Result<MovTable, FormatError> parse_mov(ByteView bytes, bool was_compressed);
Result<MovTable, FormatError> parse_mov_gen1(ByteView bytes, bool was_compressed);

Result<VsdInfo, FormatError> parse_vsd_header(ByteView bytes);
// The header plus the MPEG-1 pack start code at the payload.
Result<VsdInfo, FormatError> parse_vsd(ByteView bytes);

}  // namespace quorel
