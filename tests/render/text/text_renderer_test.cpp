/*
 * Tests for TextRenderer's font management and glyph cache. A renderer has one primary font, an
 * optional custom font tried first, and a list of fallbacks. Fallbacks are registered after a
 * header check and parsed lazily, moving through the states NotLoaded, Loaded and Failed, and
 * their coverage map can be read without parsing. font_for_codepoint picks the font for a
 * character, while glyph rasterises into a byte-budgeted cache keyed by code point and size in
 * tenths of a pixel. Adding a fallback, replacing the primary or removing the custom font clears
 * that cache.
 */
#include "render/text/text_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "fixtures/text/font_builder.h"
#include "platform/font_places.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using fixtures::build_fixture_font;
using fixtures::Bytes;
using fixtures::spec_for;
using fixtures::TempDir;
using State = FallbackFont::State;

// Writes a fixture font mapping `code_points` as dir/name.
fs::path font_file(const TempDir& dir, const std::string& name, std::u32string_view code_points) {
  const fs::path p = dir / name;
  fixtures::write_file(p, build_fixture_font(spec_for(code_points)));
  return p;
}

TextRenderer renderer_from(const fs::path& primary) {
  auto r = TextRenderer::from_file(primary);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return std::move(r).value();
}

// An empty built-in list, so only the candidates are searched.
const std::vector<fs::path> kNoBuiltins;

TEST(TextRenderer, FromCandidatesTakesDirectoryFontsInPathOrder) {
  TempDir dir;
  // The files are written out of name order, and the upper-case extension and the .woff file show
  // which extensions are taken.
  font_file(dir, "b.TTF", U"B");
  font_file(dir, "a.otf", U"A");
  font_file(dir, "c.woff", U"C");
  const std::vector<fs::path> candidates = {dir.path()};
  auto r = TextRenderer::from_candidates(candidates, kNoBuiltins);
  ASSERT_TRUE(r.ok());
  // Within a directory, path order decides: a.otf sorts first and becomes the primary.
  EXPECT_EQ(r->primary_path(), dir / "a.otf");
  ASSERT_EQ(r->fallbacks().size(), 1u);
  // At this point fallbacks are only registered, not parsed.
  EXPECT_EQ(r->fallbacks()[0].state, State::NotLoaded);
  // c.woff is not taken, and font_paths lists the primary first, then each fallback.
  EXPECT_EQ(r->font_paths(), (std::vector<fs::path>{dir / "a.otf", dir / "b.TTF"}));
}

TEST(TextRenderer, FromCandidatesAlwaysTriesTheBuiltinPaths) {
  TempDir dir, system;
  // Forty bytes that are not a font make this candidate skipped rather than an error.
  fixtures::write_file(dir / "broken.ttf", Bytes(40, 1));  // unreadable: skipped
  const fs::path game = font_file(dir, "game.ttf", U"A");
  const fs::path sys1 = font_file(system, "Sys1.ttf", U"B");
  const fs::path dup = font_file(system, "GAME.TTF", U"C");  // same name as the primary
  const std::vector<fs::path> candidates = {dir / "broken.ttf", dir / "missing.ttf", game};
  const std::vector<fs::path> builtins = {system / "absent.ttf", sys1, dup};
  auto r = TextRenderer::from_candidates(candidates, builtins);
  ASSERT_TRUE(r.ok());
  // absent.ttf is skipped, and GAME.TTF is dropped because its lower-cased file name matches the
  // primary's.
  EXPECT_EQ(r->font_paths(), (std::vector<fs::path>{game, sys1}));

  // With no candidate the first builtin that reads becomes the primary.
  auto only_builtins = TextRenderer::from_candidates({}, builtins);
  ASSERT_TRUE(only_builtins.ok());
  EXPECT_EQ(only_builtins->primary_path(), sys1);
}

TEST(TextRenderer, FromCandidatesFailsWhenNoFontReads) {
  TempDir dir;
  // An empty directory and a missing file yield no font, and the built-in path is missing too.
  const std::vector<fs::path> candidates = {dir.path(), dir / "none.ttf"};
  const std::vector<fs::path> builtins = {dir / "x.ttf"};
  auto r = TextRenderer::from_candidates(candidates, builtins);
  ASSERT_FALSE(r.ok());
  // Every read failure folds into one font_load error with this message.
  EXPECT_EQ(r.error(), RenderError::font_load("no system Japanese/Unicode TTF/OTF font found"));
  EXPECT_EQ(r.error().message(), "font load error: no system Japanese/Unicode TTF/OTF font found");
}

TEST(TextRenderer, AddFallbackDeduplicatesByPathAndFileName) {
  TempDir dir;
  fs::create_directories(dir / "x");
  fs::create_directories(dir / "y");
  const fs::path primary = font_file(dir, "primary.ttf", U"A");
  const fs::path y_foo = font_file(dir, "y/foo.TTF", U"B");
  const fs::path x_foo = font_file(dir, "x/Foo.ttf", U"C");
  TextRenderer r = renderer_from(primary);
  ASSERT_TRUE(r.add_fallback_font(y_foo).ok());
  ASSERT_TRUE(r.add_fallback_font(x_foo).ok());                     // same lower-cased name: no-op
  ASSERT_TRUE(r.add_fallback_font(dir / "x/../primary.ttf").ok());  // the primary itself
  ASSERT_TRUE(r.add_fallback_font(y_foo).ok());
  // y_foo added a second time is dropped because its path is already present.
  EXPECT_EQ(r.font_paths(), (std::vector<fs::path>{primary, y_foo}));
}

TEST(TextRenderer, AddFallbackChecksTheHeader) {
  TempDir dir;
  TextRenderer r = renderer_from(font_file(dir, "p.ttf", U"A"));
  // Ten zero bytes are too short for a header.
  fixtures::write_file(dir / "short.ttf", Bytes(10, 0));
  Bytes woff = build_fixture_font(spec_for(U"B"));
  // This is a built fixture font whose first four bytes are replaced by a tag the header check
  // refuses.
  std::copy_n("wOFF", 4, woff.begin());
  fixtures::write_file(dir / "w.ttf", woff);
  Bytes typ1 = Bytes(64, 0);
  std::copy_n("typ1", 4, typ1.begin());
  fixtures::write_file(dir / "t.ttf", typ1);

  EXPECT_EQ(r.add_fallback_font(dir / "short.ttf").error(),
            RenderError::font_load("truncated font header: failed to fill whole buffer"));
  EXPECT_EQ(r.add_fallback_font(dir / "w.ttf").error(),
            RenderError::font_load("Face data must start with 0x00010000, 0x74727565, "
                                   "0x4F54544F or 0x74746366."));
  // A missing file is an Io error, not a font-load error, and none of the three failures adds a
  // fallback.
  auto missing = r.add_fallback_font(dir / "missing.ttf");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, RenderError::Kind::Io);
  EXPECT_TRUE(r.fallbacks().empty());

  // "typ1" passes the header test; the parser refuses it once it is needed.
  ASSERT_TRUE(r.add_fallback_font(dir / "t.ttf").ok());
  ASSERT_EQ(r.fallbacks().size(), 1u);
  EXPECT_EQ(r.fallbacks()[0].state, State::NotLoaded);
  // No font maps Z, so the lookup parses t.ttf, the parse fails, and the answer falls back to the
  // primary.
  EXPECT_EQ(&r.font_for_codepoint(U'Z'), &r.primary_font());
  EXPECT_EQ(r.fallbacks()[0].state, State::Failed);
  // A fallback that fails to parse loses its path, so it drops out of font_paths.
  EXPECT_FALSE(r.fallbacks()[0].path.has_value());
}

TEST(TextRenderer, NonCjkCharactersTryNonCjkNamedFallbacksFirst) {
  TempDir dir;
  TextRenderer r = renderer_from(font_file(dir, "p.ttf", U"A"));
  // Both fallbacks map Z and 日; only their file names differ in whether they read as CJK.
  ASSERT_TRUE(r.add_fallback_font(font_file(dir, "NotoSansCJK-Regular.ttc", U"Z日")).ok());
  ASSERT_TRUE(r.add_fallback_font(font_file(dir, "Roboto-Regular.ttf", U"Z日")).ok());
  const auto& fb = r.fallbacks();

  // Z is not CJK, so the non-CJK-named second fallback is tried first and loaded, while the first
  // is neither parsed nor has its coverage read.
  const ParsedFont& latin = r.font_for_codepoint(U'Z');
  EXPECT_EQ(fb[1].state, State::Loaded);
  EXPECT_EQ(&latin, fb[1].font.get());
  EXPECT_EQ(fb[0].state, State::NotLoaded);
  EXPECT_EQ(fb[0].coverage_state, FallbackFont::CoverageState::NotRead);

  // A kanji: one pass in list order. Roboto is loaded and maps it, so rule 3
  // (the first loaded fallback that maps it) answers before lazy loading.
  EXPECT_EQ(&r.font_for_codepoint(U'日'), fb[1].font.get());
  // A fresh renderer goes to the CJK font first.
  TextRenderer fresh = renderer_from(dir / "p.ttf");
  ASSERT_TRUE(fresh.add_fallback_font(dir / "NotoSansCJK-Regular.ttc").ok());
  ASSERT_TRUE(fresh.add_fallback_font(dir / "Roboto-Regular.ttf").ok());
  const ParsedFont* kanji = &fresh.font_for_codepoint(U'日');
  EXPECT_EQ(kanji, fresh.fallbacks()[0].font.get());
  // The second fallback is never parsed, because the first already maps 日.
  EXPECT_EQ(fresh.fallbacks()[1].state, State::NotLoaded);
}

TEST(TextRenderer, CoverageDecidesWhichFallbacksAreParsed) {
  TempDir dir;
  TextRenderer r = renderer_from(font_file(dir, "p.ttf", U"A"));
  // Coverage without the character: never parsed.
  ASSERT_TRUE(r.add_fallback_font(font_file(dir, "greek.ttf", U"αβ")).ok());
  // Empty coverage (a map with only the final segment): never parsed.
  auto empty = spec_for(U"");
  empty.cmap_format12 = false;
  fixtures::write_file(dir / "empty.ttf", build_fixture_font(empty));
  ASSERT_TRUE(r.add_fallback_font(dir / "empty.ttf").ok());
  // No cmap at all: coverage unreadable, so it is parsed and tried.
  auto unmapped = spec_for(U"Q");
  unmapped.cmap_format4 = unmapped.cmap_format12 = false;
  fixtures::write_file(dir / "nomap.ttf", build_fixture_font(unmapped));
  ASSERT_TRUE(r.add_fallback_font(dir / "nomap.ttf").ok());
  ASSERT_TRUE(r.add_fallback_font(font_file(dir, "late.ttf", U"Q")).ok());

  // Q is reached only at fallback 3: the lookup passes the Greek font and the empty one by their
  // coverage, and passes the unmapped one after trying it.
  const ParsedFont* q = &r.font_for_codepoint(U'Q');
  EXPECT_EQ(q, r.fallbacks()[3].font.get());
  const auto& fb = r.fallbacks();
  EXPECT_EQ(fb[0].state, State::NotLoaded);
  EXPECT_EQ(fb[0].coverage_state, FallbackFont::CoverageState::Ranges);
  // Coverage is kept as code point ranges read from the map, here the single range α to β.
  EXPECT_EQ(fb[0].coverage, (Coverage{{U'α', U'β'}}));
  EXPECT_EQ(fb[1].state, State::NotLoaded);
  EXPECT_TRUE(fb[1].coverage.empty());
  EXPECT_EQ(fb[2].state, State::Loaded);  // tried, maps nothing, stays loaded
  EXPECT_EQ(fb[3].state, State::Loaded);
}

TEST(TextRenderer, CustomFontComesFirstAndCanBeRemoved) {
  TempDir dir;
  TextRenderer r = renderer_from(font_file(dir, "p.ttf", U"AB"));
  const fs::path custom = font_file(dir, "custom.ttf", U"B");
  ASSERT_TRUE(r.set_custom_font(custom).ok());
  EXPECT_TRUE(r.has_custom_font());
  // The stored path is canonical, so other spellings of the same file compare equal.
  EXPECT_EQ(r.custom_font_path(), fs::canonical(custom));
  // The custom font maps only B, so A still comes from the primary.
  EXPECT_NE(&r.font_for_codepoint(U'B'), &r.primary_font());
  EXPECT_EQ(&r.font_for_codepoint(U'A'), &r.primary_font());

  // The same file again changes nothing (the glyph cache stays).
  (void)r.glyph(U'A', 100);
  // dir/./custom.ttf canonicalises to the same file, so this is a no-op that keeps the one cached
  // glyph.
  ASSERT_TRUE(r.set_custom_font(dir / "." / "custom.ttf").ok());
  EXPECT_EQ(r.glyph_cache_size(), 1u);
  // A failing replacement keeps the old custom font.
  auto bad = r.set_custom_font(dir / "missing.ttf");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, RenderError::Kind::Io);
  EXPECT_TRUE(r.has_custom_font());
  // Sixty-four bytes of 9 pass no parser: the call fails with FontLoad and the old custom font
  // stays.
  fixtures::write_file(dir / "junk.ttf", Bytes(64, 9));
  EXPECT_EQ(r.set_custom_font(dir / "junk.ttf").error().kind, RenderError::Kind::FontLoad);
  EXPECT_NE(&r.font_for_codepoint(U'B'), &r.primary_font());

  ASSERT_TRUE(r.set_custom_font(std::nullopt).ok());
  EXPECT_FALSE(r.has_custom_font());
  // Removing the custom font clears the cache, and B goes back to the primary.
  EXPECT_EQ(r.glyph_cache_size(), 0u);
  EXPECT_EQ(&r.font_for_codepoint(U'B'), &r.primary_font());
  // The custom font is not registered: it can still be added as a fallback.
  ASSERT_TRUE(r.add_fallback_font(custom).ok());
  EXPECT_EQ(r.fallbacks().size(), 1u);
}

TEST(TextRenderer, SetPrimaryFontKeepsTheOldOneAsFirstFallback) {
  TempDir dir;
  const fs::path first = font_file(dir, "first.ttf", U"A");
  const fs::path second = font_file(dir, "second.ttf", U"B");
  const fs::path other = font_file(dir, "other.ttf", U"C");
  TextRenderer r = renderer_from(first);
  ASSERT_TRUE(r.add_fallback_font(other).ok());
  (void)r.glyph(U'A', 100);
  ASSERT_TRUE(r.set_primary_font_file(second).ok());
  EXPECT_EQ(r.glyph_cache_size(), 0u);
  EXPECT_EQ(r.primary_path(), second);
  ASSERT_EQ(r.fallbacks().size(), 2u);
  EXPECT_EQ(r.fallbacks()[0].state, State::Loaded);
  // Replacing the primary clears the glyph cached just before, and the old primary, first.ttf,
  // becomes fallback 0, already loaded, ahead of the existing fallback.
  EXPECT_EQ(r.font_paths(), (std::vector<fs::path>{second, first, other}));
  EXPECT_EQ(&r.font_for_codepoint(U'A'), r.fallbacks()[0].font.get());

  // From bytes: no path, and the same font twice is not de-duplicated.
  ASSERT_TRUE(r.set_primary_font(build_fixture_font(spec_for(U"B"))).ok());
  EXPECT_FALSE(r.primary_path().has_value());
  // The replaced second.ttf becomes a fallback, and the new byte-built primary has no path, so
  // font_paths still lists the same three files.
  EXPECT_EQ(r.font_paths(), (std::vector<fs::path>{second, first, other}));
  EXPECT_EQ(r.fallbacks().size(), 3u);

  // Thirty zero bytes are refused, and the fallback list is left as it was.
  auto bad = r.set_primary_font(Bytes(30, 0));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, RenderError::Kind::FontLoad);
  EXPECT_EQ(r.fallbacks().size(), 3u);
  EXPECT_EQ(r.set_primary_font_file(dir / "missing.ttf").error().kind, RenderError::Kind::Io);
}

TEST(TextRenderer, ResetCachesUnloadsWhatCanBeReadAgain) {
  TempDir dir;
  auto made = TextRenderer::from_bytes(build_fixture_font(spec_for(U"A")));
  ASSERT_TRUE(made.ok());
  TextRenderer r = std::move(made).value();
  ASSERT_TRUE(
      r.set_primary_font_file(font_file(dir, "p.ttf", U"A")).ok());  // bytes primary -> fallback 0
  ASSERT_TRUE(r.add_fallback_font(font_file(dir, "z.ttf", U"Z")).ok());
  // This header passes registration but does not parse.
  fixtures::write_file(dir / "t.ttf", [] {
    Bytes b(64, 0);
    std::copy_n("typ1", 4, b.begin());
    return b;
  }());
  ASSERT_TRUE(r.add_fallback_font(dir / "t.ttf").ok());
  // Z loads z.ttf; a character nobody maps makes t.ttf fail.
  (void)r.font_for_codepoint(U'Z');
  (void)r.font_for_codepoint(U'ж');
  (void)r.glyph(U'Z', 200);
  // fb refers to the renderer's own list and is read again after reset_caches.
  const auto& fb = r.fallbacks();
  ASSERT_EQ(fb.size(), 3u);
  EXPECT_EQ(fb[1].state, State::Loaded);
  EXPECT_EQ(fb[2].state, State::Failed);

  // reset_caches empties the glyph cache and unloads each loaded fallback that has a path to read
  // again.
  r.reset_caches();
  EXPECT_EQ(r.glyph_cache_size(), 0u);
  EXPECT_EQ(fb[0].state, State::Loaded);  // built from bytes: nothing to read again
  // The coverage is dropped too, and is read again on demand.
  EXPECT_EQ(fb[1].state, State::NotLoaded);
  EXPECT_EQ(fb[1].coverage_state, FallbackFont::CoverageState::NotRead);
  // A failed fallback stays failed.
  EXPECT_EQ(fb[2].state, State::Failed);
  // The byte-built fallback 0 and the failed t.ttf are left out of the listing.
  EXPECT_EQ(r.font_paths(), (std::vector<fs::path>{dir / "p.ttf", dir / "z.ttf"}));
  const ParsedFont* z = &r.font_for_codepoint(U'Z');
  // Asking for Z again parses z.ttf anew.
  EXPECT_EQ(z, fb[1].font.get());
}

TEST(TextRenderer, ForceCustomFontFlagClearsTheCacheOnlyWhenItChanges) {
  TempDir dir;
  TextRenderer r = renderer_from(font_file(dir, "p.ttf", U"A"));
  (void)r.glyph(U'A', 100);
  // Setting the flag to its current value keeps the cache.
  r.set_force_custom_font(false);
  EXPECT_EQ(r.glyph_cache_size(), 1u);
  r.set_force_custom_font(true);
  EXPECT_TRUE(r.force_custom_font());
  EXPECT_EQ(r.glyph_cache_size(), 0u);
}

TEST(TextRenderer, GlyphKeySizeInTenths) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Sizes round to the nearest tenth. Anything below 1, including NaN and negatives, comes out as
  // 10, the 1-pixel minimum, and sizes too large for 32 bits, including infinity, saturate at
  // 0xFFFFFFFF.
  const std::vector<std::pair<float, std::uint32_t>> cases = {
      {12.34f, 123}, {12.31f, 123},        {12.36f, 124},      {22.0f, 220},
      {1.05f, 11},   {0.0f, 10},           {nan, 10},          {-7.0f, 10},
      {0.5f, 10},    {1e12f, 0xFFFFFFFFu}, {inf, 0xFFFFFFFFu},
  };
  for (auto [size, tenths] : cases) EXPECT_EQ(glyph_size_tenths(size), tenths) << size;
}

TEST(TextRenderer, GlyphCacheSharesNearSizesAndRasterisesAtTheQuantisedSize) {
  TempDir dir;
  TextRenderer r = renderer_from(font_file(dir, "p.ttf", U"A"));
  const CachedGlyph& a = r.glyph(U'A', glyph_size_tenths(12.34f));
  const CachedGlyph* first = &a;
  const CachedGlyph& b = r.glyph(U'A', glyph_size_tenths(12.31f));
  // Same key, same entry: the reference returned for 12.31 is the one already made for 12.34.
  EXPECT_EQ(&b, first);
  EXPECT_EQ(r.glyph_cache_size(), 1u);
  EXPECT_TRUE(r.glyph_cached({U'A', 123}));
  // The glyph is rasterised at 12.3, not 12.34, so one em of advance is 12.3.
  EXPECT_FLOAT_EQ(b.metrics.advance_width, 12.3f);
  // Unmapped code points draw glyph 0 of the chosen font.
  const CachedGlyph& missing = r.glyph(U'ж', 100);
  // The fixture's glyph 0 is 4 pixels wide at size 10.
  EXPECT_EQ(missing.metrics.width, 4u);
  // Appending a fallback clears the cache.
  ASSERT_TRUE(r.add_fallback_font(font_file(dir, "z.ttf", U"Z")).ok());
  EXPECT_EQ(r.glyph_cache_size(), 0u);
}

bool same_quads(const CoverageQuads& a, const CoverageQuads& b) {
  // Quads match when their shape, their layout flag and each pair's coverage, rows and columns all
  // agree.
  const auto same_pair = [](const CoverageQuads::Pair& p, const CoverageQuads::Pair& q) {
    return p.coverage == q.coverage && p.row[0] == q.row[0] && p.row[1] == q.row[1] &&
           p.col[0] == q.col[0] && p.col[1] == q.col[1];
  };
  return a.columns == b.columns && a.rows == b.rows && a.side_by_side == b.side_by_side &&
         std::equal(a.pairs.begin(), a.pairs.end(), b.pairs.begin(), b.pairs.end(), same_pair);
}

TEST(TextRenderer, TheGlyphCacheKeepsToItsBudgetAndAnswersAsRasterisingAfresh) {
  // Large sizes (a 240 to 410 px square with its quads is 170 to 500 KB)
  // pass the byte budget within a few hundred glyphs.
  const std::u32string chars = U"ABCDEFGHIJKLMNOPQRSTUVWXYZж ";
  // The two seeds give two different sequences of lookups.
  for (const std::uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto made = TextRenderer::from_bytes(build_fixture_font(fixtures::standard_fixture_spec()));
    ASSERT_TRUE(made.ok());
    TextRenderer r = std::move(made).value();
    std::size_t hits = 0, drops = 0, last_size = 0;
    for (int step = 0; step < 300; ++step) {
      const char32_t c = chars[rng() % chars.size()];
      // Eight sizes from 300 to 510 px in steps of 30, combined with 28 characters, give 224
      // possible keys.
      const std::uint32_t tenths = 3000 + rng() % 8 * 300;
      // Hit or miss must be checked before glyph(), which inserts on a miss.
      const bool hit = r.glyph_cached({static_cast<std::uint32_t>(c), tenths});
      const CachedGlyph& g = r.glyph(c, tenths);
      // A shrinking entry count means glyph() evicted entries to make room.
      drops += r.glyph_cache_size() < last_size ? 1 : 0;
      last_size = r.glyph_cache_size();
      // The cache must never hold more than kGlyphCacheBytes, and this is checked after every
      // step.
      ASSERT_LE(r.glyph_cache_bytes(), TextRenderer::kGlyphCacheBytes);
      if (!hit) continue;  // a miss is the fresh result
      ++hits;
      const ParsedFont& font = r.font_for_codepoint(c);
      // A hit is compared against a fresh rasterisation at the same quantised size, from the font
      // the renderer would pick.
      const RasterGlyph fresh =
          font.rasterize(font.glyph_index(c), static_cast<float>(tenths) / 10.0f);
      ASSERT_EQ(g.metrics, fresh.metrics);
      ASSERT_EQ(g.coverage, fresh.coverage);
      ASSERT_TRUE(same_quads(
          g.quads, make_coverage_quads(fresh.coverage, fresh.metrics.width, fresh.metrics.height)));
    }
    // There must be enough repeats to test reuse, and at least one eviction.
    EXPECT_GT(hits, 20u);
    EXPECT_GT(drops, 0u);
  }
}

TEST(TextRenderer, AdvanceWidthClampsTheSize) {
  TempDir dir;
  TextRenderer r = renderer_from(font_file(dir, "p.ttf", U"A"));
  EXPECT_FLOAT_EQ(r.advance_width(U'A', 20.0f), 20.0f);
  // Size 0 and NaN are raised to 1, so the fixture's one-em advance comes out as 1.
  EXPECT_FLOAT_EQ(r.advance_width(U'A', 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(r.advance_width(U'A', std::nanf("")), 1.0f);
  EXPECT_FLOAT_EQ(r.advance_width(U'ж', 10.0f), 10.0f);  // .notdef's advance
}

TEST(TextRenderer, RealFontsFromTheSystem) {
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The test is skipped where the system font is not at this path.
  if (!fs::exists(dejavu)) GTEST_SKIP() << "DejaVu fonts not installed";
  const std::vector<fs::path> candidates = {dejavu.parent_path()};
  // The directory is searched, and the platform's built-in list is added.
  auto r = TextRenderer::from_candidates(candidates, default_builtin_font_files());
  ASSERT_TRUE(r.ok());
  // The built-in DejaVuSans.ttf is the same file as the directory's: listed once.
  const auto paths = r->font_paths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), dejavu), 1);
  const CachedGlyph& g = r->glyph(U'W', 220);
  // At 22 px a W is wider than 10 pixels and advances more than 15.
  EXPECT_GT(g.metrics.width, 10u);
  EXPECT_GT(g.metrics.advance_width, 15.0f);
}

}  // namespace
}  // namespace quorel
