// Which writing system a character belongs to, for choosing its font, and the
// font files each one is looked for under.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorel {

enum class ScriptClass : std::uint8_t {
  Arabic = 0,
  Hebrew = 1,
  Devanagari = 2,
  Thai = 3,
  Lao = 4,
  Khmer = 5,
  Myanmar = 6,
  Bengali = 7,
  Tamil = 8,
  Telugu = 9,
  Kannada = 10,
  Malayalam = 11,
  Gujarati = 12,
  Gurmukhi = 13,
  Oriya = 14,
  Sinhala = 15,
  Tibetan = 16,
  Hangul = 17,
  Cjk = 18,
  Other = 19,
};
inline constexpr std::size_t kScriptClassCount = 20;

ScriptClass script_class_of(char32_t c);
// True in the ranges that make script_class_of answer Arabic.
bool is_arabic_script(char32_t c);

struct FontFileRef {
  std::string_view file_name;
  std::int32_t face_index = 0;
  bool operator==(const FontFileRef&) const = default;
};

// The font files of a script in the order they are tried. For CJK the
// language (ASCII case ignored) picks the traditional or simplified face first.
std::span<const FontFileRef> fallback_fonts_for(ScriptClass script,
                                                const std::optional<std::string>& language);

// The word a system font's file name carries for the script ("arabic", "cjk", "roboto").
std::string_view script_keyword(ScriptClass script);

// True when the lower-cased file name names a Noto CJK family.
bool is_cjk_font_name(const std::filesystem::path& path);

}  // namespace quorel
