/*
 * Tests reading which code points a font maps from its cmap table, and whether a face has GSUB or
 * GPOS layout tables. Fixture builders assemble raw cmap subtables, sfnt files and collections
 * byte by byte, so each case controls exact offsets and counts. Coverage is a sorted list of
 * inclusive code point ranges. coverage_from_cmap parses one cmap table, read_cmap_coverage first
 * locates the cmap of a chosen face in a file or memory source, and merge_ranges joins overlapping
 * or adjacent ranges. std::nullopt means nothing usable could be read, which differs from an empty
 * Coverage.
 */
#include "render/text/font_tables.h"

#include <gtest/gtest.h>

#include "fixtures/text/font_builder.h"

namespace quorel {
namespace {

using fixtures::build_cmap;
using fixtures::build_cmap_format12;
using fixtures::build_cmap_format4;
using fixtures::build_collection;
using fixtures::build_fixture_font;
using fixtures::build_sfnt;
using fixtures::Bytes;
using fixtures::CmapRecord;
using fixtures::fixture_font_tables;
using fixtures::Format12Group;
using fixtures::Format4Segment;
using fixtures::spec_for;

// Wraps the bytes in a MemoryByteSource so read_cmap_coverage can be asked for any face; defaults
// to face 0.
std::optional<Coverage> coverage_of(const Bytes& file, std::uint32_t face = 0) {
  MemoryByteSource src(file);
  return read_cmap_coverage(src, face);
}

// A font file whose only table is this cmap.
Bytes cmap_font(const Bytes& cmap) { return build_sfnt({{"cmap", cmap}}); }

TEST(CmapCoverage, ReadsTheFixtureFontsRanges) {
  const Coverage expected = {
      {0x20, 0x7E},     {0x3000, 0x3002}, {0x3008, 0x3011}, {0x3014, 0x3015}, {0x3041, 0x3096},
      {0x30FB, 0x30FB}, {0x4E00, 0x4E00}, {0x5B57, 0x5B57}, {0x65E5, 0x65E5}, {0x672C, 0x672C},
      {0x6F22, 0x6F22}, {0x8A9E, 0x8A9E}, {0xFF01, 0xFF01}, {0xFF08, 0xFF09}, {0xFF1F, 0xFF1F},
      {0xFF3B, 0xFF3B}, {0xFF3D, 0xFF3D}, {0xFF5B, 0xFF5B}, {0xFF5D, 0xFF5D}, {0x20B9F, 0x20B9F},
  };
  // The expected list is the merged union of the fixture's subtables; U+20B9F is the only code
  // above U+FFFF.
  const Bytes font = build_fixture_font(fixtures::standard_fixture_spec());
  EXPECT_EQ(coverage_of(font), expected);

  // The same through the file reader, and with only one of the two maps.
  fixtures::TempDir dir;
  fixtures::write_file(dir / "f.ttf", font);
  EXPECT_EQ(read_cmap_coverage(dir / "f.ttf", 0), expected);

  auto only4 = fixtures::standard_fixture_spec();
  only4.cmap_format12 = false;
  // Turning off the format 12 subtable loses only U+20B9F, since format 4 cannot hold code points
  // above U+FFFF.
  Coverage bmp = expected;
  bmp.pop_back();
  EXPECT_EQ(coverage_of(build_fixture_font(only4)), bmp);
}

// Each case builds a platform 3 encoding 1 cmap with one format 4 subtable. A code whose glyph
// works out to 0 is not covered. With a zero range offset, the glyph is code plus delta modulo
// 65536, so 0x41 with delta 0xFFBF gives 0x10000, which wraps to 0.
TEST(CmapCoverage, Format4Segments) {
  struct Case {
    const char* name;
    std::vector<Format4Segment> segments;
    std::vector<std::uint16_t> glyphs;
    Coverage expected;
  };
  // In the middle case, 0x35 plus 0xFFCB wraps to 0 and splits 0x30..0x39 in two. With a glyph
  // array, codes 0x61..0x65 read 5, 0, 7, 8, 0, so 0x62 and 0x65 drop out. Adding delta 0xFFFB
  // turns array entry 5 into 0. An array of three entries for eight codes covers only the first
  // three.
  const std::vector<Case> cases = {
      {"delta maps the first code to glyph 0", {{0x41, 0x5A, 0xFFBF, 0}}, {}, {{0x42, 0x5A}}},
      {"delta maps a middle code to glyph 0",
       {{0x30, 0x39, 0xFFCB, 0}},
       {},
       {{0x30, 0x34}, {0x36, 0x39}}},
      {"delta maps the last code to glyph 0", {{0x30, 0x39, 0xFFC7, 0}}, {}, {{0x30, 0x38}}},
      {"final 0xFFFF segment ignored",
       {{0x41, 0x42, 5, 0}, {0xFFFF, 0xFFFF, 1, 0}},
       {},
       {{0x41, 0x42}}},
      {"U+FFFF never covered", {{0xFFF0, 0xFFFF, 1, 0}}, {}, {{0xFFF0, 0xFFFE}}},
      {"start after end skipped", {{0x50, 0x40, 1, 0}, {0x60, 0x61, 1, 0}}, {}, {{0x60, 0x61}}},
      // Segment 0 of 2: its glyph array starts N - 2j = 4 bytes after its offset field.
      {"glyph array",
       {{0x61, 0x65, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}},
       {5, 0, 7, 8, 0},
       {{0x61, 0x61}, {0x63, 0x64}}},
      {"glyph array entry cancelled by delta",
       {{0x61, 0x63, 0xFFFB, 4}, {0xFFFF, 0xFFFF, 1, 0}},
       {5, 6, 7},
       {{0x62, 0x63}}},
      {"glyph array cut by the table end",
       {{0x61, 0x68, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}},
       {1, 2, 3},
       {{0x61, 0x63}}},
      {"only the final segment", {{0xFFFF, 0xFFFF, 1, 0}}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // coverage_from_cmap takes the cmap table bytes alone, without a font file around them.
    const Bytes cmap = build_cmap({{3, 1, build_cmap_format4(c.segments, c.glyphs)}});
    EXPECT_EQ(coverage_from_cmap(cmap), c.expected);
  }
}

// Format 12 groups are start, end and starting glyph. A group starting at glyph 0 loses only its
// first code, so 40..45 becomes 41..45 and a one-code group with glyph 0 disappears. Codes past
// U+10FFFF are kept as read.
TEST(CmapCoverage, Format12Groups) {
  const Bytes sub = build_cmap_format12({
      {10, 20, 5},
      {25, 24, 1},                  // start after end: skipped
      {30, 30, 0},                  // only glyph 0: nothing left
      {40, 45, 0},                  // the first code maps to glyph 0
      {0xFFFFFFFF, 0xFFFFFFFF, 0},  // raising start saturates: skipped
      {0x110000, 0x110001, 3},      // beyond Unicode: kept
  });
  EXPECT_EQ(coverage_from_cmap(build_cmap({{3, 10, sub}})),
            (Coverage{{10, 20}, {41, 45}, {0x110000, 0x110001}}));
}

// Records for platform 0 and for platform 3 encoding 10 are both read and their ranges pooled;
// platform 1 is skipped, so 100..200 never appears. The pool 10..20, 40..50, 21..30, 45 merges
// 10..20 with the adjacent 21..30 and swallows 45 into 40..50.
TEST(CmapCoverage, RangesFromAllAcceptedRecordsArePooledAndMerged) {
  const Bytes cmap = build_cmap({
      {0, 3, build_cmap_format12({{10, 20, 1}, {40, 50, 1}})},
      {1, 0, build_cmap_format12({{100, 200, 1}})},  // Macintosh: skipped
      {3, 10, build_cmap_format12({{21, 30, 1}, {45, 45, 1}})},
  });
  EXPECT_EQ(coverage_from_cmap(cmap), (Coverage{{10, 30}, {40, 50}}));
  EXPECT_EQ(merge_ranges({{10, 20}, {21, 30}, {40, 50}, {45, 45}}), (Coverage{{10, 30}, {40, 50}}));
  // Ranges ending at 0xFFFFFFFF merge without the adjacency test overflowing.
  EXPECT_EQ(merge_ranges({{5, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}}), (Coverage{{5, 0xFFFFFFFF}}));
}

// Each table is malformed in one way and must give std::nullopt, not a partial or empty Coverage.
TEST(CmapCoverage, UnreadableTables) {
  Bytes truncated_records = build_cmap({{3, 1, build_cmap_format12({{1, 2, 1}})}});
  // Byte 3 is the low byte of the record count, so the table claims three records. The resize
  // leaves only the 4-byte header, one 8-byte record and 6 bytes.
  truncated_records[3] = 3;  // claims three records
  truncated_records.resize(4 + 8 + 6);
  Bytes short_format4 = build_cmap_format4({{0x41, 0x42, 1, 0}});
  // Writing the high byte of the doubled segment count makes the segment arrays need thousands of
  // bytes.
  short_format4[6] = 0x10;  // segCountX2 far beyond the data
  struct Case {
    const char* name;
    Bytes cmap;
  };
  // A table with no usable subtable counts as unreadable, for example only a Macintosh record or
  // only format 6. The format 12 case claims 9 groups after its 16-byte header but carries none.
  const std::vector<Case> cases = {
      {"no records", build_cmap({})},
      {"only a Macintosh record", build_cmap({{1, 0, build_cmap_format12({{1, 2, 1}})}})},
      {"only format 6", build_cmap({{3, 1, Bytes{0, 6, 0, 10, 0, 0, 0, 0x41, 0, 0}}})},
      {"records past the table end", truncated_records},
      {"format 4 too short for its segments", build_cmap({{3, 1, short_format4}})},
      {"format 12 too short for its groups",
       build_cmap({{3, 10, Bytes{0, 12, 0, 0, 0, 0, 0, 28, 0, 0, 0, 0, 0, 0, 0, 9}}})},
      {"table of three bytes", Bytes{0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(coverage_from_cmap(c.cmap), std::nullopt);
  }
}

// These files fail before any cmap is parsed: a face index past the collection or past a single
// font, a changed file tag, a directory without cmap or without any table, a cmap record reaching
// past the cut file, or a file shorter than the 12-byte header.
TEST(CmapCoverage, UnreadableFiles) {
  const auto one_face = fixture_font_tables(spec_for(U"A"));
  const Bytes ttc = build_collection({one_face, fixture_font_tables(spec_for(U"B"))});
  Bytes woff = build_fixture_font(spec_for(U"A"));
  // Overwrites the leading tag so the file no longer starts as an sfnt or a collection.
  std::copy_n("wOFF", 4, woff.begin());
  Bytes no_cmap = build_sfnt({{"head", Bytes(54, 0)}});
  Bytes zero_tables = build_sfnt({});
  Bytes cmap_beyond_file = cmap_font(build_cmap({{3, 10, build_cmap_format12({{1, 2, 1}})}}));
  cmap_beyond_file.resize(cmap_beyond_file.size() - 4);
  struct Case {
    const char* name;
    Bytes file;
    std::uint32_t face;
  };
  const std::vector<Case> cases = {
      {"collection face 2 of 2", ttc, 2},
      {"plain font face 1", build_fixture_font(spec_for(U"A")), 1},
      {"unknown file tag", woff, 0},
      {"no cmap table", no_cmap, 0},
      {"no tables", zero_tables, 0},
      {"cmap reaching past the file", cmap_beyond_file, 0},
      {"eleven bytes", Bytes(11, 0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(coverage_of(c.file, c.face), std::nullopt);
  }
  // Within range, each face of the collection reads its own cmap: face 0 maps A and face 1 maps B.
  EXPECT_EQ(coverage_of(ttc, 0), (Coverage{{'A', 'A'}}));
  EXPECT_EQ(coverage_of(ttc, 1), (Coverage{{'B', 'B'}}));
  EXPECT_EQ(read_cmap_coverage("/nonexistent/font.ttf", 0), std::nullopt);
}

// Ranges are inclusive at both ends, including one ending at 0xFFFFFFFF, and an empty Coverage
// contains nothing.
TEST(CmapCoverage, ContainsFindsTheRangeByBinarySearch) {
  const Coverage c = {{10, 20}, {30, 30}, {40, 0xFFFFFFFF}};
  for (auto [cp, in] : std::vector<std::pair<std::uint32_t, bool>>{{9, false},
                                                                   {10, true},
                                                                   {20, true},
                                                                   {21, false},
                                                                   {30, true},
                                                                   {31, false},
                                                                   {0xFFFFFFFF, true}}) {
    EXPECT_EQ(coverage_contains(c, cp), in) << cp;
  }
  EXPECT_FALSE(coverage_contains({}, 0));
}

// has_layout_tables is true when the chosen face's table directory lists GSUB or GPOS. Other tags,
// such as GDEF and kern, do not count, and an out-of-range face or non-font bytes give false.
TEST(LayoutTables, FoundByTagInTheTableDirectory) {
  auto with = [](std::vector<std::string> extra) {
    auto spec = spec_for(U"A");
    spec.extra_tables = std::move(extra);
    return build_fixture_font(spec);
  };
  struct Case {
    const char* name;
    Bytes file;
    std::uint32_t face;
    bool expected;
  };
  const auto gsub_face = [] {
    auto spec = spec_for(U"A");
    spec.extra_tables = {"GSUB"};
    return fixture_font_tables(spec);
  }();
  const Bytes ttc = build_collection({fixture_font_tables(spec_for(U"A")), gsub_face});
  const std::vector<Case> cases = {
      {"GSUB", with({"GSUB"}), 0, true},
      {"GPOS", with({"GPOS"}), 0, true},
      {"neither", with({"GDEF", "kern"}), 0, false},
      {"collection face without", ttc, 0, false},
      {"collection face with", ttc, 1, true},
      {"collection face out of range", ttc, 2, false},
      {"no tables", build_sfnt({}), 0, false},
      {"not a font", Bytes(40, 7), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryByteSource src(c.file);
    EXPECT_EQ(has_layout_tables(src, c.face), c.expected);
  }
  fixtures::TempDir dir;
  fixtures::write_file(dir / "g.otf", with({"GPOS"}));
  EXPECT_TRUE(has_layout_tables(dir / "g.otf", 0));
  EXPECT_FALSE(has_layout_tables(dir / "missing.otf", 0));
}

// scan_layout_tables reads 16-byte table directory records with the tag first. Zeroed records
// match nothing, and GPOS at byte 16 is the second record's tag. Cutting the buffer to 20 bytes
// leaves that record incomplete, so it is ignored.
TEST(LayoutTables, ScanLooksAtWholeRecordsOnly) {
  Bytes records(32, 0);
  EXPECT_FALSE(scan_layout_tables(records));
  std::copy_n("GPOS", 4, records.begin() + 16);
  EXPECT_TRUE(scan_layout_tables(records));
  records.resize(20);  // the second record is no longer whole
  EXPECT_FALSE(scan_layout_tables(records));
  EXPECT_FALSE(scan_layout_tables({}));
}

}  // namespace
}  // namespace quorel
