// The process-wide font caches of the shaped text path: parsed faces and
// character-map coverage per (file, face index). Their locks are held only for a lookup or a
// store, never while a file is read or parsed; a failure is remembered.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/font_places.h"
#include "render/text/font_tables.h"
#include "render/text/parsed_font.h"

namespace quorel {

// One face of one font file, shared by every engine instance of the process.
struct FontFace {
  std::shared_ptr<const ParsedFont> font;
  std::int32_t face_index = 0;

  // The whole font file, as handed to the shaper.
  std::span<const std::uint8_t> bytes() const { return font->bytes(); }
  // The character map is not empty and maps c.
  bool maps(char32_t c) const { return !font->charmap_empty() && font->maps(c); }
};
using FontFacePtr = std::shared_ptr<const FontFace>;

// The parsed face, or nullptr when the file cannot be read or parsed.
FontFacePtr load_font_face(const std::filesystem::path& path, std::int32_t face_index);

// nullopt: the cmap could not be read, so the font may cover anything.
using CoverageResult = std::optional<Coverage>;
std::shared_ptr<const CoverageResult> cached_coverage(const std::filesystem::path& path,
                                                      std::int32_t face_index);
bool coverage_allows(const CoverageResult& coverage, char32_t c);
// Whether the face may map c, from its cmap alone.
bool font_covers(const std::filesystem::path& path, std::int32_t face_index, char32_t c);

}  // namespace quorel
