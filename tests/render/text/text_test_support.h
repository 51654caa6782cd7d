// The fixture font's renderer and a clip that admits everything, shared by
// the text drawing tests.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace quorel::testing
