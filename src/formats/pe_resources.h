// Just enough of the Portable Executable format to walk the resource tree of
// a game's executable. Every count, offset and size is checked against the
// file; the walk keeps a visited set and a node budget so that a tree which
// points back into itself, or one built to blow up, ends quickly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/bytes.h"

namespace quorel {

struct PeSection {
  std::uint32_t virtual_address = 0;
  std::uint32_t virtual_size = 0;
  std::uint32_t raw_offset = 0;
  std::uint32_t raw_size = 0;
  bool operator==(const PeSection&) const = default;
};

// The reader's view of one executable; `file` must outlive it.
struct PeImage {
  ByteView file;
  std::vector<PeSection> sections;
};

// One resource directory entry as stored: the high bit of `name` marks a name
// string, the high bit of `offset` a subdirectory.
struct PeDirEntry {
  std::uint32_t name = 0;
  std::uint32_t offset = 0;
  bool operator==(const PeDirEntry&) const = default;
};

inline constexpr std::uint32_t kPeHighBit = 0x80000000u;
inline constexpr std::size_t kMaxPeSections = 96;
inline constexpr std::size_t kMaxPeDirEntries = 512;
inline constexpr std::uint32_t kMaxPeWalkDepth = 4;
inline constexpr std::uint64_t kMaxPeResourceBytes = 4ull << 20;
inline constexpr std::uint32_t kPeNodeBudget = 10000;

// Work left for the resource reads of one executable: every directory is read
// at most once, and every entry looked at costs one node.
struct PeWalkBudget {
  std::unordered_set<std::uint64_t> visited;  // directory positions in the file
  std::uint32_t nodes_left = kPeNodeBudget;
  bool exhausted() const { return nodes_left == 0; }
};

// The header fields and section table; none when the file is not a PE image
// or has no resource directory. `resource_rva` receives the directory's RVA.
std::optional<PeImage> read_pe_image(ByteView file, std::uint32_t* resource_rva);

// The file offset of an RVA by the first section that holds it in its raw data.
std::optional<std::uint64_t> pe_rva_to_offset(const PeImage& image, std::uint32_t rva);

// The entries of the directory at rsrc + dir_offset (at most 512), all of
// them or none.
std::optional<std::vector<PeDirEntry>> pe_resource_entries(ByteView file, std::uint64_t rsrc,
                                                           std::uint64_t dir_offset);

// pe_resource_entries for the subdirectory an offset field names (its high
// bit is ignored), under the budget: none when that directory was read
// before or the budget is spent.
std::optional<std::vector<PeDirEntry>> pe_read_directory(ByteView file, std::uint64_t rsrc,
                                                         std::uint32_t offset_field,
                                                         PeWalkBudget& budget);

// The data of the first leaf below `offset_field` (a subdirectory or a data
// entry), 1 byte .. 4 MiB, within the file.
std::optional<ByteView> pe_resource_walk(const PeImage& image, std::uint64_t rsrc,
                                         std::uint32_t offset_field, std::uint32_t depth,
                                         PeWalkBudget& budget);

// The UTF-16LE name string a name field points at (at most 256 units; an
// unpaired surrogate gives none).
std::optional<std::string> pe_resource_name(ByteView file, std::uint64_t rsrc,
                                            std::uint32_t name_field);

}  // namespace quorel
