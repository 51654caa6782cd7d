/*
 * Checks how font file names are lowercased, which directory entries count as font files, how the
 * force policy text is parsed, and how canonical paths fall back to the given path, each test on
 * its own inputs.
 */
#include "render/text/font_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/text/font_builder.h"

namespace quorel {
namespace {

TEST(FontFiles, LowercaseFileName) {
  // A trailing slash or dot still yields the last named component; a path ending in "..", an empty
  // one, or one holding a stray 0xFF byte yields an empty name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/x/Foo.TTF", "foo.ttf"},
      {"/y/foo.ttf", "foo.ttf"},
      {"NotoSansCJK-Regular.ttc", "notosanscjk-regular.ttc"},
      {"/fonts/Arial Unicode.ttf", "arial unicode.ttf"},
      {"/a/b/", "b"},
      {"/a/b/.", "b"},
      {"/a/..", ""},
      {"/", ""},
      {"", ""},
      {".", ""},
      {"/a/\xC3\x89T\xC3\x89.TTF", "\xC3\x89t\xC3\x89.ttf"},  // only ASCII is lowered
      {"/a/bad\xFF.ttf", ""},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(lowercase_file_name(path), expected) << path;
  }
}

TEST(FontFiles, DirectoryScanKeepsFontExtensionsOnly) {
  fixtures::TempDir dir;
  // Only ttf, otf and ttc in any letter case are kept; woff, otc, a bare ".ttf", no extension and
  // a trailing ".bak" are dropped.
  for (const char* name : {"b.TTF", "a.otf", "c.woff", "d.ttc", ".ttf", "e.otc", "f.Ttc", "g",
                           "h.ttf.bak", "i..ttf"}) {
    fixtures::write_file(dir / name, {0});
  }
  std::filesystem::create_directory(dir / "sub.ttf");  // the file type plays no part
  // font_files_in_dir advances this iterator itself until it gives nothing.
  std::filesystem::directory_iterator it(dir.path());
  std::vector<std::string> found;
  while (auto p = font_files_in_dir(it)) found.push_back(p->filename().string());
  // Sorted because directory order is not fixed.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found,
            (std::vector<std::string>{"a.otf", "b.TTF", "d.ttc", "f.Ttc", "i..ttf", "sub.ttf"}));
}

TEST(FontFiles, ForcePolicy) {
  // Surrounding blanks, U+3000 included, are trimmed, and an underscore inside is allowed, but a
  // hyphen or space inside is not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"force", true},
      {"FORCE", true},
      {"forceall", true},
      {"  Force_All\t\n", true},
      {"\xE3\x80\x80"
       "force\xE3\x80\x80",
       true},  // U+3000 blanks
      {"force-all", false},
      {"", false},
      {"auto", false},
      {"force all", false},
      {"forced", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_force_policy(text), expected) << text;
}

TEST(FontFiles, CanonicalPathFallsBackToTheGivenPath) {
  fixtures::TempDir dir;
  fixtures::write_file(dir / "a.ttf", {0});
  EXPECT_EQ(canonical_or_self(dir / "." / "a.ttf"), std::filesystem::canonical(dir / "a.ttf"));
  // A path that cannot be canonicalised comes back exactly as given.
  EXPECT_EQ(canonical_or_self("/nonexistent/../x.ttf"), "/nonexistent/../x.ttf");
}

}  // namespace
}  // namespace quorel
