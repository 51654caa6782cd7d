// HarfBuzz shaping of one font run, and text widths on the shaped path.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/text/text_context.h"

namespace quorel {

class FontSearch;
struct FontFace;
struct RasterGlyph;

struct ShapedGlyph {
  float advance = 0;   // pixels
  float x_offset = 0;  // pixels, positive right
  float y_offset = 0;  // pixels, positive up
  std::uint16_t glyph = 0;
  bool operator==(const ShapedGlyph&) const = default;
};

struct ShapedRun {
  std::vector<ShapedGlyph> glyphs;  // in HarfBuzz output order
  float advance = 0;                // sum of the glyphs' advances
};

// A run shaped at the font's own scale (units per em), so that it can be
// measured at any pixel size without shaping again.
struct ShapedRunUnits {
  struct Glyph {
    std::int32_t x_advance = 0;
    std::int32_t x_offset = 0;
    std::int32_t y_offset = 0;
    std::uint32_t cluster = 0;  // byte offset in the run's text
    std::uint16_t glyph = 0;
    bool unsafe_to_break =
        false;  // cutting the text where its cluster starts may change the shaping
  };
  std::vector<Glyph> glyphs;
  std::int32_t scale = 1;  // font units per em (1 when the face gives 0)
};

// Shapes `text` with face `face_index` of the font file `font_bytes`. nullopt
// when HarfBuzz cannot create its blob, face, font or buffer.
std::optional<ShapedRunUnits> shape_run_units(std::span<const std::uint8_t> font_bytes,
                                              std::int32_t face_index, std::string_view text,
                                              bool rtl);
// The unit result at `size` pixels.
ShapedRun scale_shaped_run(const ShapedRunUnits& units, float size);
std::optional<ShapedRun> shape_run(std::span<const std::uint8_t> font_bytes,
                                   std::int32_t face_index, std::string_view text, float size,
                                   bool rtl);

// Remembers the size-independent shaping of whole texts within one
// composition, so a fit loop that measures the same strings at several sizes
// shapes each once, and keeps one font search, one HarfBuzz font per face and
// one shaping buffer for all of them, and the glyphs drawn. Results are identical to measuring
// afresh. A memo serves one context object: handed another one, it starts over.
class ShapeMemo {
 public:
  ShapeMemo();
  ~ShapeMemo();
  ShapeMemo(const ShapeMemo&) = delete;
  ShapeMemo& operator=(const ShapeMemo&) = delete;

  // One font run of a line: bidi runs in visual order, font runs in logical
  // order within each. The face lives as long as the memo.
  struct Run {
    const FontFace* face = nullptr;
    ShapedRunUnits units;
    std::uint32_t bidi_run = 0;  // index of the bidi run it belongs to
    bool rtl = false;
    std::size_t text_bytes = 0;  // length of the run's text
    // Byte offset of the first character whose script is neither common,
    // inherited nor unknown (the one that sets the run's script), or npos.
    std::size_t first_strong = std::string_view::npos;
  };
  // nullopt when the text cannot be shaped.
  using Line = std::optional<std::vector<Run>>;
  const Line& line(std::string_view stripped_text, bool rtl_paragraph, const TextContext& context);

  // shaped_width of a text that strip_invisible leaves unchanged.
  std::optional<std::int32_t> width(std::string_view stripped_text, std::uint32_t size,
                                    bool rtl_paragraph, const TextContext& context);
  // width() of the first `prefix` bytes of such a text. Where shaping the
  // prefix alone gives what the whole text's shaping holds for it (one
  // left-to-right run of text, the prefix ending where HarfBuzz marks the
  // text safe to break, the prefix's runs and scripts those of the whole),
  // it is read from the whole text's shaping; otherwise it is shaped alone.
  // A line breaker measuring growing candidates of one line shapes the line
  // a few times instead of once per candidate.
  std::optional<std::int32_t> prefix_width(std::string_view stripped_text, std::size_t prefix,
                                           std::uint32_t size, bool rtl_paragraph,
                                           const TextContext& context);

  // The face's glyph rasterised at `px`, kept for the memo's life: the lines
  // of one composition share most glyphs. `face` must be one of this memo's.
  const RasterGlyph& raster(const FontFace& face, std::uint16_t glyph, float px);

 private:
  class Shaper;
  class GlyphStore;
  // The unit shaping of every font run of every bidi run; nullopt on failure.
  Line shape_line(std::string_view stripped, bool rtl_paragraph);
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using LineMap = std::unordered_map<std::string, Line, KeyHash, std::equal_to<>>;

  const TextContext* context_ = nullptr;
  std::unique_ptr<FontSearch> search_;
  std::unique_ptr<Shaper> shaper_;
  std::unique_ptr<GlyphStore> glyphs_;
  LineMap lines_[2];  // left-to-right and right-to-left paragraphs
};

// Width in whole pixels (rounded up) of the text shaped at max(size, 1);
// nullopt when a bidi run finds no font or a run cannot be shaped.
std::optional<std::int32_t> shaped_width(std::string_view text, std::uint32_t size,
                                         bool rtl_paragraph, const TextContext& context,
                                         ShapeMemo* memo = nullptr);

// The shaped width, else an estimate from character classes.
std::int32_t text_width(std::string_view text, std::uint32_t size, bool rtl_paragraph,
                        const TextContext& context, ShapeMemo* memo = nullptr);
// The estimate alone.
std::int32_t estimate_text_width(std::string_view text, std::uint32_t size);

}  // namespace quorel
