// Clickable rectangles, optionally shaped by a mask picture; the one under the
// pointer with the highest priority is picked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "render/surface.h"

namespace quorel {

struct HitRegion {
  std::string name;             // raw bytes, kept with the region; not read by hit testing
  std::optional<Surface> mask;  // shape: hit only where the mask alpha reaches the threshold
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t id = 0;        // signed: choice ids such as the title menu's -1001
  std::int32_t priority = 0;  // higher wins
  bool visible = false;
  std::uint8_t alpha_threshold = 0;

  bool contains(std::int32_t px, std::int32_t py) const;
};

// Title-screen regions made from an AREA table carry this plus the entry's position.
inline constexpr std::int32_t kAreaRegionIdBase = 0x7FFF0000;

// The containing region of highest priority (the later one among equals), or null.
const HitRegion* pick_hit_region(std::span<const HitRegion> regions, std::int32_t x,
                                 std::int32_t y);

}  // namespace quorel
