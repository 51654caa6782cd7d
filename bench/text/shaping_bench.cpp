// The shaped text path: font runs over mixed scripts (cold caches and warm),
// HarfBuzz shaping of short runs, and the message window fitting a long
// Japanese body (whole, and its wrapping at every size alone), each beside a
// memcpy of comparable bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "benchmarking/timed_loop.h"
#include "encoding/unicode.h"
#include "fixtures/text/font_builder.h"
#include "fixtures/text/system_fonts.h"
#include "render/text/font_runs.h"
#include "render/text/line_wrap.h"
#include "render/text/message_window.h"
#include "render/text/shaping.h"

namespace quorel {
namespace {

const std::filesystem::path kNoto = "/usr/share/fonts/truetype/noto";

std::string utf8_of(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) utf8_append(out, c);
  return out;
}

std::string repeat_to(std::u32string_view pattern, std::size_t count) {
  std::u32string out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(pattern[i % pattern.size()]);
  return utf8_of(out);
}

// 1,000 characters of Latin, Japanese, Arabic and Hebrew.
std::string mixed_text() {
  return repeat_to(U"Hello, world! こんにちは、世界。 مرحبا بالعالم שלום עולם 123 ", 1000);
}

std::string japanese_body() {
  return repeat_to(U"「きょうはいい天気ですね。」あのひとはそういって、日本語のほんをよみました。",
                   400);
}

// Links (or copies) a font into `dir` so that its path is new to the caches.
void place_font(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::create_hard_link(from, to, ec);
  if (ec) std::filesystem::copy_file(from, to, ec);
}

// A font folder for the mixed text: the fixture for Latin and kana, Noto for
// Arabic and Hebrew when installed.
void fill_font_dir(const std::filesystem::path& dir) {
  fixtures::write_file(dir / "NotoSans-Regular.ttf",
                       fixtures::build_fixture_font(fixtures::standard_fixture_spec()));
  for (const char* name : {"NotoNaskhArabic-Regular.ttf", "NotoSansHebrew-Regular.ttf"}) {
    if (std::filesystem::exists(kNoto / name)) place_font(kNoto / name, dir / name);
  }
}

void BM_FontRunsMixedCold(benchmark::State& state) {
  const std::string text = mixed_text();
  // Each iteration gets font paths the process-wide caches have not seen.
  constexpr int kIterations = 20;
  std::vector<std::unique_ptr<fixtures::TempDir>> dirs;
  for (int i = 0; i < kIterations; ++i) {
    dirs.push_back(std::make_unique<fixtures::TempDir>());
    fill_font_dir(dirs.back()->path());
  }
  std::size_t next = 0;
  for (auto _ : state) {
    TextContext context;
    context.font_dirs = {dirs[next++ % dirs.size()]->path()};
    benchmark::DoNotOptimize(font_runs(text, context));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FontRunsMixedCold)->Unit(benchmark::kMicrosecond)->Iterations(20);

void BM_FontRunsMixedWarm(benchmark::State& state) {
  fixtures::TempDir dir;
  fill_font_dir(dir.path());
  TextContext context;
  context.font_dirs = {dir.path()};
  const std::string text = mixed_text();
  benchmark::DoNotOptimize(font_runs(text, context));
  for (auto _ : state) benchmark::DoNotOptimize(font_runs(text, context));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FontRunsMixedWarm)->Unit(benchmark::kMicrosecond);

void BM_ShapeRun200x20(benchmark::State& state) {
  const auto fixture = fixtures::build_fixture_font(fixtures::standard_fixture_spec());
  FontFacePtr face = load_font_face(kNoto / "NotoSans-Regular.ttf", 0);
  const std::span<const std::uint8_t> bytes =
      face ? face->bytes() : std::span<const std::uint8_t>(fixture);
  std::vector<std::string> runs;
  for (int i = 0; i < 200; ++i)
    runs.push_back(repeat_to(U"The quick brown fox jumps over", 20 + i % 3 - 1));
  for (auto _ : state) {
    for (const auto& run : runs) benchmark::DoNotOptimize(shape_run(bytes, 0, run, 22.0f, false));
  }
  state.SetLabel(face ? "NotoSans" : "fixture");
}
BENCHMARK(BM_ShapeRun200x20)->Unit(benchmark::kMicrosecond);

// The installed CJK font; none (and the benchmark skipped) without one.
std::optional<std::filesystem::path> cjk_font_or_skip(benchmark::State& state) {
  auto path = fixtures::installed_cjk_font();
  if (!path) state.SkipWithError("no CJK font installed");
  return path;
}

// The window: 760 x 150 px, so a 400-character body shrinks from 72 to 13 px,
// drawn with outline and shadow onto a transparent canvas restored before
// every iteration (outside the timed region), in the installed CJK font.
void BM_MessageWindow400Japanese(benchmark::State& state) {
  const auto cjk = cjk_font_or_skip(state);
  if (!cjk) return;
  TextContext context;
  context.fallback_font_files = {*cjk};
  auto renderer = TextRenderer::from_file(*cjk);
  if (!renderer) {
    state.SkipWithError("the CJK font does not load");
    return;
  }
  const std::string body = japanese_body();
  TextStyle style;
  style.size = 72.0f;
  style.outline = 1;
  style.shadow = 1;
  const Surface clean(800, 200);
  Surface surface = clean;
  std::vector<TextLayoutBlock> blocks;
  const double mean = bench::timed_loop(
      state,
      [&] {
        benchmark::DoNotOptimize(draw_message_window(*renderer, surface, Rect{20, 20, 760, 150},
                                                     std::string("Speaker"), body, style,
                                                     0xFF00FFFFu, false, context, &blocks));
      },
      [&] {
        blocks.clear();
        std::memcpy(surface.pixels.data(), clean.pixels.data(), clean.pixels.size());
      });
  bench::set_memcpy_ratio(state, mean, clean.pixels.size());
  state.SetLabel(cjk->filename().string());
}
BENCHMARK(BM_MessageWindow400Japanese)->Unit(benchmark::kMillisecond)->UseManualTime();

// The fitting alone: the body wrapped at every size the window tries, 72 px
// down to 13 px, through one memo, a dozen lines at most each.
void BM_WrapBody400JapaneseAllSizes(benchmark::State& state) {
  const auto cjk = cjk_font_or_skip(state);
  if (!cjk) return;
  TextContext context;
  context.fallback_font_files = {*cjk};
  const std::string body = japanese_body();
  std::size_t lines = 0;
  for (auto _ : state) {
    ShapeMemo memo;
    for (int size = 72; size >= 13; size -= size > 14 ? 2 : 1) {
      const auto wrapped =
          wrap_lines_limited(body, static_cast<std::uint32_t>(size), 732, false, context, memo, 12);
      lines += wrapped.size();
      benchmark::DoNotOptimize(wrapped.data());
    }
  }
  benchmark::DoNotOptimize(lines);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.SetLabel(cjk->filename().string());
}
BENCHMARK(BM_WrapBody400JapaneseAllSizes)->Unit(benchmark::kMillisecond);

// Physical baseline: copying the Japanese body's bytes.
void BM_MemcpyJapaneseBody(benchmark::State& state) {
  const std::string body = japanese_body();
  std::string out(body.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), body.data(), body.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_MemcpyJapaneseBody);

// Physical baseline: copying the pixels of the window's frame.
void BM_MemcpyFrame800x200(benchmark::State& state) {
  std::vector<std::uint8_t> src(800 * 200 * 4, 7), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_MemcpyFrame800x200);

// Physical baseline: copying the mixed text's bytes.
void BM_MemcpyMixedText(benchmark::State& state) {
  const std::string text = mixed_text();
  std::string out(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemcpyMixedText);

}  // namespace
}  // namespace quorel
