// Arbitrary script text through layout, drawing, box export and the layout
// JSON, with the fixture font. Input: 4 bytes of parameters, then segments
// separated by 0x00, each "text" or "text 0x01 ruby".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/text/font_builder.h"
#include "render/text/layout_export.h"
#include "render/text/text_draw.h"

namespace {

quorel::TextRenderer& renderer() {
  // Built once, on first use, and shared by every input; a fixture font that fails to load traps
  // rather than running without a renderer.
  static quorel::TextRenderer r = [] {
    auto made = quorel::TextRenderer::from_bytes(
        quorel::fixtures::build_fixture_font(quorel::fixtures::standard_fixture_spec()));
    if (!made) __builtin_trap();
    return std::move(made).value();
  }();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  if (size < 4) return 0;
  TextStyle style;
  // Sizes run from 4 to 43; a zero second byte leaves the default wrap width.
  style.size = 4.0f + static_cast<float>(data[0] % 40);
  if (data[1] != 0) style.wrap_width = static_cast<float>(data[1]);
  // A signed byte over 16 gives spacing from -8.0 to about 7.94, so 0xF0 gives -1.0.
  style.letter_spacing = static_cast<float>(static_cast<std::int8_t>(data[2])) / 16.0f;
  style.outline = data[3] & 1;
  style.outline_radius = (data[3] >> 1) & 3;
  style.shadow = data[3] & 0x10;
  std::vector<TextSegment> segments;
  const std::string_view rest(reinterpret_cast<const char*>(data + 4), size - 4);
  std::size_t start = 0;
  // Using <= makes an empty tail, or a trailing 0x00, yield one final empty segment; "a\0b\x01r"
  // gives segment "a", then "b" with ruby "r". At most 64 segments are kept.
  while (start <= rest.size() && segments.size() < 64) {
    std::size_t end = rest.find('\0', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view seg = rest.substr(start, end - start);
    // Only the first 0x01 splits a segment; any later 0x01 stays in the ruby text.
    const std::size_t bar = seg.find('\x01');
    if (bar == std::string_view::npos) {
      segments.emplace_back(std::string(seg));
    } else {
      segments.emplace_back(std::string(seg.substr(0, bar)), std::string(seg.substr(bar + 1)));
    }
    start = end + 1;
  }
  Surface surface(64, 48);
  // The negative origin and clip x place part of the layout left of the 64 by 48 surface.
  const LayoutResult layout =
      draw_layout(renderer(), surface, -3, 2, segments, style, Rect{-5, 4, 60, 100});
  std::string text;
  std::vector<TextLayoutBox> boxes;
  (void)export_glyph_boxes(renderer(), layout, 7, -9, text, boxes);
  std::vector<TextLayoutBlock> blocks;
  // The block's text is the first 80 bytes of the exported text, which may cut a multi-byte
  // character.
  push_layout_block(blocks, text.substr(0, 80), TextBlockRole::Dialogue, WritingMode::Ltr, text,
                    std::move(boxes));
  TextLayoutExport store;
  store.replace_blocks(std::move(blocks), 64, 48);
  std::vector<std::uint8_t> buffer(1024);
  (void)store.copy_json(nullptr, buffer.data(), buffer.size());
  renderer().reset_caches();  // keeps the cache from growing across inputs
  return 0;
}
