// AREA tables come straight from game files.
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/area.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto r = quorel::parse_area(std::span<const std::uint8_t>(data, size));
  if (r) {
    // Every entry is backed by 20 bytes of the input.
    if (4 + r->size() * 20 != size) __builtin_trap();
    for (const auto& region : quorel::title_hit_regions(*r)) {
      if (region.width <= 0 || region.height <= 0) __builtin_trap();
      (void)region.contains(region.x, region.y);
    }
  } else {
    (void)r.error().message();
  }
  return 0;
}
