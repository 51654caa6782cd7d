#include "render/text/shaping.h"

#include <hb.h>

#include <cmath>
#include <limits>
#include <new>

#include "encoding/unicode.h"
#include "render/text/bidi.h"
#include "render/text/font_runs.h"

namespace quorel {
namespace {

std::int32_t ceil_to_i32(float v) {
  const float r = std::ceil(v);
  if (std::isnan(r)) return 0;
  if (r >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// The unit shaping of every font run of every bidi run; nullopt on failure.
ShapeMemo::Line shape_line_units(const std::string& stripped, bool rtl_paragraph,
                                 FontSearch& search) {
  std::vector<ShapedRunUnits> out;
  for (const BidiRun& run : bidi_runs(stripped, rtl_paragraph)) {
    const std::vector<FontRun> fonts = font_runs(run.text, search);
    if (fonts.empty()) return std::nullopt;
    for (const FontRun& font : fonts) {
      auto units = shape_run_units(font.face->bytes(), font.face->face_index, font.text, run.rtl);
      if (!units) return std::nullopt;
      out.push_back(std::move(*units));
    }
  }
  return out;
}

std::optional<std::int32_t> width_of_line(const std::vector<ShapedRunUnits>& runs, float size) {
  float sum = 0;
  for (const auto& run : runs) {
    // The same arithmetic as scale_shaped_run, without building the glyphs.
    const auto s = static_cast<float>(run.scale);
    float advance = 0;
    for (const auto& g : run.glyphs) advance += static_cast<float>(g.x_advance) * size / s;
    sum += advance;
  }
  return std::max(ceil_to_i32(sum), 0);
}

}  // namespace

std::optional<ShapedRunUnits> shape_run_units(std::span<const std::uint8_t> font_bytes,
                                              std::int32_t face_index, std::string_view text,
                                              bool rtl) {
  if (font_bytes.size() > std::numeric_limits<unsigned int>::max() ||
      text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) || face_index < 0) {
    return std::nullopt;
  }
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font_bytes.data()),
                                   static_cast<unsigned int>(font_bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  if (blob == hb_blob_get_empty()) {
    hb_blob_destroy(blob);
    return std::nullopt;
  }
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned int>(face_index));
  hb_blob_destroy(blob);
  if (face == hb_face_get_empty()) {
    hb_face_destroy(face);
    return std::nullopt;
  }
  const unsigned int upem = hb_face_get_upem(face);
  hb_font_t* font = hb_font_create(face);
  hb_face_destroy(face);
  if (font == hb_font_get_empty()) {
    hb_font_destroy(font);
    return std::nullopt;
  }
  const std::int32_t scale =
      upem == 0 ? 1 : static_cast<std::int32_t>(std::min<unsigned int>(upem, 0x7FFFFFFF));
  hb_font_set_scale(font, scale, scale);
  hb_buffer_t* buffer = hb_buffer_create();
  if (buffer == hb_buffer_get_empty() || !hb_buffer_allocation_successful(buffer)) {
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    return std::nullopt;
  }
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, nullptr, 0);

  std::optional<ShapedRunUnits> out;
  try {
    unsigned int info_count = 0;
    unsigned int pos_count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &info_count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &pos_count);
    ShapedRunUnits units;
    units.scale = scale;
    if (infos != nullptr && positions != nullptr) {
      const unsigned int n = std::min(info_count, pos_count);
      units.glyphs.reserve(n);
      for (unsigned int i = 0; i < n; ++i) {
        units.glyphs.push_back(ShapedRunUnits::Glyph{
            positions[i].x_advance, positions[i].x_offset, positions[i].y_offset,
            static_cast<std::uint16_t>(infos[i].codepoint & 0xFFFF)});
      }
    }
    out = std::move(units);
  } catch (const std::bad_alloc&) {
    out.reset();
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  return out;
}

ShapedRun scale_shaped_run(const ShapedRunUnits& units, float size) {
  ShapedRun run;
  run.glyphs.reserve(units.glyphs.size());
  const auto s = static_cast<float>(units.scale);
  for (const auto& g : units.glyphs) {
    ShapedGlyph out;
    out.advance = static_cast<float>(g.x_advance) * size / s;
    out.x_offset = static_cast<float>(g.x_offset) * size / s;
    out.y_offset = static_cast<float>(g.y_offset) * size / s;
    out.glyph = g.glyph;
    run.advance += out.advance;
    run.glyphs.push_back(out);
  }
  return run;
}

std::optional<ShapedRun> shape_run(std::span<const std::uint8_t> font_bytes,
                                   std::int32_t face_index, std::string_view text, float size,
                                   bool rtl) {
  auto units = shape_run_units(font_bytes, face_index, text, rtl);
  if (!units) return std::nullopt;
  return scale_shaped_run(*units, size);
}

ShapeMemo::ShapeMemo() = default;
ShapeMemo::~ShapeMemo() = default;

const ShapeMemo::Line& ShapeMemo::line(const std::string& stripped_text, bool rtl_paragraph,
                                       const TextContext& context) {
  if (context_ != &context || !search_) {
    lines_.clear();
    search_ = std::make_unique<FontSearch>(context, android_system_fonts());
    context_ = &context;
  }
  auto key = std::make_pair(stripped_text, rtl_paragraph);
  const auto it = lines_.find(key);
  if (it != lines_.end()) return it->second;
  return lines_.emplace(std::move(key), shape_line_units(stripped_text, rtl_paragraph, *search_))
      .first->second;
}

std::optional<std::int32_t> shaped_width(std::string_view text, std::uint32_t size,
                                         bool rtl_paragraph, const TextContext& context,
                                         ShapeMemo* memo) {
  const std::string s = strip_invisible(text);
  if (s.empty()) return 0;
  const float px = static_cast<float>(std::max<std::uint32_t>(size, 1));
  if (memo != nullptr) {
    const ShapeMemo::Line& line = memo->line(s, rtl_paragraph, context);
    if (!line) return std::nullopt;
    return width_of_line(*line, px);
  }
  FontSearch search(context, android_system_fonts());
  const ShapeMemo::Line line = shape_line_units(s, rtl_paragraph, search);
  if (!line) return std::nullopt;
  return width_of_line(*line, px);
}

std::int32_t estimate_text_width(std::string_view text, std::uint32_t size) {
  const float f = static_cast<float>(std::max<std::uint32_t>(size, 1));
  float sum = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = utf8_next(text, pos);
    if (is_invisible_format(c) || is_combining_mark(c)) continue;
    if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) ||
        (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFF00 && c <= 0xFFEF)) {
      sum += 1.0f * f;
    } else if (is_white_space(c)) {
      sum += 0.35f * f;
    } else {
      sum += 0.58f * f;
    }
  }
  return ceil_to_i32(sum);
}

std::int32_t text_width(std::string_view text, std::uint32_t size, bool rtl_paragraph,
                        const TextContext& context, ShapeMemo* memo) {
  if (auto w = shaped_width(text, size, rtl_paragraph, context, memo)) return *w;
  return estimate_text_width(text, size);
}

}  // namespace quorel
