// Font files are mapped once per process and shared by every renderer, face
// cache entry and shaper that uses them; they draw what the file's bytes
// read whole drew.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/file_read.h"
#include "fixtures/text/font_builder.h"
#include "platform/mapped_file.h"
#include "render/text/font_cache.h"
#include "render/text/shaping.h"
#include "render/text/text_context.h"
#include "render/text/text_renderer.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using fixtures::build_fixture_font;
using fixtures::standard_fixture_spec;

struct Drawn {
  GlyphMetrics metrics;
  std::vector<std::uint8_t> coverage;
  bool operator==(const Drawn&) const = default;
};

// The glyphs of a few code points (ASCII, kana, kanji, unmapped, supplementary)
// at whole and fractional sizes, as the renderer draws them.
std::vector<Drawn> drawn(TextRenderer& r) {
  std::vector<Drawn> out;
  for (const char32_t c : {U'A', U'g', U'\u3042', U'\u6F22', U'\u0416', U'\U00020B9F'}) {
    for (const std::uint32_t tenths : {100u, 200u, 135u}) {
      const CachedGlyph& g = r.glyph(c, tenths);
      out.push_back({g.metrics, g.coverage});
    }
  }
  return out;
}

TextRenderer read_whole(const fs::path& path) {
  auto bytes = read_file_bounded(path, 1 << 20);
  EXPECT_TRUE(bytes.ok());
  auto r = TextRenderer::from_bytes(std::move(bytes).value());
  EXPECT_TRUE(r.ok());
  return std::move(r).value();
}

TEST(FontMapping, InstancesShareOneMappingAndDrawAsTheWholeFileDid) {
  fixtures::TempDir dir;
  const fs::path path = dir / "fixture.ttf";
  fixtures::write_file(path, build_fixture_font(standard_fixture_spec()));
  const std::vector<fs::path> candidates = {dir.path()};
  const MappedFileStats before = mapped_file_stats();
  auto a = TextRenderer::from_candidates(candidates, {});
  auto b = TextRenderer::from_candidates(candidates, {});
  const FontFacePtr face = load_font_face(path, 0);  // the shaped path's cache
  ASSERT_TRUE(a.ok() && b.ok() && face);
  const MappedFileStats after = mapped_file_stats();
  EXPECT_EQ(after.opens - before.opens, 1u);
  EXPECT_EQ(after.bytes_read, before.bytes_read);

  const std::shared_ptr<const MappedFile>& file = a->primary_font().file();
  EXPECT_TRUE(file->mapped());
  EXPECT_EQ(b->primary_font().file(), file);
  EXPECT_EQ(face->font->file(), file);

  TextRenderer whole = read_whole(path);
  const std::vector<Drawn> expected = drawn(whole);
  EXPECT_EQ(drawn(*a), expected);
  EXPECT_EQ(drawn(*b), expected);

  // The shaper's HarfBuzz blob holds the file too, and shapes as over the bytes.
  TextContext context;
  context.custom_font_path = path;
  ShapeMemo memo;
  const long users = file.use_count();
  const auto& line = memo.line("Ag", false, context);
  ASSERT_TRUE(line.has_value());
  ASSERT_EQ(line->size(), 1u);
  EXPECT_EQ(line->front().face, face.get());
  EXPECT_EQ(file.use_count(), users + 1);
  const auto direct = shape_run_units(whole.primary_font().bytes(), 0, "Ag", false);
  ASSERT_TRUE(direct.has_value());
  ASSERT_EQ(direct->glyphs.size(), line->front().units.glyphs.size());
  for (std::size_t i = 0; i < direct->glyphs.size(); ++i) {
    EXPECT_EQ(direct->glyphs[i].glyph, line->front().units.glyphs[i].glyph);
    EXPECT_EQ(direct->glyphs[i].x_advance, line->front().units.glyphs[i].x_advance);
  }
}

TEST(FontMapping, FontReplacedByARenameKeepsDrawingItsGlyphs) {
  fixtures::TempDir dir;
  const fs::path path = dir / "game.ttf";
  fixtures::write_file(path, build_fixture_font(standard_fixture_spec()));
  TextRenderer whole_old = read_whole(path);
  const std::vector<Drawn> old_glyphs = drawn(whole_old);
  auto renderer = TextRenderer::from_file(path);
  ASSERT_TRUE(renderer.ok());
  const FontFacePtr face = load_font_face(path, 0);
  ASSERT_TRUE(face);

  // Another font of the same size, its squares narrower, renamed over the file.
  auto spec = standard_fixture_spec();
  spec.box_right = 500;
  fixtures::write_file(dir / "next.ttf", build_fixture_font(spec));
  fs::rename(dir / "next.ttf", path);

  // Nothing was drawn before the rename: these glyphs come from the old file.
  EXPECT_EQ(drawn(*renderer), old_glyphs);
  EXPECT_EQ(face->font->rasterize_code_point(U'A', 20.0f).coverage,
            whole_old.primary_font().rasterize_code_point(U'A', 20.0f).coverage);
  // A renderer made now draws the new file.
  auto fresh = TextRenderer::from_file(path);
  ASSERT_TRUE(fresh.ok());
  TextRenderer whole_new = read_whole(path);
  const std::vector<Drawn> new_glyphs = drawn(whole_new);
  EXPECT_NE(new_glyphs, old_glyphs);
  EXPECT_EQ(drawn(*fresh), new_glyphs);
}

}  // namespace
}  // namespace quorel
