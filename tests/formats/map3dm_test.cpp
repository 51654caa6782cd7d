/*
 * Tests parse_3dm and read_3dm_name on .3dm map files built by write_3dm from Map3dmDesc. Width,
 * height and counts are read by their low byte only, and the version's low byte selects the layout
 * while the whole word is kept. From version 7 on, an eye value and a grid are read; version 6
 * leaves both zero. Name records keep only the trimmed last path component and drop names that
 * come out empty. Float region bounds become inclusive integer cells, and truncated headers and
 * section tables each give a fixed message.
 */
#include "formats/map3dm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures/formats/map3dm_writer.h"

namespace quorel {
namespace {

using fixtures::Map3dmDesc;
using fixtures::Map3dmRegionDesc;
using fixtures::name_bytes;
using fixtures::write_3dm;

// The base fixture: three object names, one of them empty and dropped; two regions; two file
// names, one of them blank and dropped; and a 4 x 2 grid, twice the 2 x 1 map size in each
// direction.
Map3dmDesc two_by_one_map(std::uint32_t version) {
  Map3dmDesc d;
  d.version = version;
  d.w = 2;
  d.h = 1;
  d.object_names = {name_bytes("C:\\models\\room.x"), Bytes{}, name_bytes("props/crate.x")};
  d.second_count = 2;
  d.regions = {{4, 1.0f, 0.5f, 0.0f, 3.0f, 2.0f, 2.0f, 77},
               {-1, 0.0f, 0.0f, 0.0f, 4.0f, 0.0f, 2.0f, 5}};
  d.file_names = {name_bytes("walls.x"), name_bytes("   ")};
  d.eye_value = 0.25f;
  d.grid = {0, 1, 0, 0, 1, 1, 0, 0};  // 4 x 2 cells
  return d;
}

TEST(Parse3dm, Version7ReadsEveryRecordAndTheGrid) {
  auto map = parse_3dm(write_3dm(two_by_one_map(7)));
  ASSERT_TRUE(map) << map.error().message();
  Map3dData want;
  want.object_names = {"room.x", "crate.x"};
  want.file_names = {"walls.x"};
  // Bounds become cells as in RegionBoundsBecomeInclusiveCells: 1.0 to 3.0 gives 1..2, 0.0 to 2.0
  // gives 0..1, and 0.0 to 4.0 gives 0..3.
  want.regions = {{4, 1, 2, 0, 1, 77}, {-1, 0, 3, 0, 1, 5}};
  want.grid = {0, 1, 0, 0, 1, 1, 0, 0};
  want.w = 2;
  want.h = 1;
  want.grid_w = 4;
  want.grid_h = 2;
  want.version = 7;
  want.eye_value = 0.25f;
  EXPECT_EQ(*map, want);
}

TEST(Parse3dm, Version6HasNoEyeValueAndIgnoresGridBytes) {
  auto map = parse_3dm(write_3dm(two_by_one_map(6)));
  ASSERT_TRUE(map) << map.error().message();
  EXPECT_EQ(map->version, 6u);
  // Version 6 reads no eye value, so it stays 0. The grid bytes in the file are ignored in favour
  // of an all-free grid of the computed size.
  EXPECT_EQ(map->eye_value, 0.0f);
  EXPECT_EQ(map->object_names, (std::vector<std::string>{"room.x", "crate.x"}));
  EXPECT_EQ(map->regions.size(), 2u);
  EXPECT_EQ(map->grid, Bytes(8, 0));
}

TEST(Parse3dm, VersionIsTheLowByteButTheWordIsKept) {
  // Only the low byte, 7, selects the layout, so the eye value and grid are read, yet version
  // holds the full 0x12340007.
  auto map = parse_3dm(write_3dm(two_by_one_map(0x1234'0007)));
  ASSERT_TRUE(map) << map.error().message();
  EXPECT_EQ(map->version, 0x1234'0007u);
  EXPECT_EQ(map->eye_value, 0.25f);
  EXPECT_EQ(map->grid[1], 1);
}

TEST(Parse3dm, TruncationsGiveTheirTexts) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  };
  Bytes v7 = write_3dm(two_by_one_map(7));
  Bytes header7(v7.begin(), v7.begin() + 31);
  Bytes six = write_3dm(two_by_one_map(6));
  // The header is 28 bytes at version 6, and each section that follows is its count times its
  // record size. One byte short of this sum is truncation; the exact sum is not.
  const std::size_t sections6 = 28 + 3 * 1040 + 2 * 268 + 2 * 292 + 2 * 64;
  const Case cases[] = {
      {"empty", {}, "invalid format: truncated .3dm header"},
      {"27 bytes", Bytes(27, 0), "invalid format: truncated .3dm header"},
      {"v7 header of 31 bytes", header7, "invalid format: truncated .3dm v7+ header"},
      {"last name record cut", Bytes(six.begin(), six.begin() + sections6 - 1),
       "invalid format: truncated .3dm section table"},
      {"v7 missing second records", Bytes(v7.begin(), v7.begin() + 32 + 3 * 1040 + 100),
       "invalid format: truncated .3dm section table"},
  };
  for (const Case& c : cases) {
    auto map = parse_3dm(c.bytes);
    ASSERT_FALSE(map) << c.what;
    EXPECT_EQ(map.error().message(), c.message) << c.what;
  }
  // The sections end exactly at the file's end: not truncated.
  EXPECT_TRUE(parse_3dm(Bytes(six.begin(), six.begin() + sections6)));
}

TEST(Parse3dm, EmptyVersion6HeaderParses) {
  // Version 6 with w 3, h 2 and every count zero: no grid is present in the file, yet it comes
  // back as 6 x 4 free cells.
  Bytes bytes(28, 0);
  bytes[0] = 6;
  bytes[4] = 3;
  bytes[8] = 2;
  auto map = parse_3dm(bytes);
  ASSERT_TRUE(map) << map.error().message();
  EXPECT_TRUE(map->object_names.empty());
  EXPECT_TRUE(map->file_names.empty());
  EXPECT_TRUE(map->regions.empty());
  EXPECT_EQ(map->grid, Bytes(6 * 4, 0));
}

TEST(Parse3dm, CountsAndSizesUseTheLowByteOnly) {
  Map3dmDesc d;
  d.version = 7;
  d.w = 259;          // w 3: a grid 6 wide
  d.h = 0x0100'0001;  // h 1: 2 rows
  d.object_names = {name_bytes("a.x")};
  d.regions = {{9, 0, 0, 0, 1, 0, 1, 0}};
  d.file_names = {name_bytes("b.x"), name_bytes("c.x")};
  // count_slot_high sets high bits that the parser must ignore, so the counts still come out as
  // one object name, one region and two file names.
  d.count_slot_high = 0xABCD'EF00;
  d.grid = Bytes(12, 0);
  d.grid[11] = 5;
  auto map = parse_3dm(write_3dm(d));
  ASSERT_TRUE(map) << map.error().message();
  EXPECT_EQ(map->w, 3u);
  EXPECT_EQ(map->h, 1u);
  // grid_w and grid_h are twice the low-byte w and h, so the 12 grid bytes are read 6 wide and
  // byte 11 is the last cell of the second row.
  EXPECT_EQ(map->grid_w, 6u);
  EXPECT_EQ(map->grid_h, 2u);
  EXPECT_EQ(map->object_names, std::vector<std::string>{"a.x"});
  EXPECT_EQ(map->file_names, (std::vector<std::string>{"b.x", "c.x"}));
  ASSERT_EQ(map->regions.size(), 1u);
  EXPECT_EQ(map->grid[11], 5);
}

TEST(Parse3dm, ShortGridReadsAllFree) {
  Map3dmDesc d = two_by_one_map(7);
  // One missing grid byte makes the whole grid read as free, not just the last cell, and parsing
  // still succeeds.
  d.grid.pop_back();
  auto map = parse_3dm(write_3dm(d));
  ASSERT_TRUE(map) << map.error().message();
  EXPECT_EQ(map->grid, Bytes(8, 0));
}

TEST(Parse3dm, RegionBoundsBecomeInclusiveCells) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float from, to;
    std::int32_t lo, hi;
  };
  const Case cases[] = {
      {2.0f, 4.0f, 2, 3},          // the far corner is exclusive
      {2.5f, 2.5f, 2, 2},          // a point covers its cell
      {5.0f, 3.0f, 5, 5},          // far below near: the near cell only
      {2.00005f, 2.00009f, 1, 2},  // floor(1.99999) = 1, then ordered
      {-1.5f, 0.5f, -2, 0},
      {0.0f, 1.0f, 0, 0},
      {3e9f, 4e9f, 2147483647, 2147483647},  // saturating
      {-3e9f, 0.0f, -2147483648, -1},
      {kNaN, 2.0f, 0, 1},  // NaN converts as 0
      {1.0f, kNaN, 0, 1},
  };
  for (const Case& c : cases) {
    Map3dmDesc d;
    d.version = 6;
    // Both axes get the same bounds, so one lo/hi pair checks x1, x2, y1 and y2 at once.
    d.regions = {{1, c.from, 0, c.from, c.to, 0, c.to, 0}};
    auto map = parse_3dm(write_3dm(d));
    ASSERT_TRUE(map);
    const MapRegion& r = map->regions.at(0);
    EXPECT_EQ(r.x1, c.lo) << c.from << ".." << c.to;
    EXPECT_EQ(r.x2, c.hi) << c.from << ".." << c.to;
    EXPECT_EQ(r.y1, c.lo) << c.from << ".." << c.to;
    EXPECT_EQ(r.y2, c.hi) << c.from << ".." << c.to;
  }
}

TEST(Read3dmName, KeepsTheTrimmedLastPathComponent) {
  struct Case {
    Bytes field;
    std::optional<std::string> name;
  };
  // The NUL ends the field, so the bytes after it are never read.
  Bytes with_tail = name_bytes("C:\\data\\walls.x");
  with_tail.push_back(0);
  with_tail.insert(with_tail.end(), {'j', 'u', 'n', 'k'});
  // A name is the last component after either '/' or '\\', trimmed of spaces and tabs. When that
  // component is empty after trimming, the result is nullopt.
  const Case cases[] = {
      {with_tail, "walls.x"},
      {name_bytes("maps/town/roof.x"), "roof.x"},
      {name_bytes("  tree.x \t"), "tree.x"},
      {name_bytes("    "), std::nullopt},
      {name_bytes("models/"), std::nullopt},
      {name_bytes("a\\ "), std::nullopt},
      {Bytes(8, 0), std::nullopt},
      {{}, std::nullopt},
      // Shift_JIS "\x8a\x58.x" is "街.x".
      {{0x8A, 0x58, '.', 'x'}, "\xE8\xA1\x97.x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_3dm_name(c.field), c.name) << std::string(c.field.begin(), c.field.end());
  }
}

TEST(Parse3dm, NamesThatAreNotThereAddNothing) {
  Map3dmDesc d;
  d.version = 7;
  // Names that read as nullopt are skipped rather than stored as empty strings, so three object
  // records give one name and both file records give none.
  d.object_names = {name_bytes("  "), name_bytes("x/"), name_bytes("ok.x")};
  d.file_names = {Bytes{}, name_bytes("\\")};
  auto map = parse_3dm(write_3dm(d));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->object_names, std::vector<std::string>{"ok.x"});
  EXPECT_TRUE(map->file_names.empty());
}

}  // namespace
}  // namespace quorel
