/*
 * Wraps one FreeType face read from bytes held in memory, and answers glyph lookups, advance
 * widths and coverage bitmaps. parse keeps the file inside Impl next to a FreeType library and
 * face of its own, because FreeType reads the face from that memory. Every FreeType call after
 * parse holds mutex_, since the face and the size set on it are shared state. rasterize remembers
 * the last size it set, so repeated draws at one size skip FT_Set_Char_Size. glyph_bitmap_fits
 * rejects oversized glyphs before any bitmap is copied.
 */
#include "render/text/parsed_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "common/format.h"

namespace quorel {
namespace {

// FreeType's own texts; the shipped library may be built without them.
#undef FTERRORS_H_
// Undefining the guard lets FT_ERRORS_H be included again. With these macros it expands into a
// table of {code, text} pairs ended by {0, nullptr}.
#define FT_ERROR_START_LIST \
  static const struct {     \
    int code;               \
    const char* text;       \
  } kFtErrors[] = {
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_END_LIST \
  { 0, nullptr }          \
  }                       \
  ;
#include FT_ERRORS_H

std::string ft_error_text(FT_Error error) {
  // Entries with a null text are skipped. A code missing from the table prints as hex with at
  // least two digits, so 0x1ff gives "FreeType error 0x1ff".
  for (const auto& e : kFtErrors) {
    if (e.text != nullptr && e.code == error) return e.text;
  }
  return format("FreeType error 0x{:02x}", static_cast<unsigned>(error));
}

// 26.6 fixed point of a pixel size, or 0 when FreeType cannot take it.
FT_F26Dot6 to_26_6(float px) {
  // NaN fails the first test. A size of 12.5 pixels becomes 800.
  if (!(px > 0.0f) || px > 16384.0f) return 0;
  return static_cast<FT_F26Dot6>(std::lround(static_cast<double>(px) * 64.0));
}

// The pixel box the renderer gives an outline: its control box with the
// left and bottom edges floored, the right and top ones ceiled.
bool outline_fits(const FT_Outline& outline, float px) {
  FT_BBox box{};
  FT_Outline_Get_CBox(&outline, &box);
  const auto pixels = [](FT_Pos low, FT_Pos high) {
    // Control box edges are in 26.6 units, and the shift floors negative values too: xMin -10 and
    // xMax 650 give 11 - (-1) = 12 pixels.
    return ((std::int64_t{high} + 63) >> 6) - (std::int64_t{low} >> 6);
  };
  return glyph_bitmap_fits(pixels(box.xMin, box.xMax), pixels(box.yMin, box.yMax), px);
}

}  // namespace

bool glyph_bitmap_fits(std::int64_t width, std::int64_t height, float px) {
  // The side limit grows with the pixel size, but the area limit is fixed, so a glyph within both
  // sides can still fail on its area.
  const double side = static_cast<double>(kGlyphMaxEms) * static_cast<double>(px) +
                      static_cast<double>(kGlyphSideMargin);
  return width >= 0 && height >= 0 && static_cast<double>(width) <= side &&
         static_cast<double>(height) <= side && width * height <= kGlyphMaxPixels;
}

struct ParsedFont::Impl {
  std::shared_ptr<const MappedFile> file;  // FreeType reads the face from here
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_F26Dot6 size_26_6 = 0;  // the size last set on the face

  ~Impl() {
    // The face is freed before the library that owns it.
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

Result<std::shared_ptr<ParsedFont>, RenderError> ParsedFont::parse(Bytes bytes,
                                                                   std::uint32_t face_index) {
  std::shared_ptr<const MappedFile> file;
  try {
    // Allocation failure becomes a font-load error instead of an exception leaving parse.
    file = MappedFile::from_bytes(std::move(bytes));
  } catch (const std::bad_alloc&) {
    return Err(RenderError::font_load("out of memory"));
  }
  return parse(std::move(file), face_index);
}

Result<std::shared_ptr<ParsedFont>, RenderError> ParsedFont::parse(
    std::shared_ptr<const MappedFile> file, std::uint32_t face_index) {
  std::shared_ptr<ParsedFont> font;
  try {
    font.reset(new ParsedFont());
    font->impl_ = std::make_unique<Impl>();
  } catch (const std::bad_alloc&) {
    return Err(RenderError::font_load("out of memory"));
  }
  Impl& impl = *font->impl_;
  impl.file = std::move(file);
  // From here on, every error return frees what was set up through Impl's destructor, since font
  // owns impl.
  if (FT_Error e = FT_Init_FreeType(&impl.library))
    return Err(RenderError::font_load(ft_error_text(e)));
  // FreeType reads the bits above the low 16 of a face index as a named-instance selector; indices
  // above 0x7FFF are refused before FreeType sees them.
  if (face_index > 0x7FFF) return Err(RenderError::font_load("face index out of range"));
  const std::span<const std::uint8_t> bytes = impl.file->bytes();
  FT_Error e = FT_New_Memory_Face(impl.library, bytes.data(), static_cast<FT_Long>(bytes.size()),
                                  static_cast<FT_Long>(face_index), &impl.face);
  if (e != 0) {
    // Reset so the destructor does not free a face that was never opened.
    impl.face = nullptr;
    return Err(RenderError::font_load(ft_error_text(e)));
  }
  // A face without a Unicode map maps nothing.
  if (FT_Select_Charmap(impl.face, FT_ENCODING_UNICODE) == 0) {
    // The first mapped character's glyph comes back as 0 only when the map maps nothing.
    FT_UInt first_glyph = 0;
    FT_Get_First_Char(impl.face, &first_glyph);
    font->charmap_empty_ = first_glyph == 0;
  } else {
    FT_Set_Charmap(impl.face, nullptr);
    // With no usable map, glyph_index returns 0 for every code point without calling FreeType.
    font->charmap_empty_ = true;
  }
  font->units_per_em_ = impl.face->units_per_EM;
  font->glyph_count_ = static_cast<std::uint32_t>(impl.face->num_glyphs);
  return font;
}

ParsedFont::~ParsedFont() = default;

std::span<const std::uint8_t> ParsedFont::bytes() const { return impl_->file->bytes(); }

const std::shared_ptr<const MappedFile>& ParsedFont::file() const { return impl_->file; }

std::uint32_t ParsedFont::glyph_index(char32_t code_point) const {
  if (charmap_empty_) return 0;
  std::lock_guard lock(mutex_);
  return FT_Get_Char_Index(impl_->face, static_cast<FT_ULong>(code_point));
}

float ParsedFont::advance_width(std::uint32_t glyph, float px) const {
  // A face with 0 units per em gets a 0 advance, and so does any failed lookup.
  if (units_per_em_ == 0) return 0.0f;
  FT_Fixed units = 0;
  {
    std::lock_guard lock(mutex_);
    // FT_LOAD_NO_SCALE gives the advance in font units, which are scaled below: 500 units in a
    // 1000-unit em at 16 pixels give 8.
    if (FT_Get_Advance(impl_->face, glyph, FT_LOAD_NO_SCALE, &units) != 0) return 0.0f;
  }
  return static_cast<float>(units) * px / static_cast<float>(units_per_em_);
}

RasterGlyph ParsedFont::rasterize(std::uint32_t glyph, float px) const {
  RasterGlyph out;
  // The advance is taken before the lock below, because advance_width locks mutex_ itself. A size
  // FreeType cannot take returns a glyph holding only this advance.
  out.metrics.advance_width = advance_width(glyph, px);
  const FT_F26Dot6 size = to_26_6(px);
  if (size == 0) return out;
  std::lock_guard lock(mutex_);
  FT_Face face = impl_->face;
  if (impl_->size_26_6 != size) {
    // At 72 dpi a 26.6 point size equals the pixel size. A failed set clears the cache, so the
    // next call sets the size again.
    if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0) {
      impl_->size_26_6 = 0;
      return out;
    }
    impl_->size_26_6 = size;
  }
  // Outlines unhinted so that bitmaps follow the design at fractional sizes;
  // embedded bitmaps only for faces that have nothing else. An outline is
  // sized before it is rendered, so an oversized one costs no bitmap.
  enum class Load { Drawn, TooLarge, Failed };
  const auto load = [&](FT_Int32 flags) {
    if (FT_Load_Glyph(face, glyph, flags) != 0) return Load::Failed;
    const FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_BITMAP) return Load::Drawn;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && !outline_fits(slot->outline, px)) {
      return Load::TooLarge;
    }
    return FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 ? Load::Drawn : Load::Failed;
  };
  // Outlines are tried first without embedded bitmaps. Only a failed load retries with bitmaps
  // allowed, and a too-large outline is not retried.
  Load loaded = load(FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
  if (loaded == Load::Failed) loaded = load(FT_LOAD_NO_HINTING);
  if (loaded != Load::Drawn) return out;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  // A glyph with an empty bitmap ends with no coverage but keeps its advance.
  if (bm.width == 0 || bm.rows == 0 || bm.buffer == nullptr) return out;
  // An embedded bitmap comes at its own size, unchecked until here.
  if (!glyph_bitmap_fits(bm.width, bm.rows, px)) return out;
  // Only 8-bit grey and 1-bit mono bitmaps are copied; any other mode yields no coverage.
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO) return out;
  try {
    // If the coverage cannot be allocated, the glyph is returned with only its advance.
    out.coverage.assign(static_cast<std::size_t>(bm.width) * bm.rows, 0);
  } catch (const std::bad_alloc&) {
    out.coverage.clear();
    return out;
  }
  const int pitch = bm.pitch;
  // row_bytes is the stride with its sign removed; the sign only chooses the row order.
  const std::size_t row_bytes = static_cast<std::size_t>(pitch < 0 ? -pitch : pitch);
  for (unsigned row = 0; row < bm.rows; ++row) {
    // A negative pitch stores rows bottom-up.
    const unsigned src_row = pitch < 0 ? bm.rows - 1 - row : row;
    const unsigned char* src = bm.buffer + src_row * row_bytes;
    std::uint8_t* dst = out.coverage.data() + static_cast<std::size_t>(row) * bm.width;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      std::memcpy(dst, src, bm.width);
    } else {
      // Mono rows hold 8 pixels per byte, most significant bit first. Pixel x 10 reads byte 1 with
      // mask 0x20, and a set bit becomes full coverage 255.
      for (unsigned x = 0; x < bm.width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    }
  }
  out.metrics.xmin = slot->bitmap_left;
  // bitmap_top is the top edge above the baseline, so ymin is the bottom edge: a top of 12 with 15
  // rows gives -3.
  out.metrics.ymin = slot->bitmap_top - static_cast<std::int32_t>(bm.rows);
  out.metrics.width = bm.width;
  out.metrics.height = bm.rows;
  return out;
}

}  // namespace quorel
