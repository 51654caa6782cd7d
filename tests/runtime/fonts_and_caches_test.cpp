/*
 * Checks how the runtime loads fonts (`add_font_file`, `set_custom_font`,
 * `set_system_fallback_fonts`) and how `BoundedCache` enforces its entry and byte limits. The font
 * cases first reset the dialogue text renderer to none, then follow how each call builds, extends
 * or leaves that renderer and the translation text context. `write_font` writes a real font built
 * by the fixture builder, as opposed to the junk files used for the failure cases.
 */
#include <gtest/gtest.h>

#include "fixtures/text/font_builder.h"
#include "runtime/bounded_cache.h"
#include "runtime_test_support.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using testing::TestGame;

// Writes the standard fixture font under the game folder and returns its path.
fs::path write_font(const TestGame& g, std::string_view name) {
  return g.game.write(name, fixtures::build_fixture_font(fixtures::standard_fixture_spec()));
}

// With no renderer, the first font added builds one with that font as primary, and the second
// becomes its only fallback.
TEST(Fonts, TheFirstFontFileBecomesTheRendererLaterOnesFallbacks) {
  TestGame g;
  auto rt = g.open();
  rt->host->dialogue.text_renderer.edit().reset();  // as on a device where no font was found
  const fs::path a = write_font(g, "fonts/a.ttf");
  const fs::path b = write_font(g, "fonts/b.ttf");
  ASSERT_TRUE(rt->add_font_file(a.string()));
  ASSERT_TRUE(rt->host->dialogue.text_renderer.get());
  EXPECT_EQ(rt->host->dialogue.text_renderer.get()->primary_path(), a);
  ASSERT_TRUE(rt->add_font_file(b.string()));
  EXPECT_EQ(rt->host->dialogue.text_renderer.get()->primary_path(), a);
  EXPECT_EQ(rt->host->dialogue.text_renderer.get()->fallbacks().size(), 1u);
}

// A file that is not a font and a path with no file behind it both fail with a `Render` error. The
// error message starts with "render error: ", and no renderer is left behind.
TEST(Fonts, AFontThatCannotBeReadIsARenderErrorAndChangesNothing) {
  TestGame g;
  auto rt = g.open();
  rt->host->dialogue.text_renderer.edit().reset();
  const fs::path junk = g.game.write_text("junk.ttf", "not a font");
  for (const std::string& path : {junk.string(), (g.game.root() / "none.ttf").string()}) {
    auto r = rt->add_font_file(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), RuntimeError::Kind::Render);
    EXPECT_TRUE(r.error().message().starts_with("render error: ")) << r.error().message();
    EXPECT_FALSE(rt->host->dialogue.text_renderer.get());
  }
}

// With no renderer, a loadable custom font builds one from itself, and its path is stored in the
// translation text context. A failing path keeps the earlier custom font in both places. Passing
// `nullopt` removes the custom font but keeps the renderer.
TEST(Fonts, CustomFontIsRememberedOnlyWhenItLoads) {
  TestGame g;
  auto rt = g.open();
  rt->host->dialogue.text_renderer.edit().reset();
  const fs::path font = write_font(g, "custom.ttf");
  ASSERT_TRUE(rt->set_custom_font(font.string()));
  ASSERT_TRUE(rt->host->dialogue.text_renderer.get());  // built from the custom font itself
  EXPECT_TRUE(rt->host->dialogue.text_renderer.get()->has_custom_font());
  EXPECT_EQ(rt->host->translation.get().text_context.custom_font_path, font);

  auto bad = rt->set_custom_font((g.game.root() / "missing.ttf").string());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), RuntimeError::Kind::Render);
  EXPECT_EQ(rt->host->translation.get().text_context.custom_font_path, font);
  EXPECT_EQ(rt->host->dialogue.text_renderer.get()->custom_font_path(), font);

  ASSERT_TRUE(rt->set_custom_font(std::nullopt));
  EXPECT_FALSE(rt->host->dialogue.text_renderer.get()->has_custom_font());
  EXPECT_EQ(rt->host->translation.get().text_context.custom_font_path, std::nullopt);
}

// A bad custom font with no renderer returns an error and builds nothing; clearing still succeeds.
TEST(Fonts, WithoutARendererABadCustomFontLeavesNone) {
  TestGame g;
  auto rt = g.open();
  rt->host->dialogue.text_renderer.edit().reset();
  EXPECT_FALSE(rt->set_custom_font(g.game.write_text("x.ttf", "x").string()));
  EXPECT_FALSE(rt->host->dialogue.text_renderer.get());
  EXPECT_TRUE(rt->set_custom_font(std::nullopt));  // clearing with no renderer is fine
}

// Each call returns the number of paths it was given and replaces the stored list rather than
// adding to it.
TEST(Fonts, SystemFallbackFontsReplaceTheList) {
  TestGame g;
  auto rt = g.open();
  EXPECT_EQ(rt->set_system_fallback_fonts({"/a.ttf", "/b.ttf"}), 2u);
  EXPECT_EQ(rt->set_system_fallback_fonts({"/c.ttf"}), 1u);
  EXPECT_EQ(rt->host->translation.get().text_context.fallback_font_files,
            std::vector<fs::path>{"/c.ttf"});
}

// The cache holds at most 3 entries and 100 bytes. When an insert would pass either limit, the
// whole cache is emptied first and the new entry kept, as when "d" arrives and only "d" remains.
// An entry larger than the budget on its own is refused and leaves the cache as it was.
TEST(BoundedCache, EmptiedWholeAtTheEntryLimitOrTheByteBudget) {
  BoundedCache<int> cache(3, 100);
  EXPECT_TRUE(cache.insert("a", 1, 10));
  EXPECT_TRUE(cache.insert("b", 2, 10));
  EXPECT_TRUE(cache.insert("c", 3, 10));
  EXPECT_TRUE(cache.insert("d", 4, 10));  // a fourth entry: emptied first
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.find("a"), nullptr);
  ASSERT_NE(cache.find("d"), nullptr);
  EXPECT_EQ(*cache.find("d"), 4);

  EXPECT_TRUE(cache.insert("e", 5, 85));  // 95 bytes: fits
  EXPECT_EQ(cache.size(), 2u);
  // Entries e and d hold 85 + 10 = 95 bytes, and adding 6 makes 101, so e and d are dropped and f
  // alone remains at 6 bytes.
  EXPECT_TRUE(cache.insert("f", 6, 6));  // 101 bytes would pass the budget
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.bytes(), 6u);

  EXPECT_FALSE(cache.insert("huge", 7, 101));  // never kept, the rest stays
  EXPECT_EQ(cache.size(), 1u);

  // Replacing f counts only the new 50 bytes, not 6 + 50.
  EXPECT_TRUE(cache.insert("f", 8, 50));  // replacing counts the new size only
  EXPECT_EQ(cache.bytes(), 50u);
  EXPECT_EQ(*cache.find("f"), 8);
  cache.clear();
  EXPECT_TRUE(cache.empty());
  EXPECT_EQ(cache.bytes(), 0u);
}

// The 129th image insert empties the image cache, so its entry limit is 128. The sound cache
// refuses a single entry one byte over `kDecodedCacheByteBudget`.
TEST(BoundedCache, TheHostsCachesHaveTheirLimits) {
  TestGame g;
  auto host = g.host();
  for (int i = 0; i < 129; ++i) {
    host->scene.image_cache.insert("img" + std::to_string(i), CachedImage{Surface(1, 1), {}}, 4);
  }
  EXPECT_EQ(host->scene.image_cache.size(), 1u);  // the 129th emptied it
  EXPECT_FALSE(host->audio.sound_cache.insert("Music:big", CachedSound{}, kDecodedCacheByteBudget + 1));
}

}  // namespace
}  // namespace quorel
