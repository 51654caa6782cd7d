// .arc archives: an index of named entries followed by their data, each entry
// stored plain or LZSS-packed. Two index layouts exist and a file does not say
// which it uses, so opening tries the fixed layout first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "arc/arc_error.h"
#include "arc/resource_kind.h"
#include "common/bytes.h"
#include "common/result.h"
#include "platform/game_files.h"

namespace quorel {

enum class ArchiveLayout : std::uint8_t { QuorelFixed272Be = 0, VarneVarlenBe = 1 };

std::string_view archive_layout_name(ArchiveLayout layout);

// Sizes of the two index layouts.
inline constexpr std::uint64_t kFixedRecordSize = 272;
inline constexpr std::uint64_t kFixedNameSize = 260;
inline constexpr std::uint64_t kVarlenRecordOverhead = 13;
// Index bounds: 493448 x 272 is the first multiple of 272 past 128 MiB.
inline constexpr std::uint64_t kFixedCountLimit = 493448;
inline constexpr std::uint64_t kVarlenTableLimit = 0x8000000;

// The names of an archive's entries, one after another in blocks that never
// move, so entries can point into them while more names are added.
class ArchiveNames {
 public:
  // Copies the three forms of one name; answers where the first starts.
  const char* add(ByteView raw, std::string_view display, std::string_view key);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
};

// One entry of the index, small because an index can hold millions: its name
// forms live in the archive's ArchiveNames. Each form is at most 65,535 bytes
// (index names are a few hundred at most).
class ArchiveEntry {
 public:
  ArchiveEntry() = default;
  ArchiveEntry(ArchiveNames& names, ByteView raw, std::string_view display, std::string_view key,
               std::uint64_t offset, std::uint32_t stored, std::uint32_t unpacked);

  // Decoded with the text-encoding guess.
  std::string_view display_name() const { return {names_ + raw_len_, display_len_}; }
  // After the layout's transform, before decoding.
  ByteView raw_name() const {
    return {reinterpret_cast<const std::uint8_t*>(names_), raw_len_};
  }
  // normalize_entry_name(display_name).
  std::string_view lookup_key() const {
    return {names_ + raw_len_ + display_len_, key_len_};
  }

  bool operator==(const ArchiveEntry& o) const;

  std::uint64_t data_offset = 0;
  std::uint32_t stored_size = 0;
  std::uint32_t unpacked_size = 0;

 private:
  const char* names_ = "";
  std::uint16_t raw_len_ = 0;
  std::uint16_t display_len_ = 0;
  std::uint16_t key_len_ = 0;
};

// A read index: the entries in index order and the names they point into.
struct ArchiveIndex {
  std::vector<ArchiveEntry> entries;
  ArchiveNames names;
};

// Backslashes to '/', "//" collapsed, leading "./" and '/' removed.
std::string clean_separators(std::string_view path);
// Lookup key: clean_separators, then ASCII letters upper-cased.
std::string normalize_entry_name(std::string_view name);
// Name transform of the fixed layout: the bytes before the first 0 of the field.
Bytes name_from_fixed_field(ByteView field);
// Name transform of the variable layout.
Bytes unscramble_entry_name(ByteView stored);
// Walks a variable-length index table (the t bytes after the count); none
// when the records do not fill it exactly or an entry range is unsound.
std::optional<ArchiveIndex> read_varlen_index(ByteView table, std::uint64_t file_size);

class MountedArchive {
 public:
  // Reads the header and the whole index once; the file is closed again.
  // Entries are read later through the same `files`.
  static Result<MountedArchive, ArchiveError> open(
      const std::filesystem::path& path, bool compressed,
      std::shared_ptr<const GameFiles> files = make_system_game_files());
  // The same over bytes in memory: an archive without a file source.
  static Result<MountedArchive, ArchiveError> open_bytes(Bytes data, bool compressed);
  // Builds the lookup tables over an entry list; a path source is read
  // through `files`.
  static MountedArchive build_index(
      std::variant<std::filesystem::path, Bytes> source, ArchiveIndex index,
      std::uint64_t file_length, ArchiveLayout layout, bool compressed,
      std::shared_ptr<const GameFiles> files = make_system_game_files());

  // By full key first, then (for a key without '/') by base name: the entry
  // whose full key sorts first. The pointer lives as long as any copy of this archive.
  const ArchiveEntry* find(std::string_view name) const;
  // As find, for a key that is already normalize_entry_name's output.
  const ArchiveEntry* find_key(std::string_view key) const;

  // The stored bytes; the file is opened anew for every read.
  Result<Bytes, ArchiveError> read_raw(const ArchiveEntry& entry) const;
  // At most the first `max_bytes` stored bytes, with read_raw's checks.
  Result<Bytes, ArchiveError> read_prefix(const ArchiveEntry& entry, std::uint64_t max_bytes) const;
  // The entry's bytes, unpacked when the compressed flag asks for it.
  Result<Bytes, ArchiveError> read(const ArchiveEntry& entry) const;

  const std::vector<ArchiveEntry>& entries() const { return index_->read.entries; }
  // Null for an archive opened from memory.
  const std::filesystem::path* source_path() const;
  std::uint64_t file_length() const { return index_->file_length; }
  ArchiveLayout layout() const { return index_->layout; }
  bool compressed() const { return compressed_; }
  void set_compressed(bool on) { compressed_ = on; }
  // Whether any entry's stored size differs from its unpacked size.
  bool has_packed_entries() const;

 private:
  // Immutable once built and shared by copies (one file mounted under two kinds).
  // Sorted entry numbers instead of hash maps: 4 bytes an entry.
  struct Index {
    std::variant<std::filesystem::path, Bytes> source;
    std::shared_ptr<const GameFiles> files;  // a path source's
    ArchiveIndex read;
    std::uint64_t file_length = 0;
    ArchiveLayout layout = ArchiveLayout::QuorelFixed272Be;
    // By lookup key, then index order: the first of equal keys wins.
    std::vector<std::uint32_t> by_key;
    // By base name, full key, index order: a base name answers the entry
    // whose full key sorts first, the only one a lookup ever answers.
    std::vector<std::uint32_t> by_base;
  };
  explicit MountedArchive(std::shared_ptr<const Index> index, bool compressed)
      : index_(std::move(index)), compressed_(compressed) {}
  Result<Bytes, ArchiveError> read_range(const ArchiveEntry& entry, std::uint64_t count) const;

  std::shared_ptr<const Index> index_;
  bool compressed_ = false;
};

// One mounted archive with the kind it serves, as the asset file system holds them.
struct ArchiveMount {
  ResourceKind kind;
  MountedArchive archive;
};

}  // namespace quorel
