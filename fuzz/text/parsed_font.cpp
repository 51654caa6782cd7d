// Arbitrary bytes through the font parser: open, map, measure and rasterise.
#include "render/text/parsed_font.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  // Only face 0 is opened; a refused font ends the input without any check.
  auto font = ParsedFont::parse(Bytes(data, data + size), 0);
  if (!font) return 0;
  const ParsedFont& f = *font.value();
  // The code points span an ASCII letter, a space, two CJK characters and one beyond U+FFFF, so
  // unmapped code points are also looked up, measured and rasterised.
  for (char32_t c : {U'A', U' ', U'\u3042', U'\u65E5', char32_t{0x20B9F}}) {
    const std::uint32_t glyph = f.glyph_index(c);
    (void)f.advance_width(glyph, 22.0f);
    const RasterGlyph g = f.rasterize(glyph, 22.0f);
    // The coverage must hold exactly one entry per pixel of the reported box.
    if (g.coverage.size() != static_cast<std::size_t>(g.metrics.width) * g.metrics.height) {
      __builtin_trap();
    }
  }
  (void)f.rasterize(f.glyph_count() > 0 ? f.glyph_count() - 1 : 0, 12.3f);
  return 0;
}
