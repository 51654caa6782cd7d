/*
 * Checks three file-name helpers against tables of cases, printing the input name with each
 * failure. split_extension splits a name at its last dot, and listed_name_extension gives the
 * extension of a listed name or nothing. file_name_candidates builds the ordered list of names to
 * try from a set of extensions and an OwnExtension rule.
 */
#include "common/file_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorel {
namespace {

// The split happens at the last dot anywhere in the text, even one before a slash. The dot stays
// with the extension, and a name with no dot is all stem.
TEST(FileNames, SplitAtTheLastDot) {
  struct Case {
    std::string_view name, stem, dot_extension;
  };
  const Case cases[] = {
      {"bg01.png", "bg01", ".png"},
      {"a.b.AKB", "a.b", ".AKB"},
      {"plain", "plain", ""},
      {".png", "", ".png"},
      {"end.", "end", "."},
      {"", "", ""},
      {"dir.x/name", "dir", ".x/name"},
  };
  for (const Case& c : cases) {
    // For example "a.b.AKB" splits at its second dot, giving the stem "a.b" and ".AKB".
    const FileNameParts parts = split_extension(c.name);
    EXPECT_EQ(parts.stem, c.stem) << c.name;
    EXPECT_EQ(parts.dot_extension, c.dot_extension) << c.name;
  }
}

// The extension comes back without its dot. A trailing dot gives an empty extension, which is
// distinct from none. A name that starts with a dot, such as ".mes", ".", or "..", has no
// extension.
TEST(FileNames, ListedNamesHaveNoExtensionWhenHidden) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> extension;
  };
  const Case cases[] = {
      {"start.MES", "MES"},
      {"a.b.ini", "ini"},
      {"readme", std::nullopt},
      {".mes", std::nullopt},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"x.", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(listed_name_extension(c.name), c.extension) << c.name;
}

TEST(FileNames, CandidatesAddOrSwapExtensions) {
  // These are the extensions tried, in this order, with their dots.
  static constexpr std::string_view kTwo[] = {".akb", ".png"};
  struct Case {
    std::string_view name;
    OwnExtension own;
    std::vector<std::string> candidates;
  };
  // ThenAdded keeps the whole name and appends each extension to it. ThenSwapped and AfterSwapped
  // replace the name's own extension instead, and they differ only in whether the name comes first
  // or last. For "bg.PNG" the swapped "bg.png" is dropped, so the match ignores letter case.
  const Case cases[] = {
      // Without an extension every rule adds each one, then tries the bare name.
      {"bg", OwnExtension::Alone, {"bg.akb", "bg.png", "bg"}},
      {"bg", OwnExtension::ThenAdded, {"bg.akb", "bg.png", "bg"}},
      {"bg", OwnExtension::ThenSwapped, {"bg.akb", "bg.png", "bg"}},
      {"bg", OwnExtension::AfterSwapped, {"bg.akb", "bg.png", "bg"}},
      {"bg.bmp", OwnExtension::Alone, {"bg.bmp"}},
      {"bg.bmp", OwnExtension::ThenAdded, {"bg.bmp", "bg.bmp.akb", "bg.bmp.png"}},
      {"bg.bmp", OwnExtension::ThenSwapped, {"bg.bmp", "bg.akb", "bg.png"}},
      {"bg.bmp", OwnExtension::AfterSwapped, {"bg.akb", "bg.png", "bg.bmp"}},
      // A swapped form equal to the name is left out after it, kept before it.
      {"bg.PNG", OwnExtension::ThenSwapped, {"bg.PNG", "bg.akb"}},
      {"bg.png", OwnExtension::AfterSwapped, {"bg.akb", "bg.png", "bg.png"}},
      {".png", OwnExtension::ThenSwapped, {".png", ".akb"}},
      {"a.b/c", OwnExtension::Alone, {"a.b/c"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_name_candidates(c.name, kTwo, c.own), c.candidates)
        << c.name << " " << static_cast<int>(c.own);
  }
}

}  // namespace
}  // namespace quorel
