// Font-file readers that work without the font parser: the character-map
// coverage of a face (formats 4 and 12) and the test for OpenType layout
// tables. They read only the header, the table directory and the cmap table,
// with seeks, so a large collection is never loaded to answer them. Every
// failure is swallowed: coverage is then unreadable and the layout test false.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "common/file_read.h"

namespace quorel {

// Inclusive code-point range.
struct CoverageRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool operator==(const CoverageRange&) const = default;
};

// Sorted by first, then last; no two ranges overlap or touch.
using Coverage = std::vector<CoverageRange>;

// Random access to the bytes of a font file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` from `offset`; false on any failure or short read.
  virtual bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Reads a regular file at offsets; the file stays open for the source's
// lifetime.
class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(const std::filesystem::path& path);
  bool is_open() const { return file_.has_value(); }
  std::uint64_t size() const override { return size_; }
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::optional<ReadOnlyFile> file_;
  std::uint64_t size_ = 0;
};

// Coverage of face `face_index`; nullopt when unreadable.
std::optional<Coverage> read_cmap_coverage(const std::filesystem::path& path,
                                           std::uint32_t face_index);
std::optional<Coverage> read_cmap_coverage(ByteSource& source, std::uint32_t face_index);
// Coverage from the bytes of a whole cmap table.
std::optional<Coverage> coverage_from_cmap(std::span<const std::uint8_t> table);

// Sorts and merges ranges that overlap or touch.
Coverage merge_ranges(std::vector<CoverageRange> ranges);
bool coverage_contains(const Coverage& coverage, std::uint32_t code_point);

// True when the face's table directory lists "GSUB" or "GPOS".
bool has_layout_tables(const std::filesystem::path& path, std::uint32_t face_index);
bool has_layout_tables(ByteSource& source, std::uint32_t face_index);
// True when any whole 16-byte record of a table directory is tagged GSUB or GPOS.
bool scan_layout_tables(std::span<const std::uint8_t> records);

}  // namespace quorel
