/*
 * Checks HitRegion::contains and pick_hit_region. A point hits a visible region whose width and
 * height are positive when x ≤ px < x+w and y ≤ py < y+h. The right edge saturates at the integer
 * maximum. An optional mask, indexed from the region's origin, further requires alpha ≥
 * alpha_threshold within its bounds and bytes. pick_hit_region returns the containing region with
 * the highest priority, the later one on ties, or null.
 */
#include "render/hit_region.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "render/int_limits.h"

namespace quorel {
namespace {

using test_support::kMax;

// Builds a visible, unmasked region with threshold 1.
HitRegion region(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                 std::int32_t priority, std::int32_t id) {
  HitRegion r;
  r.x = x;
  r.y = y;
  r.width = w;
  r.height = h;
  r.priority = priority;
  r.id = id;
  r.visible = true;
  r.alpha_threshold = 1;
  return r;
}

TEST(HitRegion, ContainsByRectangleVisibilityAndSize) {
  struct Case {
    HitRegion r;
    std::int32_t x, y;
    bool want;
  };
  HitRegion hidden = region(0, 0, 10, 10, 0, 0);
  hidden.visible = false;
  // region(2,3,4,5) covers x 2..5 and y 3..7. For the last two cases, kMax-2+100 saturates to
  // kMax, so kMax-1 is inside and kMax is out.
  const Case cases[] = {
      {region(2, 3, 4, 5, 0, 0), 2, 3, true},
      {region(2, 3, 4, 5, 0, 0), 5, 7, true},
      {region(2, 3, 4, 5, 0, 0), 6, 7, false},
      {region(2, 3, 4, 5, 0, 0), 5, 8, false},
      {region(2, 3, 4, 5, 0, 0), 1, 3, false},
      {hidden, 1, 1, false},
      {region(0, 0, 0, 5, 0, 0), 0, 0, false},
      {region(0, 0, -5, 5, 0, 0), 0, 0, false},
      {region(kMax - 2, 0, 100, 1, 0, 0), kMax - 1, 0, true},  // the right edge saturates
      {region(kMax - 2, 0, 100, 1, 0, 0), kMax, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.r.contains(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(HitRegion, MaskShapesTheRegion) {
  HitRegion r = region(10, 10, 4, 4, 0, 0);
  // A 2x2 mask on a 4x4 rectangle: points past the mask miss even inside the rectangle.
  Surface mask(2, 2);
  mask.set_pixel(0, 0, rgba(0, 0, 0, 0));
  mask.set_pixel(1, 0, rgba(0, 0, 0, 1));
  mask.set_pixel(0, 1, rgba(0, 0, 0, 200));
  r.mask = mask;
  EXPECT_FALSE(r.contains(10, 10));  // fully transparent
  EXPECT_TRUE(r.contains(11, 10));
  EXPECT_TRUE(r.contains(10, 11));
  EXPECT_FALSE(r.contains(12, 10));  // beyond the mask's width
  EXPECT_FALSE(r.contains(10, 13));
  // The pixel at (0,1) has alpha 200, so a threshold of 201 misses it, while a threshold of 0 lets
  // even alpha 0 hit.
  r.alpha_threshold = 201;
  EXPECT_FALSE(r.contains(10, 11));
  r.alpha_threshold = 0;
  EXPECT_TRUE(r.contains(10, 10));
  r.mask->pixels.resize(4);  // fewer bytes than its size says: no hit past them
  EXPECT_FALSE(r.contains(11, 10));
}

TEST(PickHitRegion, HighestPriorityWinsAndTiesGoToTheLater) {
  const std::vector<HitRegion> tie = {region(0, 0, 10, 10, 5, 1), region(0, 0, 10, 10, 5, 2),
                                      region(20, 20, 5, 5, 9, 3)};
  ASSERT_NE(pick_hit_region(tie, 3, 3), nullptr);
  EXPECT_EQ(pick_hit_region(tie, 3, 3)->id, 2);
  EXPECT_EQ(pick_hit_region(tie, 21, 21)->id, 3);
  EXPECT_EQ(pick_hit_region(tie, 15, 15), nullptr);

  // Inserting the priority-6 region at every position shows priority beats list order.
  for (std::size_t at = 0; at < 3; ++at) {
    std::vector<HitRegion> list = {region(0, 0, 10, 10, 5, 1), region(0, 0, 10, 10, 5, 2)};
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), region(2, 2, 1, 1, 6, 7));
    EXPECT_EQ(pick_hit_region(list, 2, 2)->id, 7) << at;
  }
  EXPECT_EQ(pick_hit_region({}, 0, 0), nullptr);
}

TEST(PickHitRegion, ChoiceIdsKeepTheirSign) {
  // The title menu's "Load" button (-1001) beside a title area: the button's
  // id must never read as an area id.
  const std::vector<HitRegion> title = {region(0, 0, 100, 100, 50, kAreaRegionIdBase + 1),
                                        region(10, 10, 20, 20, 100, -1001)};
  const HitRegion* load = pick_hit_region(title, 15, 15);
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->id, -1001);
  EXPECT_LT(load->id, kAreaRegionIdBase);
  // An area region's id minus kAreaRegionIdBase gives its area number, here 1.
  EXPECT_EQ(pick_hit_region(title, 50, 50)->id - kAreaRegionIdBase, 1);
}

}  // namespace
}  // namespace quorel
