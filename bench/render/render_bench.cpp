// Hot paths of drawing and composition at the two common canvas sizes. Each
// benchmark times its work alone (starting pixels are restored outside the
// timed region) and reports it as a multiple of a memcpy of the same bytes
// timed the same way in the same run ("x_memcpy").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "benchmarking/timed_loop.h"
#include "fixtures/render/pictures.h"
#include "fixtures/text/system_fonts.h"
#include "render/cdib.h"
#include "render/fade_sprite.h"
#include "render/surface.h"
#include "render/text/text_draw.h"

namespace quorel {
namespace {

// Runs `body` per iteration after `reset` (untimed) and sets the byte rate
// and the ratio to memcpy.
template <class F, class R>
void run(benchmark::State& state, std::size_t bytes, F&& body, R&& reset) {
  const double mean = bench::timed_loop(state, body, reset);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  bench::set_memcpy_ratio(state, mean, bytes);
}

template <class F>
void run(benchmark::State& state, std::size_t bytes, F&& body) {
  run(state, bytes, body, [] {});
}

std::uint32_t w_of(const benchmark::State& s) { return static_cast<std::uint32_t>(s.range(0)); }
std::uint32_t h_of(const benchmark::State& s) { return static_cast<std::uint32_t>(s.range(1)); }
std::size_t bytes_of(const benchmark::State& s) {
  return static_cast<std::size_t>(w_of(s)) * h_of(s) * 4;
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint8_t> a(bytes_of(state), 1);
  std::vector<std::uint8_t> b(bytes_of(state), 2);
  run(state, bytes_of(state), [&] { std::memcpy(b.data(), a.data(), a.size()); });
}

void BM_BlitCopy(benchmark::State& state) {
  const Surface src = fixtures::noise_surface(w_of(state), h_of(state), -1, 1);
  Surface dst = fixtures::noise_surface(w_of(state), h_of(state), 255, 2);
  BlitParams p;
  p.blend = BlendMode::Copy;
  run(state, bytes_of(state), [&] { blit_scaled(dst, src, p); });
}

void blit_normal(benchmark::State& state, int dst_alpha) {
  const Surface src = fixtures::noise_surface(w_of(state), h_of(state), -1, 3);
  const Surface start = fixtures::noise_surface(w_of(state), h_of(state), dst_alpha, 4);
  Surface dst = start;
  BlitParams p;
  run(
      state, bytes_of(state), [&] { blit_scaled(dst, src, p); },
      [&] { std::memcpy(dst.pixels.data(), start.pixels.data(), start.pixels.size()); });
}
void BM_BlitNormalOntoOpaque(benchmark::State& state) { blit_normal(state, 255); }
void BM_BlitNormalOntoTranslucent(benchmark::State& state) { blit_normal(state, -1); }

// A drawn layer as text and sprites make it: solid discs with antialiased
// rims on a clear background, so most pixels have alpha 0 or 255.
Surface disc_layer(std::uint32_t w, std::uint32_t h) {
  Surface s = fixtures::noise_surface(w, h, 0, 15);
  const float radius = 18.0f;
  const float spacing = 48.0f;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const float fx = std::fmod(static_cast<float>(x), spacing) - spacing / 2;
      const float fy = std::fmod(static_cast<float>(y), spacing) - spacing / 2;
      const float cover = std::clamp(radius + 0.5f - std::sqrt(fx * fx + fy * fy), 0.0f, 1.0f);
      s.pixels[(static_cast<std::size_t>(y) * w + x) * 4 + 3] =
          static_cast<std::uint8_t>(cover * 255.0f + 0.5f);
    }
  }
  return s;
}

// That layer onto a work buffer of one translucency (a message window) or a
// clear one (nothing drawn yet). The buffer is restored before every blit,
// outside the timed region, so each one sees the same frame.
void blit_layer(benchmark::State& state, int dst_alpha) {
  const Surface src = disc_layer(w_of(state), h_of(state));
  const Surface start = fixtures::noise_surface(w_of(state), h_of(state), dst_alpha, 16);
  Surface dst = start;
  BlitParams p;
  run(
      state, bytes_of(state), [&] { blit_scaled(dst, src, p); },
      [&] { std::memcpy(dst.pixels.data(), start.pixels.data(), start.pixels.size()); });
}
void BM_BlitLayerOntoTranslucent(benchmark::State& state) { blit_layer(state, 160); }
void BM_BlitLayerOntoClear(benchmark::State& state) { blit_layer(state, 0); }
// The usual frame: a sprite layer onto the opaque back buffer.
void BM_BlitLayerOntoOpaque(benchmark::State& state) { blit_layer(state, 255); }

void BM_FillRectNormal(benchmark::State& state) {
  const Surface start = fixtures::noise_surface(w_of(state), h_of(state), 255, 5);
  Surface dst = start;
  run(
      state, bytes_of(state),
      [&] {
        fill_rect(dst, Rect{0, 0, w_of(state), h_of(state)}, rgba(10, 20, 30, 128),
                  BlendMode::Normal);
      },
      [&] { std::memcpy(dst.pixels.data(), start.pixels.data(), start.pixels.size()); });
}

void BM_StoreCopyRect(benchmark::State& state) {
  CdibStore store(w_of(state), h_of(state), 4);
  (void)store.set_layer(1, fixtures::noise_surface(w_of(state), h_of(state), -1, 6));
  run(state, bytes_of(state), [&] { (void)store.copy_rect(0, 1, 0, 0, std::nullopt, true); });
}

void BM_StoreCopyRectSelfShift(benchmark::State& state) {
  CdibStore store(w_of(state), h_of(state), 4);
  (void)store.set_layer(1, fixtures::noise_surface(w_of(state), h_of(state), -1, 6));
  run(state, bytes_of(state), [&] { (void)store.copy_rect(1, 1, 1, 1, std::nullopt, true); });
}

void BM_StoreBlendAlpha(benchmark::State& state) {
  CdibStore store(w_of(state), h_of(state), 4);
  (void)store.set_layer(1, fixtures::noise_surface(w_of(state), h_of(state), -1, 7));
  run(state, bytes_of(state), [&] { (void)store.blend_rect_alpha(0, 1, 0, 0, std::nullopt); });
}

void BM_StoreBlendConst(benchmark::State& state) {
  CdibStore store(w_of(state), h_of(state), 4);
  (void)store.set_layer(1, fixtures::noise_surface(w_of(state), h_of(state), -1, 8));
  run(state, bytes_of(state), [&] { (void)store.blend_rect_const(0, 1, 0, 0, std::nullopt, 100); });
}

void BM_StoreFill(benchmark::State& state) {
  CdibStore store(w_of(state), h_of(state), 4);
  const Rect all{0, 0, w_of(state), h_of(state)};
  run(state, bytes_of(state), [&] { (void)store.fill_rect(0, all, 0x80102030u, true); });
}

void BM_StoreHalve(benchmark::State& state) {
  CdibStore store(w_of(state), h_of(state), 4);
  (void)store.set_layer(0, fixtures::noise_surface(w_of(state), h_of(state), -1, 9));
  const Rect all{0, 0, w_of(state), h_of(state)};
  run(state, bytes_of(state), [&] { (void)store.halve_rect(0, all); });
}

void BM_StoreSetAlpha(benchmark::State& state) {
  CdibStore store(w_of(state), h_of(state), 4);
  const Rect all{0, 0, w_of(state), h_of(state)};
  run(state, bytes_of(state), [&] { (void)store.set_alpha_rect(0, all, 77); });
}

void BM_ShiftSurface(benchmark::State& state) {
  const Surface src = fixtures::noise_surface(w_of(state), h_of(state), 255, 10);
  run(state, bytes_of(state), [&] {
    Surface out = shift_surface(src, 5, -3);
    benchmark::DoNotOptimize(out.pixels.data());
  });
}

void BM_CompositeWithTable(benchmark::State& state) {
  const Surface over = fixtures::noise_surface(w_of(state), h_of(state), -1, 11);
  const Surface under = fixtures::noise_surface(w_of(state), h_of(state), 255, 12);
  run(state, bytes_of(state), [&] {
    Surface out = composite_with_table(over, under);
    benchmark::DoNotOptimize(out.pixels.data());
  });
}

void fade_step(benchmark::State& state, bool masked) {
  const Surface picture = fixtures::noise_surface(w_of(state), h_of(state), -1, 13);
  std::optional<Bytes> mask;
  if (masked) {
    const Surface noise = fixtures::noise_surface(w_of(state), h_of(state), -1, 14);
    mask.emplace(picture.pixel_count());
    for (std::size_t i = 0; i < mask->size(); ++i) (*mask)[i] = noise.pixels[i * 4];
  }
  auto sprite = FadeSprite::capture(picture, mask, 1, 32, false, false);
  if (!sprite) {
    state.SkipWithError("capture failed");
    return;
  }
  FadeSprite& f = *sprite;
  run(state, bytes_of(state), [&] {
    if (!f.step()) {
      f.progress = 0;
      f.active = true;
    }
  });
}
void BM_FadeStep(benchmark::State& state) { fade_step(state, false); }
void BM_FadeStepMasked(benchmark::State& state) { fade_step(state, true); }

// A character portrait as the runtime draws it over the frame: a canvas-size
// picture, clear but for an opaque figure with antialiased edges in its right
// half (head and shoulders down to the bottom edge).
Surface portrait_layer(std::uint32_t w, std::uint32_t h) {
  Surface s = fixtures::noise_surface(w, h, 255, 21);
  const float cx = static_cast<float>(w) * 0.72f;
  const float head_y = static_cast<float>(h) * 0.28f;
  const float head_r = static_cast<float>(h) * 0.15f;
  const float body_top = static_cast<float>(h) * 0.42f;
  const float body_half = static_cast<float>(w) * 0.17f;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const float fx = static_cast<float>(x) + 0.5f - cx;
      const float fy = static_cast<float>(y) + 0.5f;
      const float head = head_r - std::sqrt(fx * fx + (fy - head_y) * (fy - head_y));
      const float body = std::min(body_half - std::fabs(fx), fy - body_top);
      const float cover = std::clamp(std::max(head, body) + 0.5f, 0.0f, 1.0f);
      s.pixels[(static_cast<std::size_t>(y) * w + x) * 4 + 3] =
          static_cast<std::uint8_t>(cover * 255.0f + 0.5f);
    }
  }
  return s;
}

// 200 characters of Japanese in UTF-8: kana, kanji, punctuation, brackets.
std::string japanese_page() {
  const std::u32string pattern =
      U"「きょうはいい天気ですね。」あのひとはそういって、日本語のほんをよみました。";
  std::string out;
  for (std::size_t i = 0; i < 200; ++i) {
    const char32_t c = pattern[i % pattern.size()];
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The script's text layer: a canvas-size transparent picture with a page of
// 22 px text, outline and shadow on, in the dialogue box.
Surface text_layer(std::uint32_t w, std::uint32_t h, const Rect& box, std::string& font_label) {
  Surface layer(w, h);
  const auto font = fixtures::installed_cjk_font();
  if (!font) return layer;
  auto renderer = TextRenderer::from_file(*font);
  if (!renderer) return layer;
  font_label = font->filename().string();
  TextStyle style;
  style.size = 22.0f;
  style.wrap_width = static_cast<float>(box.width) - 48.0f;
  style.outline = 1;
  style.outline_radius = 1;
  style.shadow = 1;
  const std::vector<TextSegment> segs = {TextSegment(japanese_page())};
  (void)draw_layout(*renderer, layer, box.x + 24, box.y + 16, segs, style, std::nullopt);
  return layer;
}

// One dialogue frame composed from today's primitives, in the runtime's
// order: the frame becomes a copy of layer 0, the portrait goes over it, the
// dialogue box is filled with the translucent window colour and the text
// layer goes over that. Every iteration starts over from layer 0.
void BM_DialogueFrame(benchmark::State& state) {
  const std::uint32_t w = w_of(state);
  const std::uint32_t h = h_of(state);
  const Rect box{40, static_cast<std::int32_t>(h) * 2 / 3, w - 80, h / 3 - 20};
  const Surface layer0 = fixtures::noise_surface(w, h, 255, 20);
  const Surface portrait = portrait_layer(w, h);
  std::string font_label = "no CJK font installed: text layer empty";
  const Surface text = text_layer(w, h, box, font_label);
  Surface frame(w, h);
  const BlitParams over;
  run(state, bytes_of(state), [&] {
    frame.pixels = layer0.pixels;
    blit_scaled(frame, portrait, over);
    fill_rect(frame, box, rgba(16, 24, 64, 176), BlendMode::Normal);
    blit_scaled(frame, text, over);
    benchmark::DoNotOptimize(frame.pixels.data());
  });
  state.SetLabel(font_label);
}

#define QUOREL_SIZES \
  ->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMicrosecond)->UseManualTime()
BENCHMARK(BM_Memcpy) QUOREL_SIZES;
BENCHMARK(BM_BlitCopy) QUOREL_SIZES;
BENCHMARK(BM_BlitNormalOntoOpaque) QUOREL_SIZES;
BENCHMARK(BM_BlitNormalOntoTranslucent) QUOREL_SIZES;
BENCHMARK(BM_BlitLayerOntoTranslucent) QUOREL_SIZES;
BENCHMARK(BM_BlitLayerOntoClear) QUOREL_SIZES;
BENCHMARK(BM_BlitLayerOntoOpaque) QUOREL_SIZES;
BENCHMARK(BM_FillRectNormal) QUOREL_SIZES;
BENCHMARK(BM_StoreCopyRect) QUOREL_SIZES;
BENCHMARK(BM_StoreCopyRectSelfShift) QUOREL_SIZES;
BENCHMARK(BM_StoreBlendAlpha) QUOREL_SIZES;
BENCHMARK(BM_StoreBlendConst) QUOREL_SIZES;
BENCHMARK(BM_StoreFill) QUOREL_SIZES;
BENCHMARK(BM_StoreHalve) QUOREL_SIZES;
BENCHMARK(BM_StoreSetAlpha) QUOREL_SIZES;
BENCHMARK(BM_ShiftSurface) QUOREL_SIZES;
BENCHMARK(BM_CompositeWithTable) QUOREL_SIZES;
BENCHMARK(BM_FadeStep) QUOREL_SIZES;
BENCHMARK(BM_FadeStepMasked) QUOREL_SIZES;
BENCHMARK(BM_DialogueFrame) QUOREL_SIZES;

}  // namespace
}  // namespace quorel
