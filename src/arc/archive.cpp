/*
 * Reads the index of a .arc archive, from a file or from bytes in memory, and serves lookups and
 * entry reads from it. read_index tries the fixed-size record layout first and falls back to the
 * variable-length one. Each entry's names are packed into an ArchiveNames arena owned by the
 * index. build_index then sorts two permutations of the entries, one by full lookup key and one by
 * base name, which find_key binary-searches. Entry reads check the recorded range and the size
 * limit, and decode LZSS only when the archive was opened as compressed.
 */
#include "arc/archive.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "arc/file_io.h"
#include "arc/lzss.h"
#include "common/ascii.h"
#include "common/byte_reader.h"
#include "common/format.h"
#include "encoding/encoding.h"

namespace quorel {
namespace {

// Random access to the archive bytes while the index is read.
struct IndexSource {
  // Exactly one source is used: the file when file is set (path must then be set too), otherwise
  // memory.
  const GameFile* file = nullptr;
  const std::filesystem::path* path = nullptr;  // the file's, for messages
  ByteView memory;

  // The bounds test subtracts rather than adding offset and count, so a huge count cannot wrap
  // around and pass; a short memory read fails with unexpected end of file and copies nothing.
  Result<void, ArchiveError> read(std::uint64_t offset, std::uint8_t* dst,
                                  std::uint64_t count) const {
    if (file != nullptr) return read_game_file(*file, *path, offset, dst, count);
    if (offset > memory.size() || count > memory.size() - offset) {
      return Err(ArchiveError::unexpected_eof());
    }
    if (count > 0) std::memcpy(dst, memory.data() + offset, static_cast<std::size_t>(count));
    return {};
  }
};

// The display form is decoded from the raw bytes by guessing their encoding, and the lookup key is
// that form normalized, so every key depends on the guessed text.
ArchiveEntry make_entry(ArchiveNames& names, ByteView raw, std::uint32_t stored,
                        std::uint32_t unpacked, std::uint64_t offset) {
  const std::string display = decode_guessed_text(raw);
  return ArchiveEntry(names, raw, display, normalize_entry_name(display), offset, stored,
                      unpacked);
}

// In every caller here offset comes from a 32-bit field and stored is 32-bit, so the 64-bit sum
// cannot overflow.
bool range_fits(std::uint64_t offset, std::uint32_t stored, std::uint64_t file_size) {
  return offset + stored <= file_size;
}

// layout defaults to the fixed layout, which is also what an empty four-byte archive reports.
struct ParsedIndex {
  ArchiveIndex index;
  ArchiveLayout layout = ArchiveLayout::QuorelFixed272Be;
};

// The fixed layout, or none when any record is unsound (the caller then tries
// the variable layout). I/O failures are errors, not rejections.
Result<std::optional<ArchiveIndex>, ArchiveError> read_fixed_index(const IndexSource& src,
                                                                   std::uint64_t n,
                                                                   std::uint64_t file_size) {
  using Out = std::optional<ArchiveIndex>;
  // Records start after the four-byte count; every data offset must lie at or beyond index_end, so
  // no entry can overlap the index.
  const std::uint64_t index_end = 4 + kFixedRecordSize * n;
  std::uint8_t first[kFixedRecordSize];
  // The first record is read and checked alone, so a header that is really a variable-length table
  // is usually rejected before the whole index is allocated and read.
  QUOREL_TRY_VOID(src.read(4, first, kFixedRecordSize));
  {
    const std::uint64_t offset = read_u32be(first, 268);
    if (offset < index_end || !range_fits(offset, read_u32be(first, 260), file_size)) return Out{};
  }
  // n is bounded by the file size checked by the caller, so this block is real data.
  Bytes rest(static_cast<std::size_t>(kFixedRecordSize * (n - 1)));
  QUOREL_TRY_VOID(src.read(4 + kFixedRecordSize, rest.data(), rest.size()));
  ArchiveIndex index;
  index.entries.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    const ByteView rec = i == 0
                             ? ByteView(first)
                             : ByteView(rest).subspan((i - 1) * kFixedRecordSize, kFixedRecordSize);
    // Fields are big-endian: the name in the first kFixedNameSize bytes, stored size at 260,
    // unpacked size at 264, data offset at 268.
    const Bytes name = name_from_fixed_field(rec.first(kFixedNameSize));
    const std::uint32_t stored = read_u32be(rec, 260);
    const std::uint32_t unpacked = read_u32be(rec, 264);
    const std::uint64_t offset = read_u32be(rec, 268);
    // An empty name or a bad range in any one record rejects the whole layout, not just that
    // record.
    if (name.empty() || offset < index_end || !range_fits(offset, stored, file_size)) return Out{};
    index.entries.push_back(make_entry(index.names, name, stored, unpacked, offset));
  }
  return Out{std::move(index)};
}

// Shows the four-byte count in hex along with the file size.
std::string unrecognized(std::uint32_t n, std::uint64_t file_size) {
  return format("unrecognized or encrypted .arc header (u32=0x{:08x}, file_size={})", n, file_size);
}

Result<ParsedIndex, ArchiveError> read_index(const IndexSource& src, std::uint64_t file_size) {
  if (file_size < 4) {
    return Err(ArchiveError::invalid_format(format("archive too small ({} bytes)", file_size)));
  }
  std::uint8_t head[4];
  QUOREL_TRY_VOID(src.read(0, head, 4));
  // The leading count is little-endian, while the record fields of both layouts are big-endian.
  const std::uint32_t n = read_u32le(head, 0);
  ParsedIndex parsed;
  // A file that holds only a zero count is a valid empty index in the fixed layout.
  if (file_size == 4 && n == 0) return parsed;

  // The fixed layout is tried only when n records fit in the file; if it is skipped or rejected,
  // the same n is reread below with another meaning.
  if (n != 0 && n < kFixedCountLimit && 4 + kFixedRecordSize * n <= file_size) {
    QUOREL_TRY(auto fixed, read_fixed_index(src, n, file_size));
    if (fixed) {
      parsed.index = std::move(*fixed);
      return parsed;
    }
  }

  // Here n counts table bytes, not entries: with n = 40 the table is bytes 4 to 43 and every data
  // offset must be at least 44.
  const std::uint64_t t = n;
  if (t == 0 || t > kVarlenTableLimit || 4 + t > file_size) {
    return Err(ArchiveError::invalid_format(unrecognized(n, file_size)));
  }
  Bytes table(static_cast<std::size_t>(t));
  QUOREL_TRY_VOID(src.read(4, table.data(), t));
  auto index = read_varlen_index(table, file_size);
  // Both layouts failing gives the same unrecognized-header error, whichever check failed.
  if (!index) return Err(ArchiveError::invalid_format(unrecognized(n, file_size)));
  parsed.index = std::move(*index);
  parsed.layout = ArchiveLayout::VarneVarlenBe;
  return parsed;
}

// Matches magic bytes at the start of stored data; read uses a match to keep an equal-size entry
// as stored without trying LZSS. The two-byte check runs even when fewer than four bytes exist.
bool has_known_signature(const Bytes& b) {
  if (b.size() >= 4) {
    static constexpr const char* kSigs[] = {"AKB ", "AKB+", "OggS", "RIFF", "RMT ", "VSD1"};
    for (const char* sig : kSigs)
      if (std::memcmp(b.data(), sig, 4) == 0) return true;
    if (b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47) return true;
  }
  return b.size() >= 2 && b[0] == 'B' && b[1] == 'M';
}

// The part of a lookup key after its last '/'.
std::string_view base_name(std::string_view key) {
  // E.g. "BGM/TITLE.OGG" gives "TITLE.OGG"; a key without '/' is returned whole.
  const std::size_t slash = key.rfind('/');
  return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

// Allocation failure is reported as an Io error naming what was being read.
ArchiveError out_of_memory(std::string_view what) {
  return ArchiveError::io(format("out of memory reading {}", what));
}

}  // namespace

// Stores raw, display and key back to back and returns where raw begins; an entry keeps only that
// pointer and the three lengths.
const char* ArchiveNames::add(ByteView raw, std::string_view display, std::string_view key) {
  const std::size_t need = raw.size() + display.size() + key.size();
  // When the current block lacks room, its unused tail is abandoned and a new block is started.
  if (need > capacity_ - used_) {
    // Blocks are never resized, so names already handed out stay put. They
    // double from 4 KiB to 1 MiB: small archives stay small.
    static constexpr std::size_t kFirstBlock = 4096;
    static constexpr std::size_t kLargestBlock = std::size_t{1} << 20;
    // E.g. after a 4096-byte block the next is 8192; growth stops at 1 MiB, but a name set larger
    // than the chosen size gets a block of exactly its own size.
    capacity_ = std::max(need, std::clamp(2 * capacity_, kFirstBlock, kLargestBlock));
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity_));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  if (!raw.empty()) std::memcpy(at, raw.data(), raw.size());
  if (!display.empty()) std::memcpy(at + raw.size(), display.data(), display.size());
  if (!key.empty()) std::memcpy(at + raw.size() + display.size(), key.data(), key.size());
  used_ += need;
  return at;
}

ArchiveEntry::ArchiveEntry(ArchiveNames& names, ByteView raw, std::string_view display,
                           std::string_view key, std::uint64_t offset, std::uint32_t stored,
                           std::uint32_t unpacked)
    : data_offset(offset), stored_size(stored), unpacked_size(unpacked) {
  // Each form is cut to 0xFFFF bytes so its length fits the 16-bit fields; the three forms are cut
  // independently.
  constexpr std::size_t kMaxForm = 0xFFFF;
  raw = raw.first(std::min(raw.size(), kMaxForm));
  display = display.substr(0, kMaxForm);
  key = key.substr(0, kMaxForm);
  names_ = names.add(raw, display, key);
  raw_len_ = static_cast<std::uint16_t>(raw.size());
  display_len_ = static_cast<std::uint16_t>(display.size());
  key_len_ = static_cast<std::uint16_t>(key.size());
}

// Compares name contents rather than arena pointers, so entries from different archives can be
// equal.
bool ArchiveEntry::operator==(const ArchiveEntry& o) const {
  return data_offset == o.data_offset && stored_size == o.stored_size &&
         unpacked_size == o.unpacked_size && lookup_key() == o.lookup_key() &&
         display_name() == o.display_name() &&
         std::ranges::equal(raw_name(), o.raw_name());
}

std::string_view archive_layout_name(ArchiveLayout layout) {
  return layout == ArchiveLayout::VarneVarlenBe ? "VarneVarlenBe" : "QuorelFixed272Be";
}

std::string clean_separators(std::string_view path) {
  std::string s;
  s.reserve(path.size());
  // Backslashes become '/', and runs of '/' collapse to one.
  for (char c : path) {
    if (c == '\\') c = '/';
    // E.g. a backslash or a doubled '//' between a and b both give "a/b".
    if (c == '/' && !s.empty() && s.back() == '/') continue;
    s.push_back(c);
  }
  std::size_t start = 0;
  // Leading "./" and "/" pieces are stripped in any mix: ".//./x" first collapses to "././x" and
  // then becomes "x"; a leading "../" stays.
  for (;;) {
    if (s.compare(start, 2, "./") == 0) {
      start += 2;
    } else if (s.compare(start, 1, "/") == 0) {
      start += 1;
    } else {
      break;
    }
  }
  s.erase(0, start);
  return s;
}

// Only ASCII letters are folded, so other bytes keep their case and keys compare byte for byte.
std::string normalize_entry_name(std::string_view name) {
  return ascii_upper(clean_separators(name));
}

// The name ends at the first zero byte or fills the field; byte i is shifted by i - (len + 1)
// modulo 256, so with len 3 byte 0 drops by 4 and byte 2 by 2.
Bytes name_from_fixed_field(ByteView field) {
  const std::size_t len =
      static_cast<std::size_t>(std::find(field.begin(), field.end(), 0) - field.begin());
  Bytes out(len);
  for (std::size_t i = 0; i < len; ++i) {
    out[i] = static_cast<std::uint8_t>(field[i] + i - (len + 1));
  }
  return out;
}

// Byte i gains k - i modulo 256: with k = 3 the bytes gain 3, 2 and 1.
Bytes unscramble_entry_name(ByteView stored) {
  const std::size_t k = stored.size();
  Bytes out(k);
  for (std::size_t i = 0; i < k; ++i) out[i] = static_cast<std::uint8_t>(stored[i] + (k - i));
  return out;
}

// Each record is a length byte k, k scrambled name bytes, then big-endian stored size at 1 + k,
// unpacked size at 5 + k and data offset at 9 + k, spanning kVarlenRecordOverhead + k bytes.
std::optional<ArchiveIndex> read_varlen_index(ByteView table, std::uint64_t file_size) {
  const std::uint64_t t = table.size();
  if (t == 0) return std::nullopt;
  // Checked and counted first, so the entries are allocated once.
  std::uint64_t count = 0;
  // This pass only checks and counts; a zero length, a record running past the table or a bad data
  // range rejects the whole table before anything is built.
  for (std::uint64_t pos = 0; pos < t; ++count) {
    const std::uint64_t k = table[pos];
    if (k == 0) return std::nullopt;
    const std::uint64_t end = pos + kVarlenRecordOverhead + k;
    if (end > t) return std::nullopt;
    const ByteView rec = table.subspan(static_cast<std::size_t>(pos));
    const std::uint32_t stored = read_u32be(rec, 1 + k);
    const std::uint64_t offset = read_u32be(rec, 9 + k);
    // Data must start after the four-byte count and the t-byte table.
    if (offset < 4 + t || !range_fits(offset, stored, file_size)) return std::nullopt;
    pos = end;
  }
  ArchiveIndex index;
  index.entries.reserve(static_cast<std::size_t>(count));
  Bytes name;
  // Every record is already known sound, so fields are read without checks; name is reused as
  // scratch across records.
  for (std::uint64_t pos = 0; pos < t;) {
    const std::uint64_t k = table[pos];
    const ByteView rec = table.subspan(static_cast<std::size_t>(pos));
    name = unscramble_entry_name(rec.subspan(1, static_cast<std::size_t>(k)));
    index.entries.push_back(make_entry(index.names, name, read_u32be(rec, 1 + k),
                                       read_u32be(rec, 5 + k), read_u32be(rec, 9 + k)));
    pos += kVarlenRecordOverhead + k;
  }
  return index;
}

Result<MountedArchive, ArchiveError> MountedArchive::open(const std::filesystem::path& path,
                                                          bool compressed,
                                                          std::shared_ptr<const GameFiles> files) {
  // The handle serves only the index read; read_range opens the file again for each entry.
  QUOREL_TRY(const auto file, open_game_file(*files, path));
  QUOREL_TRY(const std::uint64_t size, game_file_size(*file, path));
  // Allocation failures while reading and sorting the index come back as an error rather than an
  // exception.
  try {
    IndexSource src;
    src.file = file.get();
    src.path = &path;
    QUOREL_TRY(auto parsed, read_index(src, size));
    return build_index(path, std::move(parsed.index), size, parsed.layout, compressed,
                       std::move(files));
  } catch (const std::bad_alloc&) {
    return Err(out_of_memory(path.string()));
  }
}

Result<MountedArchive, ArchiveError> MountedArchive::open_bytes(Bytes data, bool compressed) {
  try {
    IndexSource src;
    // src views data, so the index is fully read before data is moved into build_index.
    src.memory = data;
    const std::uint64_t size = data.size();
    QUOREL_TRY(auto parsed, read_index(src, size));
    return build_index(std::move(data), std::move(parsed.index), size, parsed.layout, compressed,
                       nullptr);
  } catch (const std::bad_alloc&) {
    return Err(out_of_memory("archive bytes"));
  }
}

MountedArchive MountedArchive::build_index(std::variant<std::filesystem::path, Bytes> source,
                                           ArchiveIndex read, std::uint64_t file_length,
                                           ArchiveLayout layout, bool compressed,
                                           std::shared_ptr<const GameFiles> files) {
  // The index lives behind a shared pointer that the returned archive holds.
  auto index = std::make_shared<Index>();
  index->source = std::move(source);
  index->files = std::move(files);
  index->read = std::move(read);
  index->file_length = file_length;
  index->layout = layout;
  const std::vector<ArchiveEntry>& list = index->read.entries;
  const auto count = static_cast<std::uint32_t>(list.size());
  index->by_key.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) index->by_key[i] = i;
  index->by_base = index->by_key;
  // Ties on key keep index order, so among duplicate keys the earliest entry sorts first and
  // find_key's lower_bound returns it.
  std::sort(index->by_key.begin(), index->by_key.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int c = list[a].lookup_key().compare(list[b].lookup_key());
    return c != 0 ? c < 0 : a < b;
  });
  // Sorted by base name, then full key, then position: among entries sharing a base name, the one
  // with the smallest full key is found.
  std::sort(index->by_base.begin(), index->by_base.end(), [&](std::uint32_t a, std::uint32_t b) {
    int c = base_name(list[a].lookup_key()).compare(base_name(list[b].lookup_key()));
    if (c == 0) c = list[a].lookup_key().compare(list[b].lookup_key());
    return c != 0 ? c < 0 : a < b;
  });
  return MountedArchive(std::move(index), compressed);
}

// Normalizes first, because find_key expects an already normalized key.
const ArchiveEntry* MountedArchive::find(std::string_view name) const {
  return find_key(normalize_entry_name(name));
}

const ArchiveEntry* MountedArchive::find_key(std::string_view key) const {
  const std::vector<ArchiveEntry>& list = index_->read.entries;
  const auto by_key = std::lower_bound(
      index_->by_key.begin(), index_->by_key.end(), key,
      [&](std::uint32_t i, std::string_view k) { return list[i].lookup_key() < k; });
  // An exact full-key match wins over any base-name match.
  if (by_key != index_->by_key.end() && list[*by_key].lookup_key() == key) return &list[*by_key];
  // A request naming a folder is never matched by base name.
  if (key.find('/') != std::string_view::npos) return nullptr;
  // A bare name such as "TITLE.OGG" then matches "BGM/TITLE.OGG" when no entry has that exact key.
  const auto by_base = std::lower_bound(
      index_->by_base.begin(), index_->by_base.end(), key,
      [&](std::uint32_t i, std::string_view k) { return base_name(list[i].lookup_key()) < k; });
  if (by_base != index_->by_base.end() && base_name(list[*by_base].lookup_key()) == key) {
    return &list[*by_base];
  }
  return nullptr;
}

// Null for an archive opened from bytes.
const std::filesystem::path* MountedArchive::source_path() const {
  return std::get_if<std::filesystem::path>(&index_->source);
}

bool MountedArchive::has_packed_entries() const {
  return std::any_of(entries().begin(), entries().end(),
                     [](const ArchiveEntry& e) { return e.stored_size != e.unpacked_size; });
}

Result<Bytes, ArchiveError> MountedArchive::read_range(const ArchiveEntry& entry,
                                                       std::uint64_t count) const {
  // The entry's whole stored range is checked against the recorded file length even when count is
  // smaller.
  const std::uint64_t end = entry.data_offset + entry.stored_size;
  if (end > index_->file_length) {
    return Err(ArchiveError::invalid_format(
        format("entry '{}' range {}..{} exceeds archive size {}", entry.display_name(),
               entry.data_offset, end, index_->file_length)));
  }
  if (count > kMaxAssetBytes) {
    return Err(ArchiveError::invalid_format(
        format("entry '{}' size {} exceeds safety limit", entry.display_name(), count)));
  }
  try {
    Bytes out(static_cast<std::size_t>(count));
    // File-backed archives reopen the file for each read, so no handle is held between reads.
    if (const auto* path = source_path()) {
      QUOREL_TRY(const auto file, open_game_file(*index_->files, *path));
      QUOREL_TRY_VOID(read_game_file(*file, *path, entry.data_offset, out.data(), count));
    } else {
      IndexSource src;
      src.memory = std::get<Bytes>(index_->source);
      QUOREL_TRY_VOID(src.read(entry.data_offset, out.data(), count));
    }
    return out;
  } catch (const std::bad_alloc&) {
    return Err(out_of_memory(entry.display_name()));
  }
}

// The stored bytes as they lie in the archive, never decoded.
Result<Bytes, ArchiveError> MountedArchive::read_raw(const ArchiveEntry& entry) const {
  return read_range(entry, entry.stored_size);
}

// Takes up to max_bytes of the stored bytes, also without decoding.
Result<Bytes, ArchiveError> MountedArchive::read_prefix(const ArchiveEntry& entry,
                                                        std::uint64_t max_bytes) const {
  return read_range(entry, std::min<std::uint64_t>(entry.stored_size, max_bytes));
}

// An archive not opened as compressed returns stored bytes even when the two sizes differ.
Result<Bytes, ArchiveError> MountedArchive::read(const ArchiveEntry& entry) const {
  QUOREL_TRY(auto stored, read_raw(entry));
  if (!compressed_) return stored;
  // The unpacked size is checked against the same limit as the stored size before any decoding.
  if (entry.unpacked_size > kMaxAssetBytes) {
    return Err(ArchiveError::invalid_format(format("entry '{}' size {} exceeds safety limit",
                                                   entry.display_name(), entry.unpacked_size)));
  }
  // Differing sizes always mean LZSS data that must decode to exactly unpacked_size; a decoding
  // failure is returned as the error.
  if (entry.stored_size != entry.unpacked_size) {
    return lzss_decode_exact(stored, entry.unpacked_size);
  }
  // Equal sizes: plain data unless it unpacks to exactly its own length.
  if (has_known_signature(stored)) return stored;
  auto unpacked = lzss_decode_exact(stored, entry.unpacked_size);
  if (unpacked) return std::move(unpacked).value();
  return stored;
}

}  // namespace quorel
