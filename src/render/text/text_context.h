// The font context of the shaped text path. It lives with the live-translation
// state, which copies it for every overlay draw; the text code only reads it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/font_places.h"

namespace quorel {

struct TextContext {
  // Searched in order for the per-script font files.
  std::vector<std::filesystem::path> font_dirs;
  // Tried after the font directories, face 0 each.
  std::vector<std::filesystem::path> fallback_font_files;
  // A language tag such as zh-TW; picks the CJK face and right-to-left layout.
  std::optional<std::string> language;
  std::optional<std::filesystem::path> custom_font_path;
  // Face 0 of it is used.
  std::optional<std::filesystem::path> translation_font_path;
  // The system's font folders searched last; none searches no system folder.
  std::shared_ptr<const FontPlaces> font_places;
};

}  // namespace quorel
