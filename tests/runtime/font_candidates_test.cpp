/*
 * Checks `font_candidates`, which turns the configured font folders, loaded fonts, the system font
 * lists and the fallback list into an ordered list of paths. It also checks `fallback_script_tag`
 * and `scan_font_dir`. `FontFolders` writes placeholder files into a temporary folder and names
 * the system font paths whether or not they exist. Each case therefore decides which system fonts
 * exist by the files it writes, and paths with no file behind them never appear in the results.
 */
#include "runtime/font_candidates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/arc/game_dir.h"

namespace quorel {
namespace {

using Paths = std::vector<std::string>;

// A folder of font files, with a system font folder inside it that stands in
// for the phone's.
class FontFolders {
 public:
  // Writes the text "font", not real font data; candidates are still chosen from these files, so
  // the choice rests on names and existence only.
  std::string file(std::string_view rel) { return dir_.write_text(rel, "font").string(); }
  std::string path(std::string_view rel) const { return dir_.path(rel).string(); }
  // Two CJK paths, three Latin paths and the last resort, all under "system/"; none of them exists
  // until a case writes it.
  SystemFontFiles system() const {
    SystemFontFiles s;
    s.cjk = {path("system/NotoSansCJK-Regular.ttc"), path("system/NotoSerifCJK-Regular.ttc")};
    s.latin = {path("system/Roboto-Regular.ttf"), path("system/RobotoStatic-Regular.ttf"),
               path("system/Roboto-VF.ttf")};
    s.last_resort = path("system/DroidSansFallback.ttf");
    return s;
  }

 private:
  fixtures::TempGameDir dir_;
};

// Order of the result: the translation font, then the fonts folder's files, then the SC font from
// the "translation" folder beside the fonts folder, then the translation-fonts folder's files
// sorted by name, then the existing system Latin font. The readme is left out, an upper-case
// ".TTF" is accepted, and the last resort is dropped even though its file exists.
TEST(FontCandidates, OrderOfTheSteps) {
  FontFolders f;
  const std::string translation = f.file("tr/Translation.ttf");
  const std::string konatu = f.file("fonts/Konatu.ttf");
  const std::string ume = f.file("fonts/ume-pmo3.ttf");
  const std::string sc = f.file("translation/NotoSansCJKsc-Regular.otf");
  const std::string tr_b = f.file("trdir/b.otf");
  const std::string tr_a = f.file("trdir/a.TTF");
  f.file("trdir/readme.txt");
  const std::string roboto = f.file("system/Roboto-Regular.ttf");
  const std::string droid = f.file("system/DroidSansFallback.ttf");
  FontCandidateInput in;
  in.fonts_dir = f.path("fonts");
  in.translation_fonts_dir = f.path("trdir");
  in.translation_font = translation;
  in.system = f.system();
  // The SC font found beside the fonts folder counts: no last resort.
  EXPECT_EQ(font_candidates(in), (Paths{translation, konatu, ume, sc, tr_a, tr_b, roboto}));
  (void)droid;
}

// With no CJK or SC font present, the last resort comes first and then the fallback-list font.
TEST(FontCandidates, LastResortOnlyWithoutCjkOrSc) {
  FontFolders f;
  const std::string droid = f.file("system/DroidSansFallback.ttf");
  const std::string korean = f.file("sys2/NotoSansKorean-Regular.otf");
  FontCandidateInput in;
  in.system = f.system();
  in.system_fallback_fonts = {korean};
  EXPECT_EQ(font_candidates(in), (Paths{droid, korean}));

  const std::string cjk = f.file("system/NotoSansCJK-Regular.ttc");
  // With a CJK font the last resort and the Korean fallback are left out.
  EXPECT_EQ(font_candidates(in), (Paths{cjk}));
}

// A loaded font whose lower-case name marks it as CJK counts, so the existing system CJK font and
// the last resort are left out, and the loaded font is not listed again. The translation folder's
// "KONATU.TTF" is skipped because its name matches the fonts folder's "Konatu.ttf" ignoring case.
TEST(FontCandidates, LoadedCjkFontCountsAndSameNamesAreSkipped) {
  FontFolders f;
  const std::string loaded = f.file("mine/notosanscjkjp-regular.otf");
  f.file("system/NotoSansCJK-Regular.ttc");
  const std::string konatu = f.file("fonts/Konatu.ttf");
  f.file("trdir/KONATU.TTF");  // the same file-name key as the fonts folder's copy
  FontCandidateInput in;
  in.fonts_dir = f.path("fonts");
  in.translation_fonts_dir = f.path("trdir");
  in.loaded = {loaded};
  in.system = f.system();
  EXPECT_EQ(font_candidates(in), (Paths{konatu}));
}

// From the fallback list, the Hebrew path is skipped because no file exists there. Only the first
// Arabic font is kept, and "Plain.ttf" has no script tag and is skipped. The Roboto found in the
// list comes first and takes the place of the existing "system/Roboto-Regular.ttf". The script
// fallbacks then follow in list order. No last resort is added because none was written.
TEST(FontCandidates, OneFallbackPerScriptAndRobotoFromTheSystemList) {
  FontFolders f;
  const std::string arabic1 = f.file("s/NotoNaskhArabic-Regular.ttf");
  const std::string arabic2 = f.file("s/NotoKufiArabic-Regular.ttf");
  const std::string thai = f.file("s/NotoSansThai-Regular.ttf");
  const std::string plain = f.file("s/Plain.ttf");
  const std::string roboto = f.file("s/Roboto-VF.ttf");
  const std::string noto = f.file("s/NotoSans-Regular.ttf");
  f.file("system/Roboto-Regular.ttf");
  const std::string missing_hebrew = f.path("s/NotoSansHebrew-Regular.ttf");
  FontCandidateInput in;
  in.system = f.system();
  in.system_fallback_fonts = {missing_hebrew, arabic1, arabic2, plain, thai, roboto, noto};
  const std::string droid_missing = f.path("system/DroidSansFallback.ttf");
  (void)droid_missing;
  EXPECT_EQ(font_candidates(in), (Paths{roboto, arabic1, thai, noto}));
}

// Tags are matched ignoring case. A name without its ".ttf" ending gets no tag. "KoreanSymbols" is
// tagged "symbols", not as Korean. Plain "Roboto.ttf" gets no tag.
TEST(FontCandidates, ScriptTags) {
  const struct {
    const char* name;
    const char* tag;
  } cases[] = {
      {"NotoSans-Regular.ttf", "latin_noto"}, {"notosans-vf.ttf", "latin_noto"},
      {"NotoSans-Regula", ""},                {"NotoSansArabic.ttf", "arabic"},
      {"NotoSansKoreanSymbols.ttf", "symbols"}, {"NotoSansGeorgian.otf", "georgian"},
      {"Roboto.ttf", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fallback_script_tag(c.name), c.tag) << c.name;
}

// Only regular files ending in ".ttf" or ".otf", in any case, are returned. The bare ".ttf" name,
// the text file, and the folder named "sub.ttf" with its contents are left out. The names are
// sorted here, so the check does not depend on the order in which the folder is scanned.
TEST(FontCandidates, ScanTakesRegularFontFilesOnly) {
  FontFolders f;
  f.file("d/a.ttf");
  f.file("d/B.OtF");
  f.file("d/.ttf");
  f.file("d/notes.txt");
  f.file("d/sub.ttf/inner.ttf");  // a folder named like a font
  std::vector<std::string> names;
  for (const auto& p : scan_font_dir(f.path("d"))) names.push_back(p.filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Paths{"B.OtF", "a.ttf"}));
}

}  // namespace
}  // namespace quorel
