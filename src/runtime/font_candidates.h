// The fallback fonts create offers the text renderer beyond the ones it
// already holds: the translation font, the host's fonts folder, a CJK, a
// Simplified-Chinese and a Latin font, a last resort, and one font per
// script among the system fallback fonts. A file is offered once: the same
// canonical path or the same file name (any ASCII case) is skipped.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font_places.h"

namespace quorel {

struct FontCandidateInput {
  std::optional<std::string> fonts_dir;
  std::optional<std::string> translation_fonts_dir;
  std::vector<std::string> system_fallback_fonts;  // in the host's order
  std::vector<std::string> loaded;                 // fonts the renderer holds
  std::optional<std::string> translation_font;
  SystemFontFiles system;
};

// The candidate font files, in the order they are to be loaded.
std::vector<std::string> font_candidates(const FontCandidateInput& input);

// The script a system fallback font serves, from its file name:
// "latin_noto", "arabic", "hebrew", ..., "korean"; empty for none.
std::string fallback_script_tag(std::string_view file_name);

// Whether `path` names a regular file (links followed); errors count as no.
bool names_regular_file(const std::filesystem::path& path);
// The folder holding `dir`, a trailing separator ignored; empty for none.
std::filesystem::path parent_folder(const std::filesystem::path& dir);

// The font files (".ttf", ".otf", ".ttc", any case) directly in `dir` that
// are regular files, in listing order.
std::vector<std::filesystem::path> scan_font_dir(const std::filesystem::path& dir);

}  // namespace quorel
