// Arbitrary UTF-8 through the shaped text path: bidi runs, visual order,
// font runs over the fixture font and a real system font, HarfBuzz shaping,
// line rasterising and drawing, line wrapping, the label fitting and the
// message window.
// Input: 2 bytes of parameters, then the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/text/font_builder.h"
#include "render/text/bidi.h"
#include "render/text/font_cache.h"
#include "render/text/font_runs.h"
#include "render/text/line_wrap.h"
#include "render/text/message_window.h"
#include "render/text/shaped_line.h"

namespace {

struct Setup {
  quorel::fixtures::TempDir dir;
  quorel::TextContext context;
  std::optional<quorel::TextRenderer> renderer;
  Setup() {
    const auto bytes =
        quorel::fixtures::build_fixture_font(quorel::fixtures::standard_fixture_spec());
    quorel::fixtures::write_file(dir / "fixture.ttf", bytes);
    context.translation_font_path = dir / "fixture.ttf";
    // Real fonts when the machine has them: Arabic and Hebrew shaping, Latin fallback.
    context.font_dirs = {"/usr/share/fonts/truetype/noto"};
    context.fallback_font_files = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    auto made = quorel::TextRenderer::from_bytes(bytes);
    if (!made) __builtin_trap();
    renderer.emplace(std::move(made).value());
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// A line is rasterised whole before it is clipped, so its cost grows with its
// length and the square of its size: the line drawn alone is cut to this
// many bytes at size 32 (four times as many at half the size).
constexpr std::size_t kDrawnLineBytesAt32 = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  if (size < 2 || size > 4096) return 0;
  Setup& s = setup();
  const bool rtl = (data[1] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  (void)paragraph_is_rtl(text);
  // One search for the input's runs, as one composition shares one: a
  // search per run would look every candidate file up again.
  FontSearch search(s.context, system_fonts_of(s.context));
  for (const auto& run : bidi_runs(text, rtl)) {
    for (const auto& font : font_runs(run.text, search)) {
      if (!font.face || font.text.empty()) __builtin_trap();
    }
  }
  (void)visual_order(text, rtl);

  TextStyle style;
  style.size = 4.0f + static_cast<float>(data[0] % 128);
  style.outline = (data[1] >> 1) & 1;
  style.shadow = (data[1] >> 2) & 1;
  Surface surface(160, 96);
  const std::int32_t x = static_cast<std::int8_t>(data[0]) / 4;
  const auto px = static_cast<std::size_t>(style.size);
  const std::size_t drawn = std::min(text.size(), kDrawnLineBytesAt32 * 32 * 32 / (px * px));
  draw_text(*s.renderer, surface, x, 10, text.substr(0, drawn), style, rtl, s.context,
            std::nullopt);

  if (text.size() <= 512) {
    const auto lines = wrap_lines(text, 8 + data[0] % 40, data[1], rtl, s.context);
    if (lines.empty()) __builtin_trap();
    std::vector<TextLayoutBlock> blocks;
    draw_label_fitted(*s.renderer, surface, Rect{-4, 20, 150, 40}, text, style, rtl, s.context,
                      std::string("choice-0"), &blocks);
    // The window shrinks the body to fit, so every size down to the floor
    // may be tried.
    blocks.clear();
    const std::optional<std::string> speaker =
        (data[1] & 8) != 0 ? std::optional<std::string>(std::string(text.substr(0, 12)))
                           : std::nullopt;
    draw_message_window(*s.renderer, surface, Rect{2, 40, 150, 50}, speaker, text, style,
                        0xFF00FFFFu, rtl, s.context, &blocks);
  }
  return 0;
}
