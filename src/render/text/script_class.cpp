/*
 * Maps a code point to a script class by fixed Unicode ranges, and maps each class to an ordered
 * list of font files to try. It also gives each class a keyword for matching system font file
 * names. script_keyword indexes a table that must follow the enum's numbering.
 */
#include "render/text/script_class.h"

#include "common/ascii.h"
#include "render/text/code_point_range.h"
#include "render/text/font_files.h"

namespace quorel {
namespace {

// Each use defines an array that tries the variable-weight file before the static Regular one,
// both at face 0. The family is pasted between literal pieces, so it must be a string literal.
#define QUOREL_SCRIPT_FONTS(name, family)    \
  constexpr FontFileRef name[] = {           \
      {"NotoSans" family "-VF.ttf", 0},      \
      {"NotoSans" family "-Regular.ttf", 0}, \
  }

QUOREL_SCRIPT_FONTS(kHebrew, "Hebrew");
QUOREL_SCRIPT_FONTS(kDevanagari, "Devanagari");
QUOREL_SCRIPT_FONTS(kThai, "Thai");
QUOREL_SCRIPT_FONTS(kLao, "Lao");
QUOREL_SCRIPT_FONTS(kKhmer, "Khmer");
QUOREL_SCRIPT_FONTS(kMyanmar, "Myanmar");
QUOREL_SCRIPT_FONTS(kBengali, "Bengali");
QUOREL_SCRIPT_FONTS(kTamil, "Tamil");
QUOREL_SCRIPT_FONTS(kTelugu, "Telugu");
QUOREL_SCRIPT_FONTS(kKannada, "Kannada");
QUOREL_SCRIPT_FONTS(kMalayalam, "Malayalam");
QUOREL_SCRIPT_FONTS(kGujarati, "Gujarati");
QUOREL_SCRIPT_FONTS(kGurmukhi, "Gurmukhi");
QUOREL_SCRIPT_FONTS(kOriya, "Oriya");
QUOREL_SCRIPT_FONTS(kSinhala, "Sinhala");
QUOREL_SCRIPT_FONTS(kTibetan, "Tibetan");
#undef QUOREL_SCRIPT_FONTS

constexpr FontFileRef kArabic[] = {
    {"NotoNaskhArabic-VF.ttf", 0},
    {"NotoNaskhArabic-Regular.ttf", 0},
    {"NotoSansArabic-VF.ttf", 0},
    {"NotoSansArabic-Regular.ttf", 0},
};
// The CJK lists share one collection file and differ only in which of its face indices come first.
// A separate .otf file comes after the collection faces.
constexpr FontFileRef kHangul[] = {
    {"NotoSansCJK-Regular.ttc", 1},
    {"NotoSansCJK-Regular.ttc", 0},
    {"NotoSansCJKsc-Regular.otf", 0},
};
constexpr FontFileRef kCjkTraditional[] = {
    {"NotoSansCJK-Regular.ttc", 3},
    {"NotoSansCJK-Regular.ttc", 2},
    {"NotoSansCJKsc-Regular.otf", 0},
};
constexpr FontFileRef kCjkSimplified[] = {
    {"NotoSansCJK-Regular.ttc", 2},
    {"NotoSansCJKsc-Regular.otf", 0},
    {"NotoSansCJK-Regular.ttc", 0},
};
constexpr FontFileRef kCjkDefault[] = {
    {"NotoSansCJK-Regular.ttc", 0},
    {"NotoSansCJKsc-Regular.otf", 0},
};
// Used for ScriptClass::Other and for any value the switch does not name; the five files are tried
// in order.
constexpr FontFileRef kOther[] = {
    {"Roboto-VF.ttf", 0},        {"RobotoStatic-Regular.ttf", 0}, {"Roboto-Regular.ttf", 0},
    {"NotoSans-Regular.ttf", 0}, {"DroidSansFallback.ttf", 0},
};

}  // namespace

bool is_arabic_script(char32_t c) {
  return in_range(c, 0x0600, 0x06FF) || in_range(c, 0x0750, 0x077F) ||
         in_range(c, 0x0860, 0x08FF) || in_range(c, 0xFB50, 0xFDFF) || in_range(c, 0xFE70, 0xFEFF);
}

ScriptClass script_class_of(char32_t c) {
  // Arabic is tested first, so its ranges win over every later check.
  if (is_arabic_script(c)) return ScriptClass::Arabic;
  if (in_range(c, 0x0590, 0x05FF) || in_range(c, 0xFB1D, 0xFB4F)) return ScriptClass::Hebrew;
  // The twelve blocks from U+0900 to U+0EFF are 0x80 code points each and are listed in order, so
  // the index is the offset divided by 0x80: U+0B95 gives 0x295 / 0x80 = 5, Tamil. The range ends
  // where index 11 ends, so the index never passes the table.
  if (in_range(c, 0x0900, 0x0EFF)) {
    static constexpr ScriptClass kBlocks[] = {
        ScriptClass::Devanagari, ScriptClass::Bengali, ScriptClass::Gurmukhi, ScriptClass::Gujarati,
        ScriptClass::Oriya,      ScriptClass::Tamil,   ScriptClass::Telugu,   ScriptClass::Kannada,
        ScriptClass::Malayalam,  ScriptClass::Sinhala, ScriptClass::Thai,     ScriptClass::Lao,
    };
    return kBlocks[(c - 0x0900) / 0x80];
  }
  if (in_range(c, 0x0F00, 0x0FFF)) return ScriptClass::Tibetan;
  if (in_range(c, 0x1000, 0x109F)) return ScriptClass::Myanmar;
  if (in_range(c, 0x1780, 0x17FF)) return ScriptClass::Khmer;
  // This is checked before the CJK ranges below, which skip exactly U+3130..U+318F, so that span
  // answers Hangul.
  if (in_range(c, 0xAC00, 0xD7AF) || in_range(c, 0x3130, 0x318F) || in_range(c, 0x1100, 0x11FF)) {
    return ScriptClass::Hangul;
  }
  if (in_range(c, 0x2E80, 0x312F) || in_range(c, 0x3190, 0x9FFF) || in_range(c, 0xF900, 0xFAFF) ||
      in_range(c, 0xFF00, 0xFFEF)) {
    return ScriptClass::Cjk;
  }
  // Everything unmatched is Other, including Latin and every code point above U+FFFF.
  return ScriptClass::Other;
}

std::span<const FontFileRef> fallback_fonts_for(ScriptClass script,
                                                const std::optional<std::string>& language) {
  switch (script) {
    case ScriptClass::Arabic:
      return kArabic;
    case ScriptClass::Hebrew:
      return kHebrew;
    case ScriptClass::Devanagari:
      return kDevanagari;
    case ScriptClass::Thai:
      return kThai;
    case ScriptClass::Lao:
      return kLao;
    case ScriptClass::Khmer:
      return kKhmer;
    case ScriptClass::Myanmar:
      return kMyanmar;
    case ScriptClass::Bengali:
      return kBengali;
    case ScriptClass::Tamil:
      return kTamil;
    case ScriptClass::Telugu:
      return kTelugu;
    case ScriptClass::Kannada:
      return kKannada;
    case ScriptClass::Malayalam:
      return kMalayalam;
    case ScriptClass::Gujarati:
      return kGujarati;
    case ScriptClass::Gurmukhi:
      return kGurmukhi;
    case ScriptClass::Oriya:
      return kOriya;
    case ScriptClass::Sinhala:
      return kSinhala;
    case ScriptClass::Tibetan:
      return kTibetan;
    case ScriptClass::Hangul:
      return kHangul;
    case ScriptClass::Cjk: {
      // These are substring tests on the lower-cased tag, with traditional tested first: "zh-Hant"
      // and "zh-TW" contain "zh" too and would otherwise pick simplified. No language gives the
      // default list.
      const std::string lang = ascii_lower(language.value_or(std::string()));
      const auto has = [&](std::string_view s) { return lang.find(s) != std::string::npos; };
      if (has("hant") || has("tw") || has("hk")) return kCjkTraditional;
      if (has("hans") || has("zh")) return kCjkSimplified;
      return kCjkDefault;
    }
    case ScriptClass::Other:
      break;
  }
  return kOther;
}

std::string_view script_keyword(ScriptClass script) {
  // The table is indexed by the enum's numeric value, so entries must stay in enum order. Hangul
  // and Cjk both give "cjk", and Other gives "roboto".
  static constexpr std::string_view kKeywords[kScriptClassCount] = {
      "arabic",  "hebrew",  "devanagari", "thai",    "lao",       "khmer",    "myanmar",
      "bengali", "tamil",   "telugu",     "kannada", "malayalam", "gujarati", "gurmukhi",
      "oriya",   "sinhala", "tibetan",    "cjk",     "cjk",       "roboto",
  };
  const auto i = static_cast<std::size_t>(script);
  // A value past the table, which a cast from an integer could make, answers "roboto" as Other
  // does.
  return i < kScriptClassCount ? kKeywords[i] : std::string_view("roboto");
}

bool is_cjk_font_name(const std::filesystem::path& path) {
  // Either family word anywhere in the name counts, whatever precedes or follows it.
  const std::string name = lowercase_file_name(path);
  return name.find("notosanscjk") != std::string::npos ||
         name.find("notoserifcjk") != std::string::npos;
}

}  // namespace quorel
