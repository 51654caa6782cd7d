/*
 * Tests Arabic contextual shaping: the table of presentation forms for each letter, and
 * arabic_join, which picks isolated, final, initial or medial forms and lam-alef ligatures from
 * the neighbouring letters, joiners and marks. Further tests compare the table, the joining types,
 * the bracket mirroring and the right-to-left classification with the Unicode data files in
 * kUnicodeDir. Each of these tests is skipped when the files it reads cannot be opened.
 * joining_letters lists the letters the table knows, and unicode_forms reads the forms from
 * UnicodeData.txt.
 */
#include "render/text/arabic_joining.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "encoding/unicode.h"
#include "render/text/bidi.h"
#include "render/text/u8_text.h"

namespace quorel {
namespace {

using testing::u8;

const std::filesystem::path kUnicodeDir = "/usr/share/unicode";

// Every code point arabic_forms knows.
std::vector<char32_t> joining_letters() {
  // Only the Arabic block U+0600..U+06FF is scanned, so the Persian letters used below, such as
  // U+067E and U+06CC, are counted as well.
  std::vector<char32_t> out;
  for (char32_t c = 0x0600; c < 0x0700; ++c) {
    if (arabic_forms(c)) out.push_back(c);
  }
  return out;
}

TEST(ArabicForms, KnowsExactlyTheFortyThreeLetters) {
  EXPECT_EQ(joining_letters().size(), 43u);
  EXPECT_FALSE(arabic_forms(U'a').has_value());
  EXPECT_FALSE(arabic_forms(0x064B).has_value());  // fatha
  // Forms are listed in the order isolated, final, initial, medial. Alef joins only to the letter
  // before it, so it has no initial or medial form. Tatweel uses itself for all four.
  const auto beh = arabic_forms(0x0628);
  ASSERT_TRUE(beh.has_value());
  EXPECT_EQ(*beh, (ArabicForms{0xFE8F, 0xFE90, 0xFE91, 0xFE92}));
  const auto alef = arabic_forms(0x0627);
  ASSERT_TRUE(alef.has_value());
  EXPECT_EQ(*alef, (ArabicForms{0xFE8D, 0xFE8E, std::nullopt, std::nullopt}));
  EXPECT_EQ(*arabic_forms(0x0640), (ArabicForms{0x0640, 0x0640, 0x0640, 0x0640}));
}

TEST(ArabicJoin, ContextualForms) {
  struct Case {
    const char* name;
    std::u32string in;
    std::u32string out;
  };
  // Three behs give initial, medial, final. A right-joining alef takes a final form and cuts the
  // join, so the next beh is isolated. Lam before alef becomes one ligature: the isolated form
  // after a space, the final form after a joining beh. ZWJ stands in for a joining neighbour,
  // while ZWNJ blocks joining.
  const Case cases[] = {
      {"isolated letter", U"\u0628", U"\uFE8F"},
      {"beh beh beh", U"\u0628\u0628\u0628", U"\uFE91\uFE92\uFE90"},
      {"right-joining letter cuts the next", U"\u0628\u0627\u0628", U"\uFE91\uFE8E\uFE8F"},
      {"lam-alef after a space", U" \u0644\u0627", U" \uFEFB"},
      {"lam-alef after beh", U"\u0628\u0644\u0627", U"\uFE91\uFEFC"},
      {"lam-alef with madda, hamza above, hamza below", U"\u0644\u0622 \u0644\u0623 \u0644\u0625",
       U"\uFEF5 \uFEF7 \uFEF9"},
      {"fatha between lam and alef goes after the ligature", U"\u0644\u064E\u0627",
       U"\uFEFB\u064E"},
      {"ZWNJ after lam prevents the ligature", U"\u0644\u200C\u0627", U"\uFEDD\uFE8D"},
      {"lam then text ends inside marks", U"\u0644\u064E", U"\uFEDD\u064E"},
      {"ZWJ before an isolated letter gives the final form", U"\u200D\u0628", U"\uFE90"},
      {"ZWJ on both sides gives the medial form", U"\u200D\u0628\u200D", U"\uFE92"},
      {"ZWJ before a right-joining letter gives its final form", U"\u200D\u0627", U"\uFE8E"},
      {"ZWNJ keeps two dual-joining letters apart", U"\u0628\u200C\u0628", U"\uFE8F\uFE8F"},
      {"tatweel stays itself and joins its neighbours", U"\u0628\u0640\u0628",
       U"\uFE91\u0640\uFE90"},
      {"marks do not break a join", U"\u0628\u064E\u0628", U"\uFE91\u064E\uFE90"},
      {"Latin letters cut", U"\u0628a\u0628", U"\uFE8Fa\uFE8F"},
      // Hamza joins to neither side: beh before it is isolated or final, never initial.
      {"hamza after beh", U"\u0628\u0621", U"\uFE8F\uFE80"},
      {"hamza between beh", U"\u0628\u0628\u0621", U"\uFE91\uFE90\uFE80"},
      {"letter after hamza", U"\u0621\u0628", U"\uFE80\uFE8F"},
      {"Persian letters", U"\u067E\u06CC", U"\uFB58\uFBFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides are converted to UTF-8 because arabic_join works on UTF-8 text.
    EXPECT_EQ(arabic_join(u8(c.in)), u8(c.out));
  }
}

// The forms that UnicodeData.txt gives each letter through its <isolated>,
// <final>, <initial> and <medial> decompositions.
std::map<char32_t, std::map<std::string, char32_t>> unicode_forms() {
  std::map<char32_t, std::map<std::string, char32_t>> forms;
  std::ifstream in(kUnicodeDir / "UnicodeData.txt");
  std::string line;
  // Field 0 is the code point and field 5 the decomposition, such as "<final> 0628". The base code
  // point starts two characters after '>', past the "> ".
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string f;
    while (std::getline(ss, f, ';')) fields.push_back(f);
    if (fields.size() < 6 || fields[5].empty() || fields[5][0] != '<') continue;
    const std::size_t close = fields[5].find('>');
    const std::string tag = fields[5].substr(1, close - 1);
    if (tag != "isolated" && tag != "final" && tag != "initial" && tag != "medial") continue;
    const std::string rest = fields[5].substr(close + 2);
    // A decomposition with more than one code point, such as the lam-alef ligatures, is not a form
    // of a single letter.
    if (rest.find(' ') != std::string::npos) continue;  // ligatures
    const auto base = static_cast<char32_t>(std::stoul(rest, nullptr, 16));
    // The map is keyed by the base letter, so each tag gives the presentation code point from that
    // line.
    forms[base][tag] = static_cast<char32_t>(std::stoul(fields[0], nullptr, 16));
  }
  return forms;
}

TEST(ArabicUnicodeData, FormsMatchUnicodeData) {
  // Skipping, instead of failing, lets the test run on machines without the Unicode data files.
  if (!std::filesystem::exists(kUnicodeDir / "UnicodeData.txt")) {
    GTEST_SKIP() << "unicode-data is not installed";
  }
  const auto forms = unicode_forms();
  for (char32_t letter : joining_letters()) {
    if (letter == 0x0640) continue;  // tatweel has no presentation forms
    // Alef maksura is written word-finally in Arabic; we join it only to the
    // letter before it, while Unicode lists the rare Uighur initial and medial forms.
    if (letter == 0x0649) continue;
    SCOPED_TRACE(static_cast<unsigned>(letter));
    const auto ours = *arabic_forms(letter);
    const auto it = forms.find(letter);
    // Every letter except tatweel and alef maksura must have presentation forms in the file.
    ASSERT_NE(it, forms.end());
    const auto& theirs = it->second;
    EXPECT_EQ(ours.isolated, theirs.at("isolated"));
    // Hamza has no final form in Unicode; ours is its isolated form.
    if (letter != 0x0621) {
      EXPECT_EQ(ours.final_form, theirs.at("final"));
    }
    // An initial form must exist in both tables or in neither. Medial is compared only when ours
    // has one.
    EXPECT_EQ(ours.initial.has_value(), theirs.count("initial") == 1);
    if (ours.initial) {
      EXPECT_EQ(*ours.initial, theirs.at("initial"));
    }
    if (ours.medial) {
      EXPECT_EQ(*ours.medial, theirs.at("medial"));
    }
  }
  // The lam-alef ligatures.
  for (const auto& [alef, isolated] : {std::pair<char32_t, char32_t>{0x0622, 0xFEF5},
                                       {0x0623, 0xFEF7},
                                       {0x0625, 0xFEF9},
                                       {0x0627, 0xFEFB}}) {
    // Lam followed by each alef variant, alone, must give that variant's isolated ligature.
    EXPECT_EQ(arabic_join(u8(std::u32string{0x0644, alef})), u8(std::u32string(1, isolated)));
  }
}

TEST(ArabicUnicodeData, JoiningTypesMatchArabicShaping) {
  std::ifstream in(kUnicodeDir / "ArabicShaping.txt");
  if (!in) GTEST_SKIP() << "unicode-data is not installed";
  std::map<char32_t, std::string> types;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string f;
    while (std::getline(ss, f, ';')) fields.push_back(std::string(trim_white_space(f)));
    if (fields.size() < 3) continue;
    types[static_cast<char32_t>(std::stoul(fields[0], nullptr, 16))] = fields[2];
  }
  for (char32_t letter : joining_letters()) {
    SCOPED_TRACE(static_cast<unsigned>(letter));
    // at() throws if a known letter has no joining type in the file.
    const std::string type = types.at(letter);
    if (letter == 0x0621) {
      // Non-joining: it cuts the join on both sides.
      EXPECT_EQ(type, "U");
      // Hamza is non-joining, so both behs around it stay isolated.
      EXPECT_EQ(arabic_join(u8(U"\u0628\u0621\u0628")), u8(U"\uFE8F\uFE80\uFE8F"));
    } else if (letter == 0x0640) {
      EXPECT_EQ(type, "C");
    } else if (letter == 0x0649) {
      EXPECT_EQ(type, "D");  // joined only backwards here, see above
      EXPECT_FALSE(arabic_forms(letter)->dual_joining());
    } else {
      // Dual-joining letters must be type D and the others type R.
      EXPECT_EQ(type, arabic_forms(letter)->dual_joining() ? "D" : "R");
    }
  }
}

TEST(BidiUnicodeData, MirroredPairsAndRtlClassesAgree) {
  std::ifstream mirrors(kUnicodeDir / "BidiMirroring.txt");
  std::ifstream data(kUnicodeDir / "UnicodeData.txt");
  if (!mirrors || !data) GTEST_SKIP() << "unicode-data is not installed";
  std::map<char32_t, char32_t> mirror;
  std::string line;
  // Each line is "code; mirror" and both values are parsed as hex. stoul stops at the first
  // character that is not a hex digit, so any trailing text after the mirror is ignored.
  while (std::getline(mirrors, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto semi = line.find(';');
    mirror[static_cast<char32_t>(std::stoul(line.substr(0, semi), nullptr, 16))] =
        static_cast<char32_t>(std::stoul(line.substr(semi + 1), nullptr, 16));
  }
  // Both members of each bracket pair, ASCII, guillemets, CJK and fullwidth, must mirror as the
  // file says.
  for (char32_t c : std::u32string(U"()<>[]{}\u00AB\u00BB\u2039\u203A\u3008\u3009\u300A\u300B"
                                   U"\u300C\u300D\u300E\u300F\u3014\u3015\uFF08\uFF09\uFF3B\uFF3D"
                                   U"\uFF5B\uFF5D")) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    ASSERT_EQ(mirror.count(c), 1u);
    EXPECT_EQ(bidi_mirror(c), mirror.at(c));
  }
  // Every right-to-left letter of the ranges we classify is right-to-left for us.
  while (std::getline(data, line)) {
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string f;
    while (std::getline(ss, f, ';')) fields.push_back(f);
    if (fields.size() < 5) continue;
    const auto c = static_cast<char32_t>(std::stoul(fields[0], nullptr, 16));
    // Only the Hebrew and Arabic blocks and their presentation-form ranges are checked. Letters of
    // class R or AL outside these ranges are not required to be right-to-left.
    const bool in_ranges = (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
                           (c >= 0xFE70 && c <= 0xFEFE);
    if (!in_ranges || (fields[4] != "R" && fields[4] != "AL")) continue;
    if (is_invisible_format(c)) continue;  // U+061C is AL but invisible
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_TRUE(is_rtl(c));
  }
}

}  // namespace
}  // namespace quorel
