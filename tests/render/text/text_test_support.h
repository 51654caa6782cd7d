// The fixture font's renderer and a clip that admits everything, shared by
// the text drawing tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "fixtures/text/font_builder.h"
#include "render/text/text_draw.h"
#include "render/text/text_renderer.h"

namespace quorel::testing {

inline TextRenderer fixture_renderer() {
  auto r =
      TextRenderer::from_bytes(fixtures::build_fixture_font(fixtures::standard_fixture_spec()));
  EXPECT_TRUE(r.ok());
  return std::move(r).value();
}

inline const CoverageClip kWhole{0, 0, 1 << 20, 1 << 20};

// Two custom fonts mapping Ж (which the standard fixture lacks): in one it is
// a square spanning most of the coordinate range (a 23830 px bitmap at
// 16 px), in the other a blank. Any text path must draw with the first
// exactly what it draws with the second.
struct OversizedGlyphFonts {
  fixtures::TempDir dir;
  std::filesystem::path oversized = dir / "oversized.ttf";
  std::filesystem::path blank = dir / "blank.ttf";
  OversizedGlyphFonts() {
    fixtures::write_file(oversized,
                         fixtures::build_fixture_font(fixtures::oversized_glyph_spec(U"Ж")));
    fixtures::write_file(blank,
                         fixtures::build_fixture_font(fixtures::oversized_glyph_spec(U"Ж", false)));
  }
};

}  // namespace quorel::testing
