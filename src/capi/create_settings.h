// The settings JSON an app may pass to create: read once into plain values.
// A text that is missing, not UTF-8 or not JSON is no settings; a document
// that is not an object has every key absent; a value of the wrong type
// counts as absent. snake_case keys have camelCase aliases (see the .cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorel {

struct CreateSettings {
  std::optional<std::string> encoding;               // as given, not trimmed
  std::optional<std::string> translation_fonts_dir;  // trimmed, not blank
  std::vector<std::string> system_fallback_fonts;    // trimmed, blanks skipped
  std::optional<std::string> custom_font_policy;     // trimmed, not blank
  // "custom_font_path" trimmed and naming a regular file.
  std::optional<std::string> custom_font_path;
  // "custom_font_path" is a string with non-blank text (file or not).
  bool custom_font_path_given = false;
  // The translation font: the first present of "translation_font_path",
  // "font_path", "translationFontPath", trimmed and naming a regular file.
  std::optional<std::string> translation_font_path;
  bool font_path_is_string = false;  // "font_path" present as a string
  // (command, value) for the music, sound and voice volumes, every alias
  // present in reading order, so the last of a group wins.
  std::vector<std::pair<std::int32_t, std::int32_t>> volume_commands;
  std::optional<std::int32_t> auto_wait;  // command 6's value
  std::optional<float> text_scale;        // positive and finite
};

CreateSettings read_create_settings(std::optional<std::string_view> json_text);

}  // namespace quorel
