// Fixture fonts written to a temporary folder and a text context that uses
// them, for the tests of the shaped text path.
#pragma once

#include <string>
#include <string_view>

#include "encoding/unicode.h"
#include "fixtures/text/font_builder.h"
#include "render/text/text_context.h"
#include "render/text/text_renderer.h"
#include "render/text/u8_text.h"

namespace quorel::testing {

// The standard fixture (1-em squares) plus Hebrew letters, a zero-width
// combining acute and a zero-width Hebrew point, as the translation font.
inline fixtures::FixtureFontSpec shaped_fixture_spec() {
  auto spec = fixtures::standard_fixture_spec();
  for (char32_t c : std::u32string(U"\u05D0\u05D1\u05D2")) spec.glyphs.push_back({c, 1000, true});
  spec.glyphs.push_back({0x0301, 0, false});
  spec.glyphs.push_back({0x05B8, 0, false});
  return spec;
}

struct ShapedFonts {
  fixtures::TempDir dir;
  TextContext context;
  ShapedFonts() {
    fixtures::write_file(dir / "fixture.ttf", fixtures::build_fixture_font(shaped_fixture_spec()));
    context.translation_font_path = dir / "fixture.ttf";
  }
  TextRenderer renderer() const {
    return std::move(
        TextRenderer::from_bytes(fixtures::build_fixture_font(shaped_fixture_spec())).value());
  }
};

}  // namespace quorel::testing
