/*
 * Finds resource data inside a PE executable held in memory. read_pe_image checks the MZ and PE
 * signatures, takes the resource directory's RVA and copies the section table, which
 * pe_rva_to_offset uses to map RVAs to file offsets. Directories are read with
 * pe_resource_entries, or with pe_read_directory under a PeWalkBudget. pe_resource_walk recurses
 * through subdirectories to the first data entry and returns that data as a view into the file.
 * pe_resource_name decodes the UTF-16 name strings that entries point at.
 */
#include "formats/pe_resources.h"

#include <algorithm>
#include <limits>

#include "common/byte_reader.h"
#include "encoding/unicode.h"

namespace quorel {
namespace {

constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;

// The form at <= size and count <= size - at never computes at + count, so nothing can wrap.
bool inside(ByteView file, std::uint64_t at, std::uint64_t count) {
  return at <= file.size() && count <= file.size() - at;
}

// rsrc + offset when it lies inside the file (no wrap-around).
std::optional<std::uint64_t> tree_position(ByteView file, std::uint64_t rsrc,
                                           std::uint64_t offset) {
  if (rsrc > file.size() || offset > file.size() - rsrc) return std::nullopt;
  return rsrc + offset;
}

}  // namespace

std::optional<PeImage> read_pe_image(ByteView file, std::uint32_t* resource_rva) {
  if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z') return std::nullopt;
  const std::uint64_t pe = read_u32le(file, 60);
  // 26 bytes from the PE header cover the signature, the section count at +6, the optional header
  // size at +20 and the magic at +24.
  if (!inside(file, pe, 26)) return std::nullopt;
  if (file[pe] != 'P' || file[pe + 1] != 'E' || file[pe + 2] != 0 || file[pe + 3] != 0) {
    return std::nullopt;
  }
  const std::uint16_t section_count = read_u16le(file, pe + 6);
  const std::uint64_t optional_size = read_u16le(file, pe + 20);
  const std::uint16_t magic = read_u16le(file, pe + 24);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) return std::nullopt;

  const std::uint64_t optional_end = pe + 24 + optional_size;
  // This is the resource slot of the optional header's data directory; its offset differs between
  // PE32 and PE32+. It must lie inside the optional header size the file declares.
  const std::uint64_t dir = pe + (magic == kPe32Magic ? 136 : 152);
  if (dir + 8 > optional_end || !inside(file, dir, 8)) return std::nullopt;
  const std::uint32_t rva = read_u32le(file, dir);
  const std::uint32_t size = read_u32le(file, dir + 4);
  if (rva == 0 || size == 0) return std::nullopt;

  PeImage image;
  image.file = file;
  // Section headers are 40 bytes each, right after the optional header. A table running off the
  // file is cut short, not refused.
  const std::size_t count = std::min<std::size_t>(section_count, kMaxPeSections);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t at = optional_end + 40 * i;
    if (!inside(file, at, 40)) break;
    image.sections.push_back({read_u32le(file, at + 12), read_u32le(file, at + 8),
                              read_u32le(file, at + 20), read_u32le(file, at + 16)});
  }
  if (resource_rva) *resource_rva = rva;
  return image;
}

std::optional<std::uint64_t> pe_rva_to_offset(const PeImage& image, std::uint32_t rva) {
  for (const PeSection& s : image.sections) {
    // Example: a section at 0x1000 with raw offset 0x400, virtual size 0x2000 and raw size 0x800
    // maps RVA 0x1100 to 0x500. It skips RVA 0x1900, because only its first 0x800 bytes are
    // stored.
    const std::uint64_t span = std::max(s.virtual_size, s.raw_size);
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{s.virtual_address} + span,
                                                      std::numeric_limits<std::uint32_t>::max());
    if (s.virtual_address > rva || rva >= end || rva - s.virtual_address >= s.raw_size) continue;
    const std::uint64_t offset = std::uint64_t{rva - s.virtual_address} + s.raw_offset;
    // An offset past 32 bits ends the search instead of trying later sections.
    if (offset > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return offset;
  }
  return std::nullopt;
}

std::optional<std::vector<PeDirEntry>> pe_resource_entries(ByteView file, std::uint64_t rsrc,
                                                           std::uint64_t dir_offset) {
  const auto at = tree_position(file, rsrc, dir_offset);
  if (!at || !inside(file, *at, 16)) return std::nullopt;
  // The named and ID entry counts sit at +12 and +14 of the 16-byte directory header. Their capped
  // sum sizes one bounds check covering all 8-byte entries.
  std::size_t n = std::size_t{read_u16le(file, *at + 12)} + read_u16le(file, *at + 14);
  n = std::min(n, kMaxPeDirEntries);
  if (!inside(file, *at + 16, 8 * std::uint64_t{n})) return std::nullopt;
  std::vector<PeDirEntry> entries;
  entries.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t e = *at + 16 + 8 * i;
    entries.push_back({read_u32le(file, e), read_u32le(file, e + 4)});
  }
  return entries;
}

std::optional<std::vector<PeDirEntry>> pe_read_directory(ByteView file, std::uint64_t rsrc,
                                                         std::uint32_t offset_field,
                                                         PeWalkBudget& budget) {
  const std::uint64_t offset = offset_field & ~kPeHighBit;
  // Positions are absolute, so a directory already read gives none and ends that branch; each
  // directory read costs one node.
  if (budget.exhausted() || !budget.visited.insert(rsrc + offset).second) return std::nullopt;
  --budget.nodes_left;
  return pe_resource_entries(file, rsrc, offset);
}

std::optional<ByteView> pe_resource_walk(const PeImage& image, std::uint64_t rsrc,
                                         std::uint32_t offset_field, std::uint32_t depth,
                                         PeWalkBudget& budget) {
  if (depth > kMaxPeWalkDepth || budget.exhausted()) return std::nullopt;
  const ByteView file = image.file;
  if ((offset_field & kPeHighBit) != 0) {
    const auto entries = pe_read_directory(file, rsrc, offset_field, budget);
    if (!entries) return std::nullopt;
    for (const PeDirEntry& e : *entries) {
      if (budget.exhausted()) return std::nullopt;
      // Each entry costs a node besides its directory's read, and the first leaf found depth-first
      // is returned.
      --budget.nodes_left;
      if (auto found = pe_resource_walk(image, rsrc, e.offset, depth + 1, budget)) return found;
    }
    return std::nullopt;
  }
  // Without the high bit, the field points at a data entry whose first two u32 fields are the
  // data's RVA and size.
  const auto at = tree_position(file, rsrc, offset_field);
  if (!at || !inside(file, *at, 8)) return std::nullopt;
  const std::uint32_t rva = read_u32le(file, *at);
  const std::uint64_t size = read_u32le(file, *at + 4);
  if (size == 0 || size > kMaxPeResourceBytes) return std::nullopt;
  const auto offset = pe_rva_to_offset(image, rva);
  if (!offset || !inside(file, *offset, size)) return std::nullopt;
  return file.subspan(static_cast<std::size_t>(*offset), static_cast<std::size_t>(size));
}

std::optional<std::string> pe_resource_name(ByteView file, std::uint64_t rsrc,
                                            std::uint32_t name_field) {
  const auto pos = tree_position(file, rsrc, name_field & ~kPeHighBit);
  if (!pos || !inside(file, *pos, 2)) return std::nullopt;
  const std::uint64_t at = *pos;
  const std::uint64_t units = read_u16le(file, at);
  if (units > 256 || !inside(file, at + 2, 2 * units)) return std::nullopt;
  std::string out;
  for (std::uint64_t i = 0; i < units; ++i) {
    const char32_t u = read_u16le(file, at + 2 + 2 * i);
    // A stray low surrogate, or a high one without a following low one, rejects the whole name.
    // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units) return std::nullopt;
      const char32_t low = read_u16le(file, at + 4 + 2 * i);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      utf8_append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
      ++i;
      continue;
    }
    utf8_append(out, u);
  }
  return out;
}

}  // namespace quorel
