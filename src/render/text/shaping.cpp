#include "render/text/shaping.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "encoding/unicode.h"
#include "render/text/bidi.h"
#include "render/text/font_runs.h"
#include "render/text/glyph_cache.h"

namespace quorel {

// Named, not anonymous: the memo's shaper holds these.
namespace shaping_detail {

// A HarfBuzz font at the face's own scale; `font` is null when HarfBuzz
// cannot take the face.
struct HbFont {
  hb_font_t* font = nullptr;
  std::int32_t scale = 1;
};

}  // namespace shaping_detail

namespace {

std::int32_t ceil_to_i32(float v) {
  const float r = std::ceil(v);
  if (std::isnan(r)) return 0;
  if (r >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

using shaping_detail::HbFont;

void release_font_file(void* reference) {
  delete static_cast<std::shared_ptr<const MappedFile>*>(reference);
}

// `file`, when given, holds `font_bytes`: the blob keeps a reference to it
// for as long as HarfBuzz keeps the blob.
HbFont create_hb_font(std::span<const std::uint8_t> font_bytes, std::int32_t face_index,
                      const std::shared_ptr<const MappedFile>* file = nullptr) {
  if (font_bytes.size() > std::numeric_limits<unsigned int>::max() || face_index < 0) return {};
  std::shared_ptr<const MappedFile>* reference = nullptr;
  if (file != nullptr) {
    reference = new (std::nothrow) std::shared_ptr<const MappedFile>(*file);
    if (reference == nullptr) return {};
  }
  // HarfBuzz releases the reference itself, also when it cannot make the blob.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font_bytes.data()),
                                   static_cast<unsigned int>(font_bytes.size()),
                                   HB_MEMORY_MODE_READONLY, reference,
                                   reference != nullptr ? release_font_file : nullptr);
  if (blob == hb_blob_get_empty()) {
    hb_blob_destroy(blob);
    return {};
  }
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned int>(face_index));
  hb_blob_destroy(blob);
  if (face == hb_face_get_empty()) {
    hb_face_destroy(face);
    return {};
  }
  const unsigned int upem = hb_face_get_upem(face);
  hb_font_t* font = hb_font_create(face);
  hb_face_destroy(face);
  if (font == hb_font_get_empty()) {
    hb_font_destroy(font);
    return {};
  }
  const std::int32_t scale =
      upem == 0 ? 1 : static_cast<std::int32_t>(std::min<unsigned int>(upem, 0x7FFFFFFF));
  hb_font_set_scale(font, scale, scale);
  return HbFont{font, scale};
}

// A new buffer, or null when HarfBuzz cannot allocate one.
hb_buffer_t* create_hb_buffer() {
  hb_buffer_t* buffer = hb_buffer_create();
  if (buffer == hb_buffer_get_empty() || !hb_buffer_allocation_successful(buffer)) {
    hb_buffer_destroy(buffer);
    return nullptr;
  }
  return buffer;
}

// Shapes `text` into an empty `buffer`.
std::optional<ShapedRunUnits> shape_with(const HbFont& font, hb_buffer_t* buffer,
                                         std::string_view text, bool rtl) {
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font.font, buffer, nullptr, 0);
  try {
    unsigned int info_count = 0;
    unsigned int pos_count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &info_count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &pos_count);
    ShapedRunUnits units;
    units.scale = font.scale;
    if (infos != nullptr && positions != nullptr) {
      const unsigned int n = std::min(info_count, pos_count);
      units.glyphs.reserve(n);
      for (unsigned int i = 0; i < n; ++i) {
        const bool unsafe =
            (hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
        units.glyphs.push_back(ShapedRunUnits::Glyph{
            positions[i].x_advance, positions[i].x_offset, positions[i].y_offset, infos[i].cluster,
            static_cast<std::uint16_t>(infos[i].codepoint & 0xFFFF), unsafe});
      }
    }
    return units;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// Whether any character is_rtl. Such characters lie in U+0590..U+08FF and
// U+FB1D..U+FEFE, whose UTF-8 forms lead with a byte D6..E0 or EF: most texts
// are told apart without decoding.
bool has_rtl_letter(std::string_view text) {
  const bool maybe = std::any_of(text.begin(), text.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return (b >= 0xD6 && b <= 0xE0) || b == 0xEF;
  });
  if (!maybe) return false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = utf8_next(text, pos);
    const bool candidate = (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
                           (c >= 0xFE70 && c <= 0xFEFE);
    if (candidate && is_rtl(c)) return true;
  }
  return false;
}

bool text_too_long(std::string_view text) {
  return text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max());
}

// The advance of a run's first `glyphs` glyphs at `size` pixels: the same
// arithmetic as scale_shaped_run, without building the glyphs.
float run_advance(const ShapeMemo::Run& run, std::size_t glyphs, float size) {
  const auto s = static_cast<float>(run.units.scale);
  float advance = 0;
  for (std::size_t i = 0; i < glyphs; ++i) {
    advance += static_cast<float>(run.units.glyphs[i].x_advance) * size / s;
  }
  return advance;
}

std::optional<std::int32_t> width_of_line(const std::vector<ShapeMemo::Run>& runs, float size) {
  float sum = 0;
  for (const auto& run : runs) sum += run_advance(run, run.units.glyphs.size(), size);
  return std::max(ceil_to_i32(sum), 0);
}

// The first character of a text whose script is neither common, inherited
// nor unknown: the one HarfBuzz takes the run's script from.
std::size_t first_strong_script(std::string_view text) {
  hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = utf8_next(text, pos);
    const hb_script_t script = hb_unicode_script(funcs, c);
    if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
        script != HB_SCRIPT_UNKNOWN) {
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

// One HarfBuzz font per face and one buffer, so that shaping many short
// texts does not parse the face's tables or build a shape plan each time.
class ShapeMemo::Shaper {
 public:
  Shaper() = default;
  Shaper(const Shaper&) = delete;
  Shaper& operator=(const Shaper&) = delete;
  ~Shaper() {
    for (Font& f : fonts_) hb_font_destroy(f.hb.font);
    hb_buffer_destroy(buffer_);
  }

  std::optional<ShapedRunUnits> shape(const FontFacePtr& face, std::string_view text, bool rtl) {
    if (text_too_long(text)) return std::nullopt;
    const HbFont& font = font_for(face);
    if (font.font == nullptr) return std::nullopt;
    if (buffer_ == nullptr) {
      buffer_ = create_hb_buffer();
      if (buffer_ == nullptr) return std::nullopt;
    } else {
      hb_buffer_clear_contents(buffer_);
    }
    return shape_with(font, buffer_, text, rtl);
  }

 private:
  struct Font {
    FontFacePtr face;  // the face the runs point at; the blob holds its file itself
    HbFont hb;
  };

  // By identity: the memo's runs and glyphs point at the faces kept here.
  const HbFont& font_for(const FontFacePtr& face) {
    for (const Font& f : fonts_) {
      if (f.face == face) return f.hb;
    }
    fonts_.push_back(
        Font{face, create_hb_font(face->bytes(), face->face_index, &face->font->file())});
    return fonts_.back().hb;
  }

  std::vector<Font> fonts_;
  hb_buffer_t* buffer_ = nullptr;
};

std::optional<ShapedRunUnits> shape_run_units(std::span<const std::uint8_t> font_bytes,
                                              std::int32_t face_index, std::string_view text,
                                              bool rtl) {
  if (text_too_long(text)) return std::nullopt;
  const HbFont font = create_hb_font(font_bytes, face_index);
  if (font.font == nullptr) return std::nullopt;
  hb_buffer_t* buffer = create_hb_buffer();
  if (buffer == nullptr) {
    hb_font_destroy(font.font);
    return std::nullopt;
  }
  auto out = shape_with(font, buffer, text, rtl);
  hb_buffer_destroy(buffer);
  hb_font_destroy(font.font);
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

// Rasterised glyphs by face, glyph and size.
class ShapeMemo::GlyphStore {
 public:
  const RasterGlyph& get(const FontFace& face, std::uint16_t glyph, float px) {
    std::uint32_t px_bits = 0;
    static_assert(sizeof px_bits == sizeof px);
    std::memcpy(&px_bits, &px, sizeof px);
    const Key key{face.font.get(), glyph, px_bits};
    if (const RasterGlyph* kept = glyphs_.find(key)) return *kept;
    // The caller holds one glyph at a time, so the map may drop the others.
    RasterGlyph made = face.font->rasterize(glyph, px);
    const std::size_t bytes = glyph_bytes(made);
    return glyphs_.insert(key, std::move(made), bytes);
  }

 private:
  struct Key {
    const ParsedFont* font;
    std::uint16_t glyph;
    std::uint32_t px_bits;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      const std::uint64_t v = (static_cast<std::uint64_t>(k.glyph) << 32) | k.px_bits;
      return std::hash<const void*>{}(k.font) ^
             std::hash<std::uint64_t>{}(v * 0x9E3779B97F4A7C15ull);
    }
  };
  // A composition's glyphs: a few sizes of a window's characters.
  GlyphMap<Key, RasterGlyph, KeyHash> glyphs_{512, std::size_t{16} << 20};
};

ShapeMemo::ShapeMemo() = default;
ShapeMemo::~ShapeMemo() = default;

const ShapeMemo::Line& ShapeMemo::line(std::string_view stripped_text, bool rtl_paragraph,
                                       const TextContext& context) {
  if (context_ != &context || !search_) {
    for (LineMap& map : lines_) map.clear();
    search_ = std::make_unique<FontSearch>(context, system_fonts_of(context));
    context_ = &context;
  }
  if (!shaper_) shaper_ = std::make_unique<Shaper>();
  LineMap& map = lines_[rtl_paragraph ? 1 : 0];
  const auto it = map.find(stripped_text);
  if (it != map.end()) return it->second;
  return map.emplace(std::string(stripped_text), shape_line(stripped_text, rtl_paragraph))
      .first->second;
}

ShapeMemo::Line ShapeMemo::shape_line(std::string_view stripped, bool rtl_paragraph) {
  std::vector<Run> out;
  const auto shape_bidi_run = [&](std::string_view text, bool rtl, std::size_t index) {
    const std::vector<FontRun> fonts = font_runs(text, *search_);
    if (fonts.empty()) return false;
    for (const FontRun& font : fonts) {
      auto units = shaper_->shape(font.face, font.text, rtl);
      if (!units) return false;
      out.push_back(Run{font.face.get(), std::move(*units), static_cast<std::uint32_t>(index), rtl,
                        font.text.size(), first_strong_script(font.text)});
    }
    return true;
  };
  // A left-to-right paragraph without right-to-left letters is one bidi run.
  if (!rtl_paragraph && !has_rtl_letter(stripped)) {
    if (!stripped.empty() && !shape_bidi_run(stripped, false, 0)) return std::nullopt;
    return out;
  }
  const std::vector<BidiRun> runs = bidi_runs(stripped, rtl_paragraph);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!shape_bidi_run(runs[i].text, runs[i].rtl, i)) return std::nullopt;
  }
  return out;
}

const RasterGlyph& ShapeMemo::raster(const FontFace& face, std::uint16_t glyph, float px) {
  if (!glyphs_) glyphs_ = std::make_unique<GlyphStore>();
  return glyphs_->get(face, glyph, px);
}

std::optional<std::int32_t> ShapeMemo::width(std::string_view stripped_text, std::uint32_t size,
                                             bool rtl_paragraph, const TextContext& context) {
  if (stripped_text.empty()) return 0;
  const Line& shaped = line(stripped_text, rtl_paragraph, context);
  if (!shaped) return std::nullopt;
  return width_of_line(*shaped, static_cast<float>(std::max<std::uint32_t>(size, 1)));
}

std::optional<std::int32_t> ShapeMemo::prefix_width(std::string_view stripped_text,
                                                    std::size_t prefix, std::uint32_t size,
                                                    bool rtl_paragraph,
                                                    const TextContext& context) {
  const std::string_view part = stripped_text.substr(0, prefix);
  if (part.empty() || part.size() == stripped_text.size()) {
    return width(part, size, rtl_paragraph, context);
  }
  const Line& whole = line(stripped_text, rtl_paragraph, context);
  if (!whole || rtl_paragraph) return width(part, size, rtl_paragraph, context);
  // One left-to-right bidi run whose font runs hold the text byte for byte
  // (no character replaced or dropped): the prefix's font runs are the
  // whole's, cut where the prefix ends, since a character's run depends
  // only on the characters before it.
  std::size_t bytes = 0;
  for (const Run& run : *whole) {
    if (run.rtl || run.bidi_run != 0) return width(part, size, rtl_paragraph, context);
    bytes += run.text_bytes;
  }
  if (bytes != stripped_text.size()) return width(part, size, rtl_paragraph, context);
  const float px = static_cast<float>(std::max<std::uint32_t>(size, 1));
  float sum = 0;
  std::size_t start = 0;
  for (const Run& run : *whole) {
    const std::size_t cut = prefix - start;
    if (cut >= run.text_bytes) {
      sum += run_advance(run, run.units.glyphs.size(), px);
      start += run.text_bytes;
      continue;
    }
    if (cut == 0) break;  // the prefix ends where this run begins
    // The cut run: it keeps its script when the character that sets it
    // lies before the cut (or none does), and HarfBuzz must mark the
    // glyphs there safe to break, clusters running in text order.
    if (run.first_strong != std::string_view::npos && run.first_strong >= cut) {
      return width(part, size, rtl_paragraph, context);
    }
    const auto& glyphs = run.units.glyphs;
    std::size_t kept = 0;
    while (kept < glyphs.size() && glyphs[kept].cluster < cut) ++kept;
    for (std::size_t i = kept; i < glyphs.size(); ++i) {
      if (glyphs[i].cluster < cut) return width(part, size, rtl_paragraph, context);
    }
    if (kept == glyphs.size() || glyphs[kept].cluster != cut || glyphs[kept].unsafe_to_break) {
      return width(part, size, rtl_paragraph, context);
    }
    sum += run_advance(run, kept, px);
    break;
  }
  return std::max(ceil_to_i32(sum), 0);
}

std::optional<std::int32_t> shaped_width(std::string_view text, std::uint32_t size,
                                         bool rtl_paragraph, const TextContext& context,
                                         ShapeMemo* memo) {
  const std::string s = strip_invisible(text);
  if (memo != nullptr) return memo->width(s, size, rtl_paragraph, context);
  ShapeMemo once;
  return once.width(s, size, rtl_paragraph, context);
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
