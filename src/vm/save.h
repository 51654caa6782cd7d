// Binary save files: values, flag files (FLAGnnn), the save-metadata table
// (SaveDatannn.dat), the read-message bitset (onemes.dat) and thumbnails.
// All little-endian, no magic, no version; readers trust nothing in them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_reader.h"
#include "common/bytes.h"
#include "common/result.h"
#include "vm/save_names.h"
#include "vm/value.h"
#include "vm/vm_error.h"

namespace quorel {

// Largest count or byte length any binary save reader accepts.
inline constexpr std::uint64_t kSaveSafetyLimit = 16777216;
// Lists read element by element reserve at most this much before data arrives.
inline constexpr std::size_t kSaveReserveMax = 4096;
inline constexpr std::size_t kFlagNameFieldSize = 260;
inline constexpr std::size_t kMetadataValuesMax = 4096;
inline constexpr std::int32_t kCallStackGroup = 0xFFFF;
inline constexpr std::int32_t kOneMesMaxBit = 0x7FFFFFF;
inline constexpr std::uint32_t kSaveThumbnailWidth = 160;
inline constexpr std::uint32_t kSaveThumbnailHeight = 120;

// The shared bounded reader with the save readers' error texts. A failed
// read leaves the position unchanged.
class ByteCursor {
 public:
  explicit ByteCursor(ByteView data, std::uint64_t position = 0) : reader_(data, position) {}

  Result<ByteView, VmError> read_bytes(std::uint64_t n);
  Result<std::uint16_t, VmError> read_u16();
  Result<std::uint32_t, VmError> read_u32();
  Result<std::int32_t, VmError> read_i32();

  std::uint64_t position() const { return reader_.position(); }
  ByteView data() const { return reader_.data(); }

 private:
  ByteReader reader_;
};

// One VmValue: tag (0 Int, 1 Str), integer, payload length, payload.
struct SerializedValue {
  static Result<VmValue, VmError> read(ByteCursor& cursor);
  static void write(const VmValue& value, Bytes& out);
};

// The record of a FLAGnnn file.
struct FlagStateFile {
  std::string name;  // UTF-8; stored as Shift_JIS
  std::vector<VmValue> sysvars;
  Bytes flag8;
  std::vector<std::uint16_t> flag16;
  std::vector<VmValue> globals;
  Bytes mem_buf;

  static Result<FlagStateFile, VmError> parse(ByteView bytes);
  Bytes write() const;
  bool operator==(const FlagStateFile&) const = default;
};

// Script-filled save metadata: (group << 16 | slot & 0xFFFF) -> values.
struct SaveMetadataTable {
  std::map<std::uint32_t, std::vector<VmValue>> records;

  static std::uint32_t key(std::int32_t group, std::int32_t slot) {
    return (static_cast<std::uint32_t>(group) << 16) | (static_cast<std::uint32_t>(slot) & 0xFFFFu);
  }
  // The stored list, or nullptr when there is none.
  const std::vector<VmValue>* get(std::int32_t group, std::int32_t slot) const;
  // Keeps at most kMetadataValuesMax values; replaces any earlier record.
  void put(std::int32_t group, std::int32_t slot, std::vector<VmValue> values);
  void remove(std::int32_t group, std::int32_t slot);
  void clear_group(std::int32_t group);
  std::vector<std::uint16_t> group_entries(std::int32_t group) const;
  void drop_empty();

  static Result<SaveMetadataTable, VmError> parse(ByteView bytes);
  Bytes write() const;
  bool operator==(const SaveMetadataTable&) const = default;
};

// Read-message bits: message id n is bit (n & 7) of byte n >> 3.
struct OneMesBitset {
  Bytes bytes;

  void set(std::int32_t id);
  bool operator==(const OneMesBitset&) const = default;
};

// Raw thumbnail pixels, 4 bytes each (stored as blue, green, red, alpha).
struct Thumbnail {
  Bytes pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  static Result<Thumbnail, VmError> create(std::uint32_t width, std::uint32_t height, Bytes pixels);
  bool operator==(const Thumbnail&) const = default;
};

}  // namespace quorel
