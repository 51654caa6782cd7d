/*
 * Reads and writes the binary save formats: tagged values, flag-state files, the metadata table,
 * the read-message bitset and thumbnails. Every read goes through ByteCursor, which turns short
 * data or a wrapping length into an invalid_save_data error. Counts are checked against
 * kSaveSafetyLimit, and vectors reserve only a capped amount, so a forged count allocates only as
 * real elements parse. Each parse reads its fields in the order the matching write emits them, as
 * little-endian words from put_u32 and put_u16.
 */
#include "vm/save.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/ascii.h"
#include "common/format.h"
#include "encoding/encoding.h"

namespace quorel {
namespace {

// The message gives the requested byte count, the offset in hex and the total data size, for
// example "unexpected EOF reading 4 bytes at 0x10c (total 266)".
VmError eof_error(std::uint64_t n, std::uint64_t at, std::uint64_t total) {
  return VmError::invalid_save_data(
      format("unexpected EOF reading {} bytes at 0x{:x} (total {})", n, at, total));
}

VmError limit_error(std::string_view what, std::uint64_t count) {
  return VmError::invalid_save_data(format("{} {} exceeds safety limit", what, count));
}

// Low byte first: 0x12345678 is emitted as 78 56 34 12.
void put_u32(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 24));
}

void put_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Reads a section count and checks it against the safety limit.
Result<std::uint32_t, VmError> read_count(ByteCursor& c, std::string_view what) {
  // A count equal to kSaveSafetyLimit still passes; only larger ones fail.
  QUOREL_TRY(const std::uint32_t n, c.read_u32());
  if (n > kSaveSafetyLimit) return Err{limit_error(what, n)};
  return n;
}

// Reserves min(count, reserve_max), so a count of 16777216 reserves only reserve_max slots until
// that many values have actually parsed; the first failing value aborts the whole list.
Result<std::vector<VmValue>, VmError> read_values(ByteCursor& c, std::uint32_t count,
                                                  std::size_t reserve_max) {
  std::vector<VmValue> out;
  out.reserve(std::min<std::size_t>(count, reserve_max));
  for (std::uint32_t i = 0; i < count; ++i) {
    QUOREL_TRY(VmValue v, SerializedValue::read(c));
    out.push_back(std::move(v));
  }
  return out;
}

// A u32 length, checked against the limit, followed by that many bytes, copied out of the borrowed
// view into an owned buffer.
Result<Bytes, VmError> read_byte_section(ByteCursor& c, std::string_view what) {
  QUOREL_TRY(const std::uint32_t n, read_count(c, what));
  QUOREL_TRY(const ByteView b, c.read_bytes(n));
  return Bytes(b.begin(), b.end());
}

}  // namespace

// The overflow check keeps at + n from wrapping before the reader compares it with the data size:
// at 0x10 a request of 2^64 - 5 bytes fails here, not as EOF.
Result<ByteView, VmError> ByteCursor::read_bytes(std::uint64_t n) {
  const std::uint64_t at = reader_.position();
  if (n > std::numeric_limits<std::uint64_t>::max() - at) {
    return Err{VmError::invalid_save_data(format("length overflow at 0x{:x}", at))};
  }
  // When fewer than n bytes remain, the EOF error reports the full data size as the total.
  if (const std::optional<ByteView> out = reader_.bytes(n)) return *out;
  return Err{eof_error(n, at, reader_.data().size())};
}

Result<std::uint16_t, VmError> ByteCursor::read_u16() {
  QUOREL_TRY(const ByteView b, read_bytes(2));
  return read_u16le(b, 0);
}

Result<std::uint32_t, VmError> ByteCursor::read_u32() {
  QUOREL_TRY(const ByteView b, read_bytes(4));
  return read_u32le(b, 0);
}

// The bits are reinterpreted unchanged: 0xFFFFFFFF reads as -1.
Result<std::int32_t, VmError> ByteCursor::read_i32() {
  QUOREL_TRY(const std::uint32_t v, read_u32());
  return static_cast<std::int32_t>(v);
}

// The 12-byte header is tag, integer and length. The length is checked against the limit before
// any payload is read, so an oversized length fails without touching the data.
Result<VmValue, VmError> SerializedValue::read(ByteCursor& c) {
  QUOREL_TRY(const std::int32_t tag, c.read_i32());
  QUOREL_TRY(const std::int32_t integer, c.read_i32());
  QUOREL_TRY(const std::uint32_t length, c.read_u32());
  if (length > kSaveSafetyLimit) {
    return Err{VmError::invalid_save_data(
        format("SerializedValue string length {} exceeds safety limit", length))};
  }
  // The payload is consumed whatever the tag says.
  QUOREL_TRY(ByteView payload, c.read_bytes(length));
  switch (tag) {
    case 0:
      return VmValue::of_int(integer);
    case 1:
      // Writers of other tools stored one terminating NUL; drop exactly one.
      if (!payload.empty() && payload.back() == 0) payload = payload.first(payload.size() - 1);
      return VmValue::of_str(payload);
    default:
      return Err{VmError::invalid_save_data(format("unknown SerializedValue tag {}", tag))};
  }
}

// An integer takes 12 bytes: tag 0, the value and length 0. A string takes tag 1, integer 0, its
// length and its bytes; for example, "ab\0" is written with length 4 as a b 0 0, and read back as
// "ab\0".
void SerializedValue::write(const VmValue& value, Bytes& out) {
  if (value.is_int()) {
    put_u32(out, 0);
    // A negative integer is stored as its two's-complement bits, which read_i32 turns back into
    // the same value.
    put_u32(out, static_cast<std::uint32_t>(value.to_int()));
    put_u32(out, 0);
    return;
  }
  const Bytes& s = value.str_bytes();
  // The reader drops one trailing NUL, so a value that itself ends in NUL gets
  // one more; otherwise each save and load would shorten it by a byte.
  const bool pad = !s.empty() && s.back() == 0;
  put_u32(out, 1);
  put_u32(out, 0);
  put_u32(out, static_cast<std::uint32_t>(s.size() + (pad ? 1 : 0)));
  out.insert(out.end(), s.begin(), s.end());
  if (pad) out.push_back(0);
}

// The 260-byte name field comes first, then the sysvar values, the flag8 bytes, the u16 flag16
// entries, the global values and the mem_buf bytes. Bytes after mem_buf are not examined.
Result<FlagStateFile, VmError> FlagStateFile::parse(ByteView bytes) {
  if (bytes.size() < kFlagNameFieldSize) {
    return Err{eof_error(kFlagNameFieldSize, 0, bytes.size())};
  }
  FlagStateFile f;
  const ByteView field = bytes.first(kFlagNameFieldSize);
  // With no NUL in the field, find returns its end and all 260 bytes become the name.
  const auto nul = std::find(field.begin(), field.end(), std::uint8_t{0});
  f.name = decode_text_file(field.first(static_cast<std::size_t>(nul - field.begin())));

  // The cursor starts just past the name field, so offsets in error messages count from the start
  // of the file.
  ByteCursor c(bytes, kFlagNameFieldSize);
  QUOREL_TRY(const std::uint32_t sysvar_count, read_count(c, "sysvar_count"));
  QUOREL_TRY(f.sysvars, read_values(c, sysvar_count, kSaveReserveMax));
  QUOREL_TRY(f.flag8, read_byte_section(c, "flag8_len"));
  QUOREL_TRY(const std::uint32_t flag16_count, read_count(c, "flag16_count"));
  f.flag16.reserve(std::min<std::size_t>(flag16_count, kSaveReserveMax));
  for (std::uint32_t i = 0; i < flag16_count; ++i) {
    QUOREL_TRY(const std::uint16_t v, c.read_u16());
    f.flag16.push_back(v);
  }
  QUOREL_TRY(const std::uint32_t global_count, read_count(c, "global_count"));
  QUOREL_TRY(f.globals, read_values(c, global_count, kSaveReserveMax));
  QUOREL_TRY(f.mem_buf, read_byte_section(c, "mem_buf_len"));
  return f;
}

Bytes FlagStateFile::write() const {
  Bytes out;
  // The reservation is an estimate: 280 covers the 260-byte name plus five u32 counts, and 12 is
  // the size of an integer value (strings need more).
  out.reserve(280 + flag8.size() + 2 * flag16.size() + mem_buf.size() +
              12 * (sysvars.size() + globals.size()));
  const Bytes sjis = encode_sjis(name);
  // At most 259 bytes, so the field always ends in a NUL; the cut may split a
  // character.
  const std::size_t n = std::min<std::size_t>(sjis.size(), kFlagNameFieldSize - 1);
  out.insert(out.end(), sjis.begin(), sjis.begin() + static_cast<std::ptrdiff_t>(n));
  // Zero-fills the rest of the name field up to 260 bytes.
  out.resize(kFlagNameFieldSize, 0);
  put_u32(out, static_cast<std::uint32_t>(sysvars.size()));
  for (const VmValue& v : sysvars) SerializedValue::write(v, out);
  put_u32(out, static_cast<std::uint32_t>(flag8.size()));
  out.insert(out.end(), flag8.begin(), flag8.end());
  put_u32(out, static_cast<std::uint32_t>(flag16.size()));
  for (std::uint16_t v : flag16) put_u16(out, v);
  put_u32(out, static_cast<std::uint32_t>(globals.size()));
  for (const VmValue& v : globals) SerializedValue::write(v, out);
  put_u32(out, static_cast<std::uint32_t>(mem_buf.size()));
  out.insert(out.end(), mem_buf.begin(), mem_buf.end());
  return out;
}

// The pointer refers to the vector inside records and is invalidated when that record is erased.
const std::vector<VmValue>* SaveMetadataTable::get(std::int32_t group, std::int32_t slot) const {
  const auto it = records.find(key(group, slot));
  return it == records.end() ? nullptr : &it->second;
}

void SaveMetadataTable::put(std::int32_t group, std::int32_t slot, std::vector<VmValue> values) {
  // Truncation keeps the first kMetadataValuesMax values and drops the rest.
  if (values.size() > kMetadataValuesMax) values.resize(kMetadataValuesMax);
  records[key(group, slot)] = std::move(values);
}

void SaveMetadataTable::remove(std::int32_t group, std::int32_t slot) {
  records.erase(key(group, slot));
}

// Because the map is ordered by the packed key, one group's slots form a contiguous range: group 2
// covers 0x20000 through 0x2FFFF. A negative group is converted to unsigned first, so group -1
// covers 0xFFFF0000 through 0xFFFFFFFF.
void SaveMetadataTable::clear_group(std::int32_t group) {
  const std::uint32_t first = key(group, 0);
  records.erase(records.lower_bound(first), records.upper_bound(first | 0xFFFFu));
}

// Returns the low 16 bits of each key in the group, in ascending order.
std::vector<std::uint16_t> SaveMetadataTable::group_entries(std::int32_t group) const {
  const std::uint32_t first = key(group, 0);
  std::vector<std::uint16_t> out;
  for (auto it = records.lower_bound(first); it != records.end() && it->first <= (first | 0xFFFFu);
       ++it) {
    out.push_back(static_cast<std::uint16_t>(it->first & 0xFFFFu));
  }
  return out;
}

// Records whose lists are empty are erased; put and parse both store such records when they are
// given them.
void SaveMetadataTable::drop_empty() {
  std::erase_if(records, [](const auto& r) { return r.second.empty(); });
}

// The layout is a u32 record count, then for each record its raw u32 key, a value count and the
// values. Keys are stored without being split into group and slot.
Result<SaveMetadataTable, VmError> SaveMetadataTable::parse(ByteView bytes) {
  ByteCursor c(bytes);
  QUOREL_TRY(const std::uint32_t record_count, c.read_u32());
  if (record_count > kSaveSafetyLimit) {
    return Err{limit_error("SaveData record_count", record_count)};
  }
  SaveMetadataTable t;
  for (std::uint32_t i = 0; i < record_count; ++i) {
    QUOREL_TRY(const std::uint32_t k, c.read_u32());
    QUOREL_TRY(const std::uint32_t value_count, c.read_u32());
    if (value_count > kSaveSafetyLimit) {
      return Err{limit_error("SaveData value_count", value_count)};
    }
    QUOREL_TRY(std::vector<VmValue> values, read_values(c, value_count, 1024));
    t.records[k] = std::move(values);  // a repeated key keeps the later list
  }
  return t;
}

// Records are written in ascending key order, the map's iteration order.
Bytes SaveMetadataTable::write() const {
  Bytes out;
  put_u32(out, static_cast<std::uint32_t>(records.size()));
  for (const auto& [k, values] : records) {
    put_u32(out, k);
    put_u32(out, static_cast<std::uint32_t>(values.size()));
    for (const VmValue& v : values) SerializedValue::write(v, out);
  }
  return out;
}

// Negative ids are ignored. The vector grows only for ids up to kOneMesMaxBit, which caps it at
// 0x1000000 bytes; an id that falls in an existing byte is always set. For example, id 10 sets
// mask 0x04 in byte 1.
void OneMesBitset::set(std::int32_t id) {
  if (id < 0) return;
  const auto byte = static_cast<std::size_t>(id >> 3);
  if (byte >= bytes.size()) {
    if (id > kOneMesMaxBit) return;
    bytes.resize(byte + 1, 0);
  }
  bytes[byte] |= static_cast<std::uint8_t>(1u << (id & 7));
}

// The pixel buffer must hold exactly width × height × 4 bytes; a 160×120 thumbnail needs 76800.
// The bound on area keeps area * 4 within 64 bits.
Result<Thumbnail, VmError> Thumbnail::create(std::uint32_t width, std::uint32_t height,
                                             Bytes pixels) {
  const std::uint64_t area = std::uint64_t{width} * height;
  if (area > 0x3FFFFFFFFFFFFFFFull) {
    return Err{VmError::invalid_save_data("thumbnail dimensions overflow")};
  }
  const std::uint64_t expected = area * 4;
  if (pixels.size() != expected) {
    return Err{
        VmError::invalid_save_data(format("thumbnail byte len {} != expected {} ({}x{}x4)",
                                          std::uint64_t{pixels.size()}, expected, width, height))};
  }
  Thumbnail t;
  t.pixels = std::move(pixels);
  t.width = width;
  t.height = height;
  return t;
}

}  // namespace quorel
