// Arbitrary bytes as a font file for the table readers that work without the
// font parser: the character-map coverage and the layout-table test.
#include "render/text/font_tables.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  const std::span<const std::uint8_t> bytes(data, size);
  MemoryByteSource source(bytes);
  for (std::uint32_t face : {0u, 1u}) {
    if (auto coverage = read_cmap_coverage(source, face)) {
      // The result must be sorted, disjoint and not touching.
      for (std::size_t i = 0; i < coverage->size(); ++i) {
        const auto& r = (*coverage)[i];
        if (r.first > r.last) __builtin_trap();
        if (i > 0 && static_cast<std::uint64_t>((*coverage)[i - 1].last) + 1 >= r.first) {
          __builtin_trap();
        }
      }
    }
    (void)has_layout_tables(source, face);
  }
  // The same bytes as a bare cmap table and as a table directory.
  (void)coverage_from_cmap(bytes);
  (void)scan_layout_tables(bytes);
  return 0;
}
