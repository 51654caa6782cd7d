/*
 * Checks the message window, the fitted label and the per-cluster box export on the ShapedFonts
 * fixture, where glyphs are 1-em squares and Hebrew letters and points are added. Each test draws
 * onto a fresh Surface and then checks two things: the exported TextLayoutBlock records (id, role,
 * writing mode, text, cluster boxes), and sampled pixels that show placement, alignment and
 * clipping. The last test draws the same window and label with an oversized-glyph font and with a
 * blank font, and expects identical results.
 */
#include "render/text/message_window.h"

#include <gtest/gtest.h>

#include <tuple>

#include "render/text/shaped_test_fonts.h"
#include "render/text/text_test_support.h"

namespace quorel {
namespace {

using testing::ShapedFonts;
using testing::u8;

// No outline or shadow, so every drawn pixel comes from the white fill alone and drawn_columns
// sees only the glyphs.
TextStyle window_style_of(float size) {
  TextStyle style;
  style.size = size;
  style.colour = {255, 255, 255, 255};
  style.outline = 0;
  style.shadow = 0;
  return style;
}

// Columns that hold any drawn pixel.
std::pair<std::uint32_t, std::uint32_t> drawn_columns(const Surface& s) {
  // On a blank surface the loops never update, so the result is {width, 0} with lo above hi; for a
  // 300-wide surface that is {300, 0}.
  std::uint32_t lo = s.width, hi = 0;
  for (std::uint32_t y = 0; y < s.height; ++y) {
    for (std::uint32_t x = 0; x < s.width; ++x) {
      if (s.pixel(x, y) != 0) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    }
  }
  return {lo, hi};
}

// Boxes hold byte offsets into the text being built, followed by x, y, width and height; the line
// is appended after whatever text already holds.
TEST(ExportClusterBoxes, RightToLeftRunsLeftwardsInLogicalOrder) {
  ShapedFonts fonts;
  TextRenderer renderer = fonts.renderer();
  // The zero-width point U+05B8 joins bet, so three code points give two clusters of 2 and 4
  // bytes.
  const std::string line = u8(U"\u05D0\u05D1\u05B8");  // the point joins the second cluster
  std::string text = "x";
  std::vector<TextLayoutBox> boxes;
  export_cluster_boxes(renderer, line, 100, 10, 20.0f, true, fonts.context, 50, text, boxes);
  EXPECT_EQ(text, "x" + line);
  ASSERT_EQ(boxes.size(), 2u);
  // Offsets start after the existing "x": alef spans bytes 1..3 and bet with its point spans 3..7.
  // The drawn width of 50 is split into 25 per cluster. Right to left, the first logical cluster
  // lies at 100 + 25 = 125. The height 23 is 1.15 x 20.
  EXPECT_EQ(boxes[0], (TextLayoutBox{1, 3, 125.0f, 10.0f, 25.0f, 23.0f}));
  EXPECT_EQ(boxes[1], (TextLayoutBox{3, 7, 100.0f, 10.0f, 25.0f, 23.0f}));

  // Without a drawn width the boxes keep their own widths.
  boxes.clear();
  text.clear();
  // With a drawn width of 0 each box keeps its 20 px advance, so the second box starts at 5 + 20 =
  // 25.
  export_cluster_boxes(renderer, "ab", 5, 0, 20.0f, false, fonts.context, 0, text, boxes);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].x, 5.0f);
  EXPECT_EQ(boxes[1].x, 25.0f);
  EXPECT_EQ(boxes[1].width, 20.0f);

  // No shaped width: the unshaped advances, still spread over the drawn width.
  boxes.clear();
  text.clear();
  // An empty TextContext leaves no font to shape with; the height 11.5 is 1.15 x 10, and offsets
  // start at 0 because text was cleared.
  export_cluster_boxes(renderer, line, 0, 0, 10.0f, true, TextContext{}, 40, text, boxes);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], (TextLayoutBox{0, 2, 20.0f, 0.0f, 20.0f, 11.5f}));
  EXPECT_EQ(boxes[1], (TextLayoutBox{2, 6, 0.0f, 0.0f, 20.0f, 11.5f}));

  boxes.clear();
  // A lone zero-width space yields no cluster box at all.
  export_cluster_boxes(renderer, u8(U"\u200B"), 0, 0, 10.0f, false, fonts.context, 40, text, boxes);
  EXPECT_TRUE(boxes.empty());
}

// Each case starts at style size 20 and expects the size the fit ends at, the x of the leftmost
// drawn box and the leftmost inked column.
TEST(DrawLabelFitted, ShrinksUntilTheLabelFits) {
  ShapedFonts fonts;
  TextRenderer renderer = fonts.renderer();
  struct Case {
    const char* name;
    std::string text;
    bool rtl;
    float size;     // the size the label ends at
    float first_x;  // first box
    std::uint32_t min_col;
  };
  // Inner box: x 12..188, y 4..36; at 16 px ten letters take 160 px.
  const Case cases[] = {
      {"fits at 16", "abcdefghij", false, 16.0f, 12.0f, 13},
      {"right to left hugs the right edge", "abcdefghij", true, 16.0f, 28.0f, 29},
      {"too wide even at 12", "abcdefghijklmnopqrstuvwxyz", false, 12.0f, 12.0f, 13},
  };
  // At 16 px ten letters take 160 px, which fits the 176 px inner width. Right to left, the line
  // is pushed against the right edge at 188, so the visually leftmost box (the last logical one)
  // sits at 188 - 160 = 28. Twenty-six letters are still 312 px wide at 12 px, so shrinking stops
  // at 12 and the surplus is clipped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface surface(300, 60);
    std::vector<TextLayoutBlock> blocks;
    draw_label_fitted(renderer, surface, Rect{0, 0, 200, 40}, c.text, window_style_of(20), c.rtl,
                      fonts.context, std::string("choice-0"), &blocks);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].block_id, "choice-0");
    EXPECT_EQ(blocks[0].role, TextBlockRole::Choice);
    EXPECT_EQ(blocks[0].writing_mode, c.rtl ? WritingMode::Rtl : WritingMode::Ltr);
    EXPECT_EQ(blocks[0].text, c.text);
    // The cluster height is 1.15 times the final size, which reveals where the shrink loop
    // stopped.
    EXPECT_FLOAT_EQ(blocks[0].clusters[0].height, 1.15f * c.size);
    const auto [lo, hi] = drawn_columns(surface);
    EXPECT_EQ(lo, c.min_col);
    EXPECT_LT(hi, 188u);  // clipped to the inner box
    if (!c.rtl) {
      EXPECT_FLOAT_EQ(blocks[0].clusters[0].x, c.first_x);
    } else {
      EXPECT_FLOAT_EQ(blocks[0].clusters.back().x, c.first_x);
    }
  }
}

// Without a block id the label is still drawn but nothing is exported. A rect that lies wholly
// right of the 300-wide surface draws nothing and exports nothing, even when an id is given.
TEST(DrawLabelFitted, NoExportWithoutABlockId) {
  ShapedFonts fonts;
  TextRenderer renderer = fonts.renderer();
  Surface surface(300, 60);
  std::vector<TextLayoutBlock> blocks;
  draw_label_fitted(renderer, surface, Rect{0, 0, 200, 40}, "abc", window_style_of(20), false,
                    fonts.context, std::nullopt, &blocks);
  EXPECT_TRUE(blocks.empty());
  EXPECT_NE(surface, Surface(300, 60));
  Surface untouched(300, 60);
  draw_label_fitted(renderer, untouched, Rect{400, 0, 200, 40}, "abc", window_style_of(20), false,
                    fonts.context, std::string("x"), &blocks);
  EXPECT_EQ(untouched, Surface(300, 60));
  EXPECT_TRUE(blocks.empty());
}

TEST(DrawMessageWindow, ShrinksToFitAndDrawsTheUpperHalves) {
  ShapedFonts fonts;
  TextRenderer renderer = fonts.renderer();
  Surface surface(400, 100);
  std::vector<TextLayoutBlock> blocks;
  std::u32string body;
  // Sixty hiragana, cycling through ten characters taken every second code point from U+3042.
  for (int i = 0; i < 60; ++i) body.push_back(0x3042 + (i % 10) * 2);
  // Sizes 20, 18, 16 and 14 give four or three lines; 13 stops the loop with
  // three lines of 28, 28 and 4 characters, of which two fit the 60 px box.
  const auto result = draw_message_window(renderer, surface, Rect{0, 0, 400, 60},
                                          std::string(" Name "), u8(body), window_style_of(20),
                                          rgba(255, 255, 0, 255), false, fonts.context, &blocks);
  EXPECT_EQ(result, (MessageWindowResult{2, 57}));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].block_id, "speaker-0");
  EXPECT_EQ(blocks[0].role, TextBlockRole::Speaker);
  EXPECT_EQ(blocks[0].text, "Name");
  EXPECT_EQ(blocks[1].block_id, "dialogue-0");
  EXPECT_EQ(blocks[1].role, TextBlockRole::Dialogue);
  // Only the lines that fit are exported, 28 characters each, joined by a newline.
  EXPECT_EQ(blocks[1].text, u8(body.substr(0, 28)) + "\n" + u8(body.substr(28, 28)));
  ASSERT_EQ(blocks[1].clusters.size(), 56u);
  EXPECT_FLOAT_EQ(blocks[1].clusters[0].x, 8.0f);   // margin
  EXPECT_FLOAT_EQ(blocks[1].clusters[0].y, 21.0f);  // below the 21 px name line
  EXPECT_FLOAT_EQ(blocks[1].clusters[28].y, 39.0f);
  // One em at the final size: the cluster width of 13 matches the loop ending at 13 px.
  EXPECT_FLOAT_EQ(blocks[1].clusters[0].width, 13.0f);
  // The speaker is drawn in the name colour.
  EXPECT_EQ(surface.pixel(9 + 5, 10), rgba(255, 255, 0, 255));
  // Nothing below the box.
  for (std::uint32_t x = 0; x < 400; ++x) EXPECT_EQ(surface.pixel(x, 70), 0u);
}

// Covers a right-to-left body, a speaker whose script sets its own direction, a window off the
// surface and an empty body.
TEST(DrawMessageWindow, RightToLeftAndEmptyCases) {
  ShapedFonts fonts;
  TextRenderer renderer = fonts.renderer();
  Surface surface(300, 120);
  std::vector<TextLayoutBlock> blocks;
  const std::string hebrew = u8(U"\u05D0\u05D1\u05D2");
  const auto result = draw_message_window(renderer, surface, Rect{0, 0, 300, 120}, std::nullopt,
                                          hebrew, window_style_of(20), rgba(255, 255, 0, 255), true,
                                          fonts.context, &blocks);
  EXPECT_EQ(result, (MessageWindowResult{1, 27}));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].writing_mode, WritingMode::Rtl);
  // Right-aligned: the line of 60 px ends at the right margin (300 - 8).
  ASSERT_EQ(blocks[0].clusters.size(), 3u);
  // Three 20 px letters make a 60 px line. It ends at the right margin 292, so the third logical
  // cluster, the leftmost on screen, starts at 292 - 60 = 232.
  EXPECT_FLOAT_EQ(blocks[0].clusters[0].x + blocks[0].clusters[0].width, 292.0f);
  EXPECT_FLOAT_EQ(blocks[0].clusters[2].x, 232.0f);

  // A Hebrew speaker in a left-to-right window turns right to left by itself.
  blocks.clear();
  Surface second(300, 120);
  // The window is passed as left to right, yet the Hebrew speaker block comes out Rtl while the
  // Latin body stays Ltr.
  draw_message_window(renderer, second, Rect{0, 0, 300, 120}, hebrew, "abc", window_style_of(20),
                      rgba(255, 255, 0, 255), false, fonts.context, &blocks);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].writing_mode, WritingMode::Rtl);
  EXPECT_EQ(blocks[1].writing_mode, WritingMode::Ltr);

  Surface third(300, 120);
  // A window wholly off the surface reports zero lines, and a null block list is accepted.
  EXPECT_EQ(draw_message_window(renderer, third, Rect{400, 0, 300, 120}, std::nullopt, "abc",
                                window_style_of(20), 0, false, fonts.context, nullptr),
            (MessageWindowResult{0, 0}));
  // An empty body still counts its one empty line.
  EXPECT_EQ(draw_message_window(renderer, third, Rect{0, 0, 300, 120}, std::nullopt, "",
                                window_style_of(20), 0, false, fonts.context, nullptr),
            (MessageWindowResult{1, 27}));
  // Neither call changed the surface, so the empty body counted its line without drawing anything
  // visible.
  EXPECT_EQ(third, Surface(300, 120));
}

// The oversized-glyph font and the blank font must give equal results, blocks and pixels, so the
// oversized glyph is drawn as a blank that keeps its advance.
TEST(DrawMessageWindow, AGlyphSpanningTheCoordinateRangeDrawsNothing) {
  ShapedFonts fonts;
  testing::OversizedGlyphFonts custom;
  TextRenderer renderer = fonts.renderer();
  // The lambda swaps only the custom font path, draws a window and a label onto one surface, and
  // returns everything that gets compared.
  const auto draw = [&](const std::filesystem::path& font) {
    TextContext context = fonts.context;
    context.custom_font_path = font;
    Surface surface(300, 120);
    std::vector<TextLayoutBlock> blocks;
    const auto result = draw_message_window(
        renderer, surface, Rect{0, 0, 300, 120}, std::string("ЖoЖ"), "AЖC ЖAЖ CAЖ AЖC ЖЖЖ ACA",
        window_style_of(16), rgba(255, 255, 0, 255), false, context, &blocks);
    draw_label_fitted(renderer, surface, Rect{0, 80, 300, 40}, "CAЖ", window_style_of(16), false,
                      context, std::nullopt, nullptr);
    return std::make_tuple(result, blocks, surface);
  };
  const auto [result, blocks, surface] = draw(custom.oversized);
  const auto [blank_result, blank_blocks, blank_surface] = draw(custom.blank);
  EXPECT_EQ(result, blank_result);
  EXPECT_EQ(blocks, blank_blocks);
  EXPECT_TRUE(surface == blank_surface);
  // The other letters still draw, so the equality does not come from two empty surfaces.
  EXPECT_NE(surface, Surface(300, 120));
}

}  // namespace
}  // namespace quorel
