// Layout, glyph drawing and the layout export, each beside a memcpy of the
// bytes it produces or touches, so results can be read against the machine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "benchmarking/timed_loop.h"
#include "fixtures/text/font_builder.h"
#include "fixtures/text/system_fonts.h"
#include "render/text/layout_export.h"
#include "render/text/text_draw.h"

namespace quorel {
namespace {

TextRenderer& fixture_renderer() {
  static TextRenderer r = [] {
    auto made =
        TextRenderer::from_bytes(fixtures::build_fixture_font(fixtures::standard_fixture_spec()));
    return std::move(made).value();
  }();
  return r;
}

// Japanese text with kana, kanji, punctuation and brackets, `count` characters.
std::string japanese_text(std::size_t count) {
  static const std::u32string kPattern =
      U"「きょうはいい天気ですね。」あのひとはそういって、日本語のほんをよみました。";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t c = kPattern[i % kPattern.size()];
    // UTF-8 of a BMP character.
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

TextStyle dialogue_style() {
  TextStyle s;
  s.size = 22.0f;
  s.wrap_width = 1100.0f;
  s.outline = 1;
  s.outline_radius = 1;
  s.shadow = 1;
  return s;
}

void BM_Layout2000Japanese(benchmark::State& state) {
  TextRenderer& r = fixture_renderer();
  const std::vector<TextSegment> segs = {TextSegment(japanese_text(2000))};
  const TextStyle style = dialogue_style();
  for (auto _ : state) {
    LayoutResult l = layout_segments(r, segs, style);
    benchmark::DoNotOptimize(l.glyphs.data());
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_Layout2000Japanese);

void BM_Layout2000Baseline_Memcpy(benchmark::State& state) {
  std::vector<GlyphPlacement> src(2000), dst(2000);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * sizeof(GlyphPlacement));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(src.size() * sizeof(GlyphPlacement)));
}
BENCHMARK(BM_Layout2000Baseline_Memcpy);

// The installed CJK font: real glyphs carry far less ink than the fixture
// font's full squares, and partly covered pixels take the slow blends.
TextRenderer* real_cjk_renderer() {
  static std::optional<TextRenderer> r = []() -> std::optional<TextRenderer> {
    const auto path = fixtures::installed_cjk_font();
    if (!path) return std::nullopt;
    auto made = TextRenderer::from_file(*path);
    if (!made) return std::nullopt;
    return std::move(made).value();
  }();
  return r ? &*r : nullptr;
}

constexpr std::size_t kFrameBytes = 1280 * 720 * 4;

// A 200-character page at 22 px with outline and shadow in the real CJK font,
// drawn onto a 1280x720 layer that starts every iteration from the same
// pixels (restored outside the timed region), glyph cache warm.
void draw_page(benchmark::State& state, std::uint32_t background) {
  TextRenderer* r = real_cjk_renderer();
  if (r == nullptr) {
    state.SkipWithError("no CJK font installed");
    return;
  }
  Surface clean(1280, 720);
  for (std::size_t i = 0; i < clean.pixel_count(); ++i) {
    std::memcpy(clean.pixels.data() + i * 4, &background, 4);
  }
  Surface surface = clean;
  const std::vector<TextSegment> segs = {TextSegment(japanese_text(200))};
  const TextStyle style = dialogue_style();
  (void)draw_layout(*r, surface, 40, 40, segs, style, std::nullopt);  // warm the cache
  const double mean = bench::timed_loop(
      state,
      [&] {
        LayoutResult l = draw_layout(*r, surface, 40, 40, segs, style, std::nullopt);
        benchmark::DoNotOptimize(l.glyphs.data());
        benchmark::DoNotOptimize(surface.pixels.data());
      },
      [&] { std::memcpy(surface.pixels.data(), clean.pixels.data(), clean.pixels.size()); });
  state.SetItemsProcessed(state.iterations() * 200);
  bench::set_memcpy_ratio(state, mean, kFrameBytes);
}

// A fresh transparent text layer: the script's own text layer.
void BM_DialoguePage200OntoTransparent(benchmark::State& state) { draw_page(state, 0); }
BENCHMARK(BM_DialoguePage200OntoTransparent)->Unit(benchmark::kMicrosecond)->UseManualTime();

// A layer filled with a translucent message-window colour first.
void BM_DialoguePage200OntoWindowFill(benchmark::State& state) {
  draw_page(state, rgba(16, 24, 64, 176));
}
BENCHMARK(BM_DialoguePage200OntoWindowFill)->Unit(benchmark::kMicrosecond)->UseManualTime();

// Straight onto an opaque picture (text drawn into the back buffer).
void BM_DialoguePage200OntoOpaque(benchmark::State& state) {
  draw_page(state, rgba(40, 70, 110, 255));
}
BENCHMARK(BM_DialoguePage200OntoOpaque)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_DrawBaseline_Memcpy1280x720(benchmark::State& state) {
  std::vector<std::uint8_t> src(kFrameBytes, 1), dst(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(src.size()));
}
BENCHMARK(BM_DrawBaseline_Memcpy1280x720)->Unit(benchmark::kMicrosecond);

// A 22 px glyph-like mask: anti-aliased strokes over a mostly blank box.
constexpr std::uint32_t kGlyphSide = 22;
std::vector<std::uint8_t> glyph_like_mask() {
  std::vector<std::uint8_t> mask(kGlyphSide * kGlyphSide);
  for (std::uint32_t y = 0; y < kGlyphSide; ++y) {
    for (std::uint32_t x = 0; x < kGlyphSide; ++x) {
      const float fx = static_cast<float>(x) + 0.5f;
      const float fy = static_cast<float>(y) + 0.5f;
      // Distance to the nearest stroke: two bars across, one down, one slanted.
      float d = std::fabs(fy - 5.3f);
      d = std::fmin(d, std::fabs(fy - 15.7f));
      d = std::fmin(d, std::fabs(fx - 10.4f));
      d = std::fmin(d, std::fabs(fx + fy - 24.0f) * 0.7071f);
      const float c = std::fmin(std::fmax(1.6f - d, 0.0f), 1.0f);
      mask[y * kGlyphSide + x] = static_cast<std::uint8_t>(c * 255.0f + 0.5f);
    }
  }
  return mask;
}

// Shadow, one outline offset and the fill of one glyph, as draw_layout does,
// on a canvas restored to `background` first (22 rows of 26 pixels).
void blit_glyph_three_times(benchmark::State& state, std::uint32_t background) {
  const std::vector<std::uint8_t> mask = glyph_like_mask();
  Surface clean(64, 64);
  for (std::size_t i = 0; i < clean.pixel_count(); ++i) {
    std::memcpy(clean.pixels.data() + i * 4, &background, 4);
  }
  Surface surface = clean;
  const CoverageClip whole{0, 0, 64, 64};
  bench::timed_loop(
      state,
      [&] {
        blit_coverage(surface, kGlyphSide, kGlyphSide, mask, 10, 10, rgba(0, 0, 0, 160), whole);
        blit_coverage(surface, kGlyphSide, kGlyphSide, mask, 9, 8, rgba(0, 0, 0, 220), whole);
        blit_coverage(surface, kGlyphSide, kGlyphSide, mask, 8, 8, rgba(255, 250, 240, 255), whole);
        benchmark::DoNotOptimize(surface.pixels.data());
      },
      [&] { std::memcpy(surface.pixels.data(), clean.pixels.data(), clean.pixels.size()); });
  state.SetItemsProcessed(state.iterations() * 3 * kGlyphSide * kGlyphSide);
}

void BM_Blit3Glyph22pxTransparentCanvas(benchmark::State& state) {
  blit_glyph_three_times(state, 0);
}
BENCHMARK(BM_Blit3Glyph22pxTransparentCanvas)->UseManualTime();

void BM_Blit3Glyph22pxOpaqueCanvas(benchmark::State& state) {
  blit_glyph_three_times(state, rgba(40, 70, 110, 255));
}
BENCHMARK(BM_Blit3Glyph22pxOpaqueCanvas)->UseManualTime();

// The bytes of three glyph boxes copied row by row.
void BM_Blit3GlyphBaseline_Memcpy(benchmark::State& state) {
  Surface surface(64, 64);
  const std::vector<std::uint8_t> src(kGlyphSide * 4, 1);
  const std::size_t stride = 64 * 4;
  for (auto _ : state) {
    for (std::size_t pass = 0; pass < 3; ++pass) {
      for (std::size_t y = 0; y < kGlyphSide; ++y) {
        std::memcpy(surface.pixels.data() + (8 + pass + y) * stride + (8 + pass) * 4, src.data(),
                    src.size());
      }
    }
    benchmark::DoNotOptimize(surface.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 3 * kGlyphSide * kGlyphSide);
}
BENCHMARK(BM_Blit3GlyphBaseline_Memcpy);

std::vector<TextLayoutBlock> sixty_four_blocks() {
  std::vector<TextLayoutBlock> blocks;
  const std::string text = japanese_text(40);
  for (int b = 0; b < 64; ++b) {
    std::vector<TextLayoutBox> boxes;
    for (std::uint32_t i = 0; i < 40; ++i) {
      boxes.push_back({3 * i, 3 * i + 3, 40.0f + 22.0f * static_cast<float>(i),
                       30.0f * static_cast<float>(b), 22.0f, 25.3f});
    }
    push_layout_block(blocks, "ui-" + std::to_string(b), TextBlockRole::Ui, WritingMode::Ltr, text,
                      std::move(boxes));
  }
  return blocks;
}

// Replacing equal content (hash only) and copying the cached JSON out.
void BM_Export64BlocksHashAndCopy(benchmark::State& state) {
  TextLayoutExport store;
  const auto blocks = sixty_four_blocks();
  store.replace_blocks(blocks, 1280, 720);
  const std::int32_t len = store.copy_json(nullptr, nullptr, 0);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(len) + 1);
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = blocks;
    state.ResumeTiming();
    store.replace_blocks(std::move(copy), 1280, 720);
    benchmark::DoNotOptimize(store.copy_json(nullptr, buffer.data(), buffer.size()));
  }
  state.SetBytesProcessed(state.iterations() * len);
}
BENCHMARK(BM_Export64BlocksHashAndCopy);

// Copying an unchanged layout: one hash, then the cached JSON.
void BM_Export64BlocksCopyOnly(benchmark::State& state) {
  TextLayoutExport store;
  store.replace_blocks(sixty_four_blocks(), 1280, 720);
  const std::int32_t len = store.copy_json(nullptr, nullptr, 0);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(len) + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.copy_json(nullptr, buffer.data(), buffer.size()));
  }
  state.SetBytesProcessed(state.iterations() * len);
}
BENCHMARK(BM_Export64BlocksCopyOnly);

void BM_ExportBaseline_MemcpyJson(benchmark::State& state) {
  TextLayoutExport store;
  store.replace_blocks(sixty_four_blocks(), 1280, 720);
  const std::size_t len = static_cast<std::size_t>(store.copy_json(nullptr, nullptr, 0));
  std::vector<std::uint8_t> src(len, 1), dst(len + 1);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), len);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(len));
}
BENCHMARK(BM_ExportBaseline_MemcpyJson);

}  // namespace
}  // namespace quorel
