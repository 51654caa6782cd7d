/*
 * Tests GlyphMap, a cache bounded both by entry count and by a byte budget. When either bound
 * would be passed, it empties itself before inserting instead of evicting entries one at a time.
 */
#include "render/text/glyph_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace quorel {
namespace {

using Map = GlyphMap<int, std::string, std::hash<int>>;

// What the map charges for an entry besides the bytes it is told of.
std::size_t entry_bytes() {
  // An entry that claims 0 bytes leaves bytes() at the fixed per-entry charge alone.
  Map probe(1, 1000);
  probe.insert(0, "", 0);
  return probe.bytes();
}

TEST(GlyphMap, AGlyphThatWouldPassTheByteBudgetEmptiesTheMapFirst) {
  const std::size_t entry = entry_bytes();
  Map map(100, 3 * (entry + 100));
  map.insert(1, "one", 100);
  map.insert(2, "two", 100);
  map.insert(3, "three", 100);
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map.bytes(), 3 * (entry + 100));
  EXPECT_EQ(*map.find(2), "two");
  // One byte more than is left: the others go.
  EXPECT_EQ(map.insert(4, "four", 1), "four");
  EXPECT_EQ(map.size(), 1u);
  // After the emptying, only the new entry is charged: its overhead plus 1 byte.
  EXPECT_EQ(map.bytes(), entry + 1);
  EXPECT_EQ(map.find(1), nullptr);
  EXPECT_EQ(map.find(3), nullptr);
  EXPECT_EQ(*map.find(4), "four");
}

TEST(GlyphMap, EntriesAreBoundedToo) {
  Map map(3, std::size_t{1} << 20);
  for (int k = 0; k < 3; ++k) map.insert(k, std::to_string(k), 10);
  EXPECT_EQ(map.size(), 3u);
  // The fourth entry passes the count limit of 3, so the map is emptied first.
  map.insert(3, "3", 10);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.find(0), nullptr);
  EXPECT_EQ(*map.find(3), "3");
  map.clear();
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.bytes(), 0u);
}

// An entry larger than the whole budget is still stored, and the next insert clears it.
TEST(GlyphMap, AGlyphLargerThanTheBudgetIsHeldAlone) {
  Map map(100, 500);
  map.insert(1, "small", 10);
  EXPECT_EQ(map.insert(2, "huge", 1000), "huge");
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.find(1), nullptr);
  map.insert(3, "next", 10);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.find(2), nullptr);
  EXPECT_LE(map.bytes(), 500u);
}

}  // namespace
}  // namespace quorel
