// Arbitrary font bytes at any face index (font collections hold several
// faces) through the parser and through HarfBuzz shaping.
// Input: 1 byte of parameters (face index in bits 0-2, direction in bit 3),
// then the font file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "render/text/parsed_font.h"
#include "render/text/shaping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  if (size < 1) return 0;
  const auto face_index = static_cast<std::int32_t>(data[0] & 7);
  const bool rtl = (data[0] & 8) != 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);

  if (auto font = ParsedFont::parse(Bytes(bytes.begin(), bytes.end()),
                                    static_cast<std::uint32_t>(face_index))) {
    const ParsedFont& f = *font.value();
    for (char32_t c : {U'A', U'\u3042', U'\u0628'}) {
      const RasterGlyph g = f.rasterize(f.glyph_index(c), 16.0f);
      if (g.coverage.size() != static_cast<std::size_t>(g.metrics.width) * g.metrics.height) {
        __builtin_trap();
      }
    }
  }
  for (const std::string_view text :
       {std::string_view("Ab fi"), std::string_view("\xD8\xA8\xD9\x8A\xD8\xAA"),
        std::string_view("\xE3\x81\x82\xE6\x97\xA5")}) {
    if (auto run = shape_run(bytes, face_index, text, 20.0f, rtl)) {
      if (run->glyphs.empty() && run->advance != 0) __builtin_trap();
    }
  }
  return 0;
}
