/*
 * Tests how text is split into runs, each a stretch of UTF-8 bytes paired with a loaded font face,
 * and the helpers that feed that split. Code points are sorted into script classes, and each class
 * has an ordered list of fallback font files, which for CJK depends on a language tag. Faces come
 * from a cache keyed by path and face index. font_runs draws faces from the custom font, the
 * translation font, listed fallback files and system folders, and each run holds consecutive text
 * drawn with one face. Fixture fonts are written into temporary folders, so each test controls
 * exactly which code points every file maps.
 */
#include "render/text/font_runs.h"

#include <gtest/gtest.h>

#include "encoding/unicode.h"
#include "fixtures/text/font_builder.h"
#include "render/text/script_class.h"
#include "render/text/u8_text.h"

namespace quorel {
namespace {

using fixtures::build_collection;
using fixtures::build_fixture_font;
using fixtures::fixture_font_tables;
using fixtures::spec_for;
using fixtures::standard_fixture_spec;
using fixtures::TempDir;
using fixtures::write_file;

// Folder read by the last test, which is skipped when the two fonts it needs are not there.
const std::filesystem::path kNotoDir = "/usr/share/fonts/truetype/noto";

using testing::u8;

// Each pair is a code point and the class script_class_of must give it. Code points outside the
// listed script blocks fall into Other, such as U+0061, U+00E9 and the supplementary ideograph
// U+20000.
TEST(ScriptClass, ClassOfCodePoints) {
  const std::pair<char32_t, ScriptClass> cases[] = {
      {U'a', ScriptClass::Other},        {0x0627, ScriptClass::Arabic},
      {0x0750, ScriptClass::Arabic},     {0xFEFC, ScriptClass::Arabic},
      {0x05D0, ScriptClass::Hebrew},     {0xFB1D, ScriptClass::Hebrew},
      {0x0915, ScriptClass::Devanagari}, {0x0995, ScriptClass::Bengali},
      {0x0A15, ScriptClass::Gurmukhi},   {0x0A95, ScriptClass::Gujarati},
      {0x0B15, ScriptClass::Oriya},      {0x0B95, ScriptClass::Tamil},
      {0x0C15, ScriptClass::Telugu},     {0x0C95, ScriptClass::Kannada},
      {0x0D15, ScriptClass::Malayalam},  {0x0D85, ScriptClass::Sinhala},
      {0x0E01, ScriptClass::Thai},       {0x0E81, ScriptClass::Lao},
      {0x0F40, ScriptClass::Tibetan},    {0x1000, ScriptClass::Myanmar},
      {0x1780, ScriptClass::Khmer},      {0xAC00, ScriptClass::Hangul},
      {0x3131, ScriptClass::Hangul},     {0x1100, ScriptClass::Hangul},
      {0x3042, ScriptClass::Cjk},        {0x65E5, ScriptClass::Cjk},
      {0x3190, ScriptClass::Cjk},        {0xFF01, ScriptClass::Cjk},
      {0x20000, ScriptClass::Other},     {0x00E9, ScriptClass::Other},
  };
  for (const auto& [c, cls] : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_EQ(script_class_of(c), cls);
  }
}

// The language tag picks the face index inside the CJK collection, ignoring case. zh-Hant-TW and
// zh-HK give face 3, ZH-hans and plain zh give 2, and ja or no tag give 0. Hangul with ko gives 1.
TEST(ScriptClass, FallbackFontsByLanguage) {
  const auto first = [](ScriptClass k, std::optional<std::string> lang) {
    return fallback_fonts_for(k, lang).front();
  };
  EXPECT_EQ(first(ScriptClass::Cjk, "zh-Hant-TW"), (FontFileRef{"NotoSansCJK-Regular.ttc", 3}));
  EXPECT_EQ(first(ScriptClass::Cjk, "zh-HK"), (FontFileRef{"NotoSansCJK-Regular.ttc", 3}));
  EXPECT_EQ(first(ScriptClass::Cjk, "ZH-hans"), (FontFileRef{"NotoSansCJK-Regular.ttc", 2}));
  EXPECT_EQ(first(ScriptClass::Cjk, "zh"), (FontFileRef{"NotoSansCJK-Regular.ttc", 2}));
  EXPECT_EQ(first(ScriptClass::Cjk, "ja"), (FontFileRef{"NotoSansCJK-Regular.ttc", 0}));
  EXPECT_EQ(first(ScriptClass::Cjk, std::nullopt), (FontFileRef{"NotoSansCJK-Regular.ttc", 0}));
  // Only the first entry is compared above; these counts pin whole list lengths: two for Cjk with
  // ja and four for Arabic with no tag.
  EXPECT_EQ(fallback_fonts_for(ScriptClass::Cjk, "ja").size(), 2u);
  EXPECT_EQ(first(ScriptClass::Hangul, "ko"), (FontFileRef{"NotoSansCJK-Regular.ttc", 1}));
  EXPECT_EQ(first(ScriptClass::Arabic, "ar"), (FontFileRef{"NotoNaskhArabic-VF.ttf", 0}));
  EXPECT_EQ(fallback_fonts_for(ScriptClass::Arabic, std::nullopt).size(), 4u);
  EXPECT_EQ(first(ScriptClass::Hebrew, std::nullopt), (FontFileRef{"NotoSansHebrew-VF.ttf", 0}));
  EXPECT_EQ(fallback_fonts_for(ScriptClass::Other, std::nullopt).back(),
            (FontFileRef{"DroidSansFallback.ttf", 0}));
  // Hangul shares the cjk keyword instead of having one of its own, and Other maps to roboto.
  EXPECT_EQ(script_keyword(ScriptClass::Hangul), "cjk");
  EXPECT_EQ(script_keyword(ScriptClass::Other), "roboto");
  // The check works from the file name alone: both names containing CJK pass, whatever folder
  // precedes them, and a plain NotoSans name does not.
  EXPECT_TRUE(is_cjk_font_name("/x/NotoSansCJK-Regular.ttc"));
  EXPECT_TRUE(is_cjk_font_name("NOTOSERIFCJKjp.otf"));
  EXPECT_FALSE(is_cjk_font_name("/x/NotoSans-Regular.ttf"));
}

// load_font_face caches by path and face index, so a failed load is remembered. After the broken
// file is replaced with a valid font, the same call still gives nullptr.
TEST(FontCache, FacesAndFailuresAreRemembered) {
  TempDir dir;
  write_file(dir / "broken.ttf", fixtures::Bytes{1, 2, 3});
  EXPECT_EQ(load_font_face(dir / "broken.ttf", 0), nullptr);
  // Repairing the file later in the process is not seen.
  write_file(dir / "broken.ttf", build_fixture_font(spec_for(U"a")));
  EXPECT_EQ(load_font_face(dir / "broken.ttf", 0), nullptr);

  write_file(dir / "good.ttf", build_fixture_font(spec_for(U"ab")));
  const FontFacePtr face = load_font_face(dir / "good.ttf", 0);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(load_font_face(dir / "good.ttf", 0), face);  // one shared object
  EXPECT_TRUE(face->maps(U'a'));
  EXPECT_FALSE(face->maps(U'c'));
  // A negative face index and a missing file both give nullptr.
  EXPECT_EQ(load_font_face(dir / "good.ttf", -1), nullptr);
  EXPECT_EQ(load_font_face(dir / "missing.ttf", 0), nullptr);

  // Coverage is looked up by path and face index; b is in good.ttf's cmap and c is not.
  EXPECT_TRUE(font_covers(dir / "good.ttf", 0, U'b'));
  EXPECT_FALSE(font_covers(dir / "good.ttf", 0, U'c'));
  // Unreadable coverage may cover anything.
  EXPECT_TRUE(font_covers(dir / "missing.ttf", 0, U'c'));
}

// Fonts written into a temporary folder for one test.
struct FontFolder {
  TempDir dir;
  // Writes a fixture font built from spec under name and returns its full path, ready to place in
  // a TextContext or pass to load_font_face.
  std::filesystem::path add(const std::string& name, const fixtures::FixtureFontSpec& spec) {
    const auto path = dir / name;
    write_file(path, build_fixture_font(spec));
    return path;
  }
};

// Turns runs into file name and text pairs so comparisons read plainly. Each run's face is matched
// by pointer against faces, which works because load_font_face returns the one cached object per
// path. A face not listed shows as ?.
std::vector<std::pair<std::filesystem::path, std::string>> describe(
    const std::vector<FontRun>& runs,
    const std::vector<std::pair<std::filesystem::path, FontFacePtr>>& faces) {
  std::vector<std::pair<std::filesystem::path, std::string>> out;
  for (const auto& run : runs) {
    std::filesystem::path which = "?";
    for (const auto& [path, face] : faces) {
      if (face == run.face) which = path.filename();
    }
    out.emplace_back(which, run.text);
  }
  return out;
}

// The translation font maps printable ASCII and more; the fallback file maps four Arabic letters.
// SystemFonts none adds no system folders, so only these two files can be chosen.
TEST(FontRuns, TranslationFontAndFallbacks) {
  FontFolder fonts;
  auto latin = standard_fixture_spec();
  const auto q = fonts.add("translation.ttf", latin);
  const auto arabic = fonts.add("arabic.ttf", spec_for(U"\u0627\u0644\u0645\u0631"));
  TextContext context;
  context.translation_font_path = q;
  context.fallback_font_files = {arabic};
  const SystemFonts none;
  const std::vector<std::pair<std::filesystem::path, FontFacePtr>> faces = {
      {q, load_font_face(q, 0)}, {arabic, load_font_face(arabic, 0)}};

  EXPECT_EQ(
      describe(font_runs("Hello", context, none), faces),
      (std::vector<std::pair<std::filesystem::path, std::string>>{{"translation.ttf", "Hello"}}));
  // The blank joins the Latin run; the Arabic letters start a run of their own.
  EXPECT_EQ(describe(font_runs(u8(U"Hello \u0645\u0631"), context, none), faces),
            (std::vector<std::pair<std::filesystem::path, std::string>>{
                {"translation.ttf", "Hello "}, {"arabic.ttf", u8(U"\u0645\u0631")}}));
  // Empty text gives no runs at all, not one empty run.
  EXPECT_TRUE(font_runs("", context, none).empty());
}

// latin.ttf maps only a and b, and there are no fallbacks or system fonts, so U+0301 and U+0416
// have no face anywhere.
TEST(FontRuns, UnmappedCharactersJoinTheRunOrAreDropped) {
  FontFolder fonts;
  const auto q = fonts.add("latin.ttf", spec_for(U"ab"));
  TextContext context;
  context.translation_font_path = q;
  const SystemFonts none;
  // A combining mark no font maps is dropped at the start, kept after a letter.
  EXPECT_TRUE(font_runs(u8(U"\u0301"), context, none).empty());
  // Traced: the leading U+0301 is dropped and a opens the run. U+0301 and U+0416 are then appended
  // to it and b continues it, giving one run of a, U+0301, U+0416, b.
  const auto runs = font_runs(u8(U"\u0301a\u0301\u0416b"), context, none);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, u8(U"a\u0301\u0416b"));
}

// plain.ttf and shaped.ttf map the same three characters, but only shaped.ttf has a GSUB table.
// When the custom font lacks layout tables, the Arabic letter goes to the translation font; when
// it has them, the letter stays with the custom font. The Latin letters take the custom font
// either way.
TEST(FontRuns, CustomFontWithoutLayoutTablesIsNotUsedForArabic) {
  FontFolder fonts;
  const std::u32string letters = U"ab\u0627";
  const auto plain = fonts.add("plain.ttf", spec_for(letters));
  auto with_gsub = spec_for(letters);
  with_gsub.extra_tables = {"GSUB"};
  const auto shaped = fonts.add("shaped.ttf", with_gsub);
  const auto arabic = fonts.add("arabic.ttf", spec_for(U"\u0627"));
  const SystemFonts none;
  const std::vector<std::pair<std::filesystem::path, FontFacePtr>> faces = {
      {plain, load_font_face(plain, 0)},
      {shaped, load_font_face(shaped, 0)},
      {arabic, load_font_face(arabic, 0)}};
  using Runs = std::vector<std::pair<std::filesystem::path, std::string>>;

  TextContext context;
  context.custom_font_path = plain;
  context.translation_font_path = arabic;
  EXPECT_EQ(describe(font_runs(u8(U"ab\u0627"), context, none), faces),
            (Runs{{"plain.ttf", "ab"}, {"arabic.ttf", u8(U"\u0627")}}));
  context.custom_font_path = shaped;
  EXPECT_EQ(describe(font_runs(u8(U"ab\u0627"), context, none), faces),
            (Runs{{"shaped.ttf", u8(U"ab\u0627")}}));
}

// The only font is a fallback file whose name marks it as CJK and which maps both a and an
// ideograph. Text of a alone gets no run, so the file is not offered for class Other. When the
// ideograph comes first, the a ends up in the run it opened.
TEST(FontRuns, CjkNamedFallbackFilesOnlyForCjk) {
  FontFolder fonts;
  const auto cjk = fonts.add("NotoSansCJK-Regular.ttc", spec_for(U"a日"));
  TextContext context;
  context.fallback_font_files = {cjk};
  const SystemFonts none;
  EXPECT_TRUE(font_runs("a", context, none).empty());
  const auto runs = font_runs(u8(U"日a"), context, none);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, u8(U"日a"));
  EXPECT_EQ(runs[0].face, load_font_face(cjk, 0));
}

// The collection's face 0 holds tables_b, mapping U+20000, and face 1 holds tables_a, mapping x.
// Every other file maps one character, so each expectation shows whether one particular file and
// face was searched.
TEST(FontRuns, SystemFoldersAndTheirSearchOrder) {
  TempDir system_dir;
  // A collection whose second face maps the supplementary ideograph; the
  // default CJK table tries face 0 and the simplified-Chinese file only.
  const auto tables_a = fixture_font_tables(spec_for(U"x"));
  const auto tables_b = fixture_font_tables(spec_for(U"\U00020000"));
  write_file(system_dir / "NotoSansCJK-Regular.ttc", build_collection({tables_b, tables_a}));
  write_file(system_dir / "Roboto-Regular.ttf", build_fixture_font(spec_for(U"r")));
  write_file(system_dir / "NotoSansThai-Regular.ttf", build_fixture_font(spec_for(U"\u0E01")));
  write_file(system_dir / "extra-thai-fonts.ttf", build_fixture_font(spec_for(U"\u0E02")));
  SystemFonts system;
  system.dirs = {system_dir.path()};
  system.files = list_font_files_in(system.dirs);
  // A default context has no custom, translation or fallback fonts, so every face must come from
  // the system folder.
  const TextContext context;
  // Returns the text of the single run, or the run count in angle brackets when there is not
  // exactly one run; <0> means nothing was found.
  const auto only = [&](const std::u32string& text) {
    const auto runs = font_runs(u8(text), context, system);
    return runs.size() == 1 ? runs[0].text : std::string("<") + std::to_string(runs.size()) + ">";
  };
  EXPECT_EQ(only(U"\U00020000"), u8(U"\U00020000"));  // class Other, found in the CJK tables
  EXPECT_EQ(only(U"r"), "r");                         // Roboto, the final fonts
  EXPECT_EQ(only(U"\u0E01"), u8(U"\u0E01"));          // per-script file
  EXPECT_EQ(only(U"\u0E02"), u8(U"\u0E02"));          // file name carries the script keyword
  EXPECT_EQ(only(U"x"), "<0>");                       // face 1 of the collection is never tried
}

// Runs against installed Noto fonts through the two-argument font_runs, with the context's
// font_dirs naming the Noto folder.
TEST(FontRuns, LatinAndArabicAcrossNotoFonts) {
  if (!std::filesystem::exists(kNotoDir / "NotoSans-Regular.ttf") ||
      !std::filesystem::exists(kNotoDir / "NotoNaskhArabic-Regular.ttf")) {
    GTEST_SKIP() << "fonts-noto-core is not installed";
  }
  TextContext context;
  context.font_dirs = {kNotoDir};
  const auto runs = font_runs(u8(U"Hello, \u0645\u0631\u062D\u0628\u0627!"), context);
  ASSERT_EQ(runs.size(), 2u);
  // The comma and blank stay in the Latin run before the Arabic word.
  EXPECT_EQ(runs[0].text, "Hello, ");
  EXPECT_EQ(runs[0].face, load_font_face(kNotoDir / "NotoSans-Regular.ttf", 0));
  // The exclamation mark is ASCII punctuation the Arabic face maps.
  EXPECT_EQ(runs[1].text, u8(U"\u0645\u0631\u062D\u0628\u0627!"));
  EXPECT_EQ(runs[1].face, load_font_face(kNotoDir / "NotoNaskhArabic-Regular.ttf", 0));
}

}  // namespace
}  // namespace quorel
