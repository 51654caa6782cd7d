/*
 * Checks the AREA reader and the hit regions built from its entries. parse_area is expected to
 * take a 4-byte count followed by 20 bytes per entry, as the 64-byte size of three entries shows
 * (4 + 3 × 20). Any buffer whose size disagrees with its count is refused. title_hit_regions then
 * turns each entry with a positive width and height into a HitRegion and skips the rest.
 */
#include "formats/area.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/formats/area_writer.h"

namespace quorel {
namespace {

TEST(ParseArea, ReadsEntriesInOrder) {
  const std::vector<AreaEntry> entries = {
      {7, 10, 20, 110, 60}, {-1, -5, -6, 0x7FFFFFFF, -8}, {0, 0, 0, 0, 0}};
  const auto bytes = fixtures::write_area(entries);
  ASSERT_EQ(bytes.size(), 64u);
  auto got = parse_area(bytes);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, entries);

  // An empty list still parses: only the count is present, and the result is an empty vector
  // rather than an error.
  auto none = parse_area(fixtures::write_area({}));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(ParseArea, SizeErrors) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* text;
  };
  std::vector<std::uint8_t> count2_short =
      fixtures::write_area(std::vector<AreaEntry>{{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}});
  // Dropping one byte from a two-entry buffer leaves 43 bytes where 4 + 2 × 20 = 44 are needed.
  count2_short.pop_back();
  std::vector<std::uint8_t> count0_long = fixtures::write_area({});
  count0_long.push_back(0);
  // The last two rows need 64-bit arithmetic: 0x0CCCCCCD × 20 + 4 = 4294967304, which would wrap
  // to 8 in 32 bits, so the message must show the unwrapped figure.
  const Case cases[] = {
      {{}, "invalid format: AREA buffer too small: 0 bytes"},
      {{1, 0, 0}, "invalid format: AREA buffer too small: 3 bytes"},
      {count2_short, "invalid format: AREA size mismatch: count=2 expects 44 bytes, got 43"},
      {count0_long, "invalid format: AREA size mismatch: count=0 expects 4 bytes, got 5"},
      {fixtures::write_area(std::vector<AreaEntry>{{1, 2, 3, 4, 5}}, 0xFFFFFFFFu),
       "invalid format: AREA size mismatch: count=4294967295 expects 85899345904 bytes, got 24"},
      {fixtures::write_area(std::vector<AreaEntry>{{1, 2, 3, 4, 5}}, 0x0CCCCCCDu),
       "invalid format: AREA size mismatch: count=214748365 expects 4294967304 bytes, got 24"},
  };
  for (const auto& c : cases) {
    auto r = parse_area(c.bytes);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind, FormatError::Kind::InvalidFormat);
    EXPECT_EQ(r.error().message(), c.text);
  }
}

TEST(TitleHitRegions, OnlyProperRectanglesBecomeRegions) {
  const std::vector<AreaEntry> entries = {{9, 10, 20, 110, 60},
                                          {0, 5, 5, 5, 9},  // no width
                                          {0, 5, 9, 8, 9},  // no height
                                          {0, 30, 30, 20, 40},
                                          {0, -2000000000, 0, 2000000000, 1}};
  // Entries 1 to 3 have zero width, zero height, and a right edge left of the left edge, so they
  // are dropped. Ids come from each entry's index, giving 0x7FFF0000 + 0 and + 4, not from the
  // entry's first field.
  const auto regions = title_hit_regions(entries);
  ASSERT_EQ(regions.size(), 2u);
  const HitRegion& first = regions[0];
  EXPECT_EQ(first.x, 10);
  EXPECT_EQ(first.y, 20);
  EXPECT_EQ(first.width, 100);
  EXPECT_EQ(first.height, 40);
  EXPECT_EQ(first.id, 0x7FFF0000);
  EXPECT_EQ(first.priority, 50);
  EXPECT_TRUE(first.visible);
  EXPECT_EQ(first.alpha_threshold, 1);
  EXPECT_FALSE(first.mask.has_value());
  // Right and bottom edges are exclusive: x 109 is inside, 110 is not.
  EXPECT_TRUE(first.contains(109, 59));
  EXPECT_FALSE(first.contains(110, 59));
  const HitRegion& wide = regions[1];
  EXPECT_EQ(wide.id, 0x7FFF0004);
  EXPECT_EQ(wide.width, 0x7FFFFFFF);  // 4e9 saturates
  EXPECT_TRUE(wide.contains(0, 0));
}

}  // namespace
}  // namespace quorel
