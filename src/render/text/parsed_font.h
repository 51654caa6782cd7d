// One parsed font face over FreeType: character map, unscaled advances and
// 8-bit coverage bitmaps. A ParsedFont may be shared between threads (the
// shaped path keeps process-wide caches of them): each owns its FreeType
// library and face and serialises every call into them with its own mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "platform/mapped_file.h"
#include "render/surface.h"

namespace quorel {

// Where a bitmap lies relative to the pen position on the baseline.
struct GlyphMetrics {
  std::int32_t xmin = 0;  // left edge
  std::int32_t ymin = 0;  // bottom edge, positive upwards
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float advance_width = 0;
  float advance_height = 0;
  bool operator==(const GlyphMetrics&) const = default;
};

struct RasterGlyph {
  GlyphMetrics metrics;
  std::vector<std::uint8_t> coverage;  // width x height bytes, row-major
};

// The largest bitmap a glyph may have at `px` pixels per em: no side beyond
// kGlyphMaxEms ems plus kGlyphSideMargin pixels, and no more than
// kGlyphMaxPixels pixels (4 MB) in all. The widest real glyphs, such as the
// bismillah ligature of Arabic fonts, span about eight ems; a font whose
// outline box spans the coordinate range would otherwise cost a bitmap of up
// to 32767 x 32767 bytes for a single glyph.
inline constexpr float kGlyphMaxEms = 16.0f;
inline constexpr std::int64_t kGlyphSideMargin = 64;  // tiny sizes: marks reaching far still fit
inline constexpr std::int64_t kGlyphMaxPixels = std::int64_t{1} << 22;
bool glyph_bitmap_fits(std::int64_t width, std::int64_t height, float px);

class ParsedFont {
 public:
  // Parses face `face_index` of the font file `file`, which the face keeps
  // and reads from (a mapped file: only the pages a glyph needs are touched);
  // the error is RenderError::FontLoad with the parser's text.
  static Result<std::shared_ptr<ParsedFont>, RenderError> parse(
      std::shared_ptr<const MappedFile> file, std::uint32_t face_index);
  // The same over bytes in memory, which the face then owns.
  static Result<std::shared_ptr<ParsedFont>, RenderError> parse(Bytes bytes,
                                                                std::uint32_t face_index);
  ~ParsedFont();
  ParsedFont(const ParsedFont&) = delete;
  ParsedFont& operator=(const ParsedFont&) = delete;

  // Glyph of `code_point` in the Unicode character map; 0 when unmapped.
  std::uint32_t glyph_index(char32_t code_point) const;
  bool maps(char32_t code_point) const { return glyph_index(code_point) != 0; }
  bool charmap_empty() const { return charmap_empty_; }
  std::uint32_t units_per_em() const { return units_per_em_; }
  std::uint32_t glyph_count() const { return glyph_count_; }
  // The font file's bytes the face was parsed from (the shaper reads them too).
  std::span<const std::uint8_t> bytes() const;
  // The file holding them; a shaper that reads them keeps it alive.
  const std::shared_ptr<const MappedFile>& file() const;

  // Design advance scaled to `px` pixels per em (no hinting, no rounding).
  float advance_width(std::uint32_t glyph, float px) const;
  // Metrics and coverage of `glyph` rendered at `px` pixels per em. A glyph
  // whose bitmap would not fit glyph_bitmap_fits() is sized, not rendered,
  // and draws nothing, as a blank does: it keeps its advance.
  RasterGlyph rasterize(std::uint32_t glyph, float px) const;
  RasterGlyph rasterize_code_point(char32_t code_point, float px) const {
    return rasterize(glyph_index(code_point), px);
  }
  GlyphMetrics metrics(std::uint32_t glyph, float px) const { return rasterize(glyph, px).metrics; }

 private:
  ParsedFont() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  mutable std::mutex mutex_;
  bool charmap_empty_ = true;
  std::uint32_t units_per_em_ = 0;
  std::uint32_t glyph_count_ = 0;
};

}  // namespace quorel
