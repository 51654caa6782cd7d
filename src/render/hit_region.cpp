/*
 * Hit testing: a point counts when it lies inside a visible rectangle and, where a mask is set,
 * over a mask pixel whose alpha reaches the region's threshold.
 */
#include "render/hit_region.h"

#include "render/pixel_math.h"

namespace quorel {

bool HitRegion::contains(std::int32_t px, std::int32_t py) const {
  if (!visible || width == 0 || height == 0) return false;
  // Saturating the right edge keeps x + width from overflowing; a negative width then rejects
  // every point.
  if (px < x || px >= pixel::add_sat(x, width)) return false;
  if (py < y || py >= pixel::add_sat(y, height)) return false;
  if (!mask) return true;
  const std::int64_t mx = std::int64_t{px} - x;
  const std::int64_t my = std::int64_t{py} - y;
  if (mx >= mask->width || my >= mask->height) return false;
  const std::size_t at =
      (static_cast<std::size_t>(my) * mask->width + static_cast<std::size_t>(mx)) * 4 + 3;
  if (at >= mask->pixels.size()) return false;
  return mask->pixels[at] >= alpha_threshold;
}

const HitRegion* pick_hit_region(std::span<const HitRegion> regions, std::int32_t x,
                                 std::int32_t y) {
  const HitRegion* best = nullptr;
  for (const HitRegion& r : regions) {
    if (!r.contains(x, y)) continue;
    // Using >= lets a later region replace an earlier one of equal priority.
    if (best == nullptr || r.priority >= best->priority) best = &r;
  }
  return best;
}

}  // namespace quorel
