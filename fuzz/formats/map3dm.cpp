#include "formats/map3dm.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto map = quorel::parse_3dm(quorel::ByteView(data, size));
  // The grid always has its full size, whatever the file held.
  if (map && map->grid.size() != map->grid_w * map->grid_h) __builtin_trap();
  return 0;
}
