/*
 * Reads a face's character-map coverage and tests it for layout tables through a ByteSource, so a
 * file and a memory buffer are read the same way. face_offset finds where the face starts: at
 * offset 0 for a single face, or through the offset list of a ttcf collection. Both readers then
 * read the 12-byte offset table and the 16-byte directory records that follow it. Coverage pools
 * the ranges of every accepted format 4 or 12 subtable and merges them once at the end, so
 * overlapping subtables still give one sorted list of ranges that do not touch.
 */
#include "render/text/font_tables.h"

#include <algorithm>
#include <cstring>

#include "common/byte_reader.h"

namespace quorel {
namespace {

// Caps the buffer one cmap table may allocate; a larger declared length makes the coverage
// unreadable.
constexpr std::uint64_t kMaxCmapBytes = 8u * 1024 * 1024;
// read_cmap_coverage refuses a table count above this, while has_layout_tables scans only the
// first 256 records.
constexpr std::uint32_t kMaxTables = 256;

// Checks no bounds: the caller must ensure at + 4 lies within b.
bool tag_is(std::span<const std::uint8_t> b, std::uint64_t at, const char* tag) {
  return std::memcmp(b.data() + at, tag, 4) == 0;
}

// Accepts the version values a single face may start with: the four-byte version number or one of
// three ASCII tags.
bool is_sfnt_tag(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t kTrueType[4] = {0, 1, 0, 0};
  return std::memcmp(b.data(), kTrueType, 4) == 0 || tag_is(b, 0, "true") || tag_is(b, 0, "OTTO") ||
         tag_is(b, 0, "typ1");
}

// Steps shared by both readers: the file header and the face's offset.
std::optional<std::uint64_t> face_offset(ByteSource& src, std::uint32_t face_index) {
  // Twelve bytes hold a collection's tag, version and face count, or the head of a single face's
  // offset table; a shorter file fails here.
  std::uint8_t header[12];
  if (!src.read_at(0, header)) return std::nullopt;
  if (tag_is(header, 0, "ttcf")) {
    // The face count is the big-endian word at byte 8, so an index at or past it is refused, e.g.
    // index 2 in a two-face collection.
    if (face_index >= read_u32be(header, 8)) return std::nullopt;
    std::uint8_t off[4];
    // Face offsets follow the header as 32-bit entries, so face i's entry starts at 12 + 4i;
    // widening to 64 bits keeps a large index from wrapping.
    if (!src.read_at(12 + 4 * static_cast<std::uint64_t>(face_index), off)) return std::nullopt;
    return read_u32be(off, 0);
  }
  // A single face has only index 0, and its offset table is at the start of the file.
  if (!is_sfnt_tag(header) || face_index != 0) return std::nullopt;
  return 0;
}

// One format 4 subtable; false when it fails its size test.
bool read_format4(std::span<const std::uint8_t> sub, std::vector<CoverageRange>& out) {
  // avail runs from the subtable to the end of the whole cmap table; the subtable's own length
  // field is not read.
  const std::uint64_t avail = sub.size();
  if (avail < 8) return false;
  // Rounded down to even, so n is twice the segment count and each of the four parallel arrays
  // takes n bytes.
  const std::uint64_t n = read_u16be(sub, 6) & ~1u;
  const std::uint64_t segs = n / 2;
  // The 14-byte header, endCode, the 2-byte pad, then startCode, idDelta and idRangeOffset end at
  // 16 + 4n; e.g. 4 segments give n = 8 and need 48 bytes.
  if (16 + 4 * n > avail) return false;
  for (std::uint64_t j = 0; j < segs; ++j) {
    const std::uint32_t end = read_u16be(sub, 14 + 2 * j);
    const std::uint32_t start = read_u16be(sub, 16 + n + 2 * j);
    const std::uint16_t delta = read_u16be(sub, 16 + 2 * n + 2 * j);
    const std::uint64_t range_offset = read_u16be(sub, 16 + 3 * n + 2 * j);
    if (start > end || start == 0xFFFF) continue;
    // Code 0xFFFF is never reported, even when a segment ends there.
    const std::uint32_t last = std::min<std::uint32_t>(end, 0xFFFE);
    // The one glyph value that, plus idDelta, lands on glyph 0.
    const std::uint32_t zero_glyph = static_cast<std::uint16_t>(0u - delta);
    // Without idRangeOffset a code maps to code + idDelta modulo 65536, so one code at most lands
    // on glyph 0 and is split out. E.g. delta 0xFFE0 gives zero_glyph 0x20, and a segment
    // 0x20..0x7E yields 0x21..0x7E.
    if (range_offset == 0) {
      if (zero_glyph < start || zero_glyph > last) {
        out.push_back({start, last});
      } else {
        if (start < zero_glyph) out.push_back({start, zero_glyph - 1});
        if (zero_glyph < last) out.push_back({zero_glyph + 1, last});
      }
      continue;
    }
    // idRangeOffset counts bytes from its own entry at 16 + 3n + 2j, so the glyph for code k lies
    // 2(k - start) bytes past base.
    const std::uint64_t base = 16 + 3 * n + 2 * j + range_offset;
    bool in_run = false;
    std::uint32_t run_start = 0;
    std::uint32_t run_last = 0;
    for (std::uint32_t k = start; k <= last; ++k) {
      const std::uint64_t at = base + 2 * static_cast<std::uint64_t>(k - start);
      if (at + 2 > avail) break;  // every later entry lies further out
      const std::uint32_t glyph = read_u16be(sub, at);
      // A stored value is then also shifted by idDelta, so a value equal to zero_glyph reaches
      // glyph 0 just as a stored 0 does.
      const bool mapped = glyph != 0 && glyph != zero_glyph;
      if (mapped && !in_run) {
        in_run = true;
        run_start = k;
      } else if (!mapped && in_run) {
        in_run = false;
        out.push_back({run_start, k - 1});
      }
      run_last = k;
    }
    // A run still open when the segment ends, or when the glyph array runs out, closes at the last
    // code read.
    if (in_run) out.push_back({run_start, run_last});
  }
  return true;
}

// Groups of 12 bytes (start code, end code, start glyph) follow a 16-byte header. Code k maps to
// start_glyph + (k - start), so only a group's first code can land on glyph 0.
bool read_format12(std::span<const std::uint8_t> sub, std::vector<CoverageRange>& out) {
  const std::uint64_t avail = sub.size();
  if (avail < 16) return false;
  const std::uint64_t groups = read_u32be(sub, 12);
  // groups is widened to 64 bits, so 12 x groups cannot wrap before this size test.
  if (16 + 12 * groups > avail) return false;
  for (std::uint64_t g = 0; g < groups; ++g) {
    const std::uint64_t at = 16 + 12 * g;
    std::uint32_t start = read_u32be(sub, at);
    const std::uint32_t end = read_u32be(sub, at + 4);
    const std::uint32_t start_glyph = read_u32be(sub, at + 8);
    if (start > end) continue;
    if (start_glyph == 0) {
      if (start == 0xFFFFFFFFu) continue;  // raised start saturates and passes end
      // E.g. a group 0x41..0x5A starting at glyph 0 reports 0x42..0x5A; a group of a single code
      // is then skipped.
      ++start;
      if (start > end) continue;
    }
    out.push_back({start, end});
  }
  return true;
}

}  // namespace

bool MemoryByteSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  // The offset is tested before the remaining length is computed, so offset + size is never formed
  // and cannot overflow.
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
  std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return true;
}

FileByteSource::FileByteSource(const std::filesystem::path& path) {
  auto file = ReadOnlyFile::open(path);
  // On a failed open or size query file_ stays empty, so is_open() is false and every read fails.
  if (!file) return;
  const auto size = file->size();
  if (!size) return;
  size_ = *size;
  file_.emplace(std::move(file).value());
}

bool FileByteSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  return file_ && file_->read_exact(offset, out.data(), out.size()).ok();
}

Coverage merge_ranges(std::vector<CoverageRange> ranges) {
  // After sorting, any range that overlaps or touches the last merged one comes right after it.
  // E.g. {5,9},{1,3},{4,4} sort to {1,3},{4,4},{5,9} and merge into {1,9}.
  std::sort(ranges.begin(), ranges.end(), [](const CoverageRange& a, const CoverageRange& b) {
    return a.first != b.first ? a.first < b.first : a.last < b.last;
  });
  Coverage merged;
  for (const auto& r : ranges) {
    if (!merged.empty()) {
      auto& prev = merged.back();
      // Computed in 64 bits, so a range ending at 0xFFFFFFFF does not wrap to 0 and swallow every
      // later range.
      const std::uint64_t next = static_cast<std::uint64_t>(prev.last) + 1;
      if (r.first <= next) {
        prev.last = std::max(prev.last, r.last);
        continue;
      }
    }
    merged.push_back(r);
  }
  return merged;
}

// Needs the sorted, non-touching form merge_ranges makes: only the range just before the first
// range starting past the code point can hold it.
bool coverage_contains(const Coverage& coverage, std::uint32_t code_point) {
  // The last range whose first <= code_point.
  auto it = std::upper_bound(coverage.begin(), coverage.end(), code_point,
                             [](std::uint32_t c, const CoverageRange& r) { return c < r.first; });
  // No range starts at or below the code point; this includes an empty coverage.
  if (it == coverage.begin()) return false;
  return code_point <= std::prev(it)->last;
}

std::optional<Coverage> coverage_from_cmap(std::span<const std::uint8_t> table) {
  const std::uint64_t len = table.size();
  if (len < 4) return std::nullopt;
  // Encoding records of 8 bytes (platform, encoding, 32-bit offset) follow the 4-byte header.
  const std::uint64_t records = read_u16be(table, 2);
  if (records == 0) return std::nullopt;
  std::vector<CoverageRange> pooled;
  bool any_passed = false;
  for (std::uint64_t i = 0; i < records; ++i) {
    // A truncated record list makes the whole table unreadable, while a bad subtable only skips
    // its record.
    if (len < 8 + 8 * i) return std::nullopt;
    const std::uint16_t platform = read_u16be(table, 4 + 8 * i);
    const std::uint16_t encoding = read_u16be(table, 6 + 8 * i);
    // Only Unicode subtables count: platform 0 with encodings 3 or 4, and platform 3 with
    // encodings 1 or 10.
    const bool accepted = (platform == 0 && (encoding == 3 || encoding == 4)) ||
                          (platform == 3 && (encoding == 1 || encoding == 10));
    if (!accepted) continue;
    if (len < 12 + 8 * i) return std::nullopt;
    const std::uint64_t offset = read_u32be(table, 8 + 8 * i);
    // An offset past the table, or one leaving no room for the format word, skips the record.
    if (offset > len) continue;
    const std::uint64_t avail = len - offset;
    if (avail < 2) continue;
    const auto sub = table.subspan(offset, avail);
    const std::uint16_t format = read_u16be(sub, 0);
    if (format == 4) {
      // A subtable that passes its size test counts even when it maps no code, giving an empty
      // coverage rather than nullopt.
      any_passed |= read_format4(sub, pooled);
    } else if (format == 12) {
      any_passed |= read_format12(sub, pooled);
    }
  }
  if (!any_passed) return std::nullopt;
  return merge_ranges(std::move(pooled));
}

std::optional<Coverage> read_cmap_coverage(ByteSource& src, std::uint32_t face_index) {
  const auto face = face_offset(src, face_index);
  if (!face) return std::nullopt;
  std::uint8_t offset_table[12];
  if (!src.read_at(*face, offset_table)) return std::nullopt;
  // Bytes 4 and 5 of the offset table hold the table count.
  const std::uint32_t count = read_u16be(offset_table, 4);
  if (count < 1 || count > kMaxTables) return std::nullopt;
  std::vector<std::uint8_t> dir(static_cast<std::size_t>(count) * 16);
  if (!src.read_at(*face + 12, dir)) return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!tag_is(dir, 16 * i, "cmap")) continue;
    const std::uint64_t offset = read_u32be(dir, 16 * i + 8);
    const std::uint64_t length = read_u32be(dir, 16 * i + 12);
    // The first record tagged cmap decides: a bad length or a span outside the file fails the
    // lookup instead of the search going on.
    if (length < 4 || length > kMaxCmapBytes) return std::nullopt;
    // Checked against the file before the buffer is made.
    if (offset > src.size() || length > src.size() - offset) return std::nullopt;
    std::vector<std::uint8_t> table(static_cast<std::size_t>(length));
    // Directory offsets count from the start of the file, not from the face.
    if (!src.read_at(offset, table)) return std::nullopt;
    return coverage_from_cmap(table);
  }
  // No directory record is tagged cmap.
  return std::nullopt;
}

std::optional<Coverage> read_cmap_coverage(const std::filesystem::path& path,
                                           std::uint32_t face_index) {
  FileByteSource src(path);
  if (!src.is_open()) return std::nullopt;
  return read_cmap_coverage(src, face_index);
}

bool scan_layout_tables(std::span<const std::uint8_t> records) {
  // A partial record at the end is ignored, since at + 16 must fit.
  for (std::size_t at = 0; at + 16 <= records.size(); at += 16) {
    if (tag_is(records, at, "GSUB") || tag_is(records, at, "GPOS")) return true;
  }
  return false;
}

bool has_layout_tables(ByteSource& src, std::uint32_t face_index) {
  const auto face = face_offset(src, face_index);
  if (!face) return false;
  std::uint8_t offset_table[12];
  if (!src.read_at(*face, offset_table)) return false;
  // Unlike the coverage reader, an oversized count is clamped, and zero tables leave an empty
  // directory and answer false.
  const std::uint32_t count = std::min<std::uint32_t>(read_u16be(offset_table, 4), kMaxTables);
  std::vector<std::uint8_t> dir(static_cast<std::size_t>(count) * 16);
  if (count > 0 && !src.read_at(*face + 12, dir)) return false;
  return scan_layout_tables(dir);
}

bool has_layout_tables(const std::filesystem::path& path, std::uint32_t face_index) {
  FileByteSource src(path);
  if (!src.is_open()) return false;
  return has_layout_tables(src, face_index);
}

}  // namespace quorel
