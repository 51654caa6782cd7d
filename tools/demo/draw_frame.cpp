/*
 * Renders the sample game's first frame into a PNG. A canvas-size CdibStore receives each
 * layer-archive picture that is_picture_name accepts: the picture is decoded, placed on the next
 * free layer and alpha-blended into layer 0 at its own origin, in list order. A separate Surface
 * then gets the message window and the first page of script text. It goes onto the layer after the
 * last picture and is blended at 0,0, so the text lies over every picture. The store's back buffer
 * is PNG-encoded and written; store, decode, encode and write failures end the run, while a
 * missing font only leaves the text undrawn.
 */
#include "demo/draw_frame.h"

#include <algorithm>
#include <optional>

#include "demo/output_file.h"
#include "encoding/encoding.h"
#include "formats/image.h"
#include "formats/png_encode.h"
#include "render/cdib.h"
#include "render/text/text_draw.h"
#include "render/text/text_renderer.h"

namespace quorel::demo {
namespace {

namespace fs = std::filesystem;

// Layer 0 is the composition target, so pictures take layers from 1 upward and one layer is always
// left over for the text.
constexpr std::size_t kLayerCount = 32;  // as the engine's layer store
constexpr std::int32_t kMargin = 16;
constexpr std::int32_t kPadding = 18;
constexpr float kTextSize = 24.0f;

// Decides by the extension after the last dot; a name with no dot is never a picture.
bool is_picture_name(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  // OR-ing 0x20 folds ASCII upper-case letters to lower case, so "BG.PNG" matches "png".
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c | 0x20); });
  return ext == "akb" || ext == "rmt" || ext == "png" || ext == "jpg" || ext == "bmp" ||
         ext == "gif";
}

// The message window: the INI's colour and alpha, a light frame, and the
// text inside it.
Rect message_window(std::uint32_t width, std::uint32_t height) {
  // The window is 140 pixels tall, or a third of a shorter screen. For 800x600 it is 768x140 at
  // (16, 444); a 300-pixel-high screen gets 100 pixels. Both sizes are clamped to at least 1, so a
  // tiny screen still yields a non-empty rect.
  const std::int32_t h = std::min<std::int32_t>(140, static_cast<std::int32_t>(height) / 3);
  const std::int32_t w = std::max<std::int32_t>(1, static_cast<std::int32_t>(width) - 2 * kMargin);
  return {kMargin, static_cast<std::int32_t>(height) - h - kMargin, static_cast<std::uint32_t>(w),
          static_cast<std::uint32_t>(std::max(h, 1))};
}

}  // namespace

// Only these fixed paths are tried, in list order, and each is kept only if it is a regular file.
// A failed check counts as absent, so the result may be empty.
std::vector<fs::path> system_font_candidates() {
  static const char* const kFonts[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc",
  };
  std::vector<fs::path> found;
  for (const char* f : kFonts) {
    std::error_code ec;
    if (fs::is_regular_file(f, ec)) found.emplace_back(f);
  }
  return found;
}

Result<FrameReport, DemoError> draw_first_frame(const OpenedGame& game,
                                                std::span<const fs::path> fonts,
                                                const fs::path& png_path) {
  FrameReport report;
  // A zero screen dimension is raised to 1 so the store and the text surface are never zero-sized.
  report.width = std::max<std::uint32_t>(game.screen.width, 1);
  report.height = std::max<std::uint32_t>(game.screen.height, 1);
  CdibStore store(report.width, report.height, kLayerCount);

  // AKB+ bases are looked up among the layer pictures, loose files first.
  const PictureLookup lookup = [&game](std::string_view name) -> std::optional<Bytes> {
    // A failed open yields nullopt, leaving decode_image to decide what a missing base means.
    auto bytes = game.assets.open(ResourceKind::Layer, name);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
  };

  // Every picture of the layer archives on a layer of its own, then laid
  // over the back buffer at its own origin.
  std::int64_t layer = 1;
  for (const std::string& name : game.assets.list_names(ResourceKind::Layer)) {
    // Non-pictures are skipped, and so is every picture once layer + 1 reaches kLayerCount. With
    // 32 layers, pictures fill 1 to 30 and the text layer still gets 31.
    if (!is_picture_name(name) || layer + 1 >= static_cast<std::int64_t>(kLayerCount)) continue;
    auto bytes = game.assets.open_logged(ResourceKind::Layer, name);
    if (!bytes) return Err(demo_error("frame", bytes.error()));
    auto picture = decode_image(*bytes, lookup);
    if (!picture) return Err(demo_failure("frame", name + ": " + picture.error().message()));
    // The origin is read here because the picture is moved into the store on the next line.
    const std::int32_t x = picture->origin_x;
    const std::int32_t y = picture->origin_y;
    if (auto r = store.set_layer(layer, std::move(*picture)); !r) {
      return Err(demo_error("frame", r.error()));
    }
    // Each picture is blended right after it is set, so later pictures in list order cover earlier
    // ones where they overlap.
    if (auto r = store.blend_rect_alpha(0, layer, x, y, std::nullopt); !r) {
      return Err(demo_error("frame", r.error()));
    }
    report.pictures.push_back(name);
    ++layer;
  }

  // The text layer: a transparent canvas with the message window.
  Surface text_layer(report.width, report.height);
  const Rect window = message_window(report.width, report.height);
  const GameSettings& s = game.settings;
  // Copy writes the window colour with its alpha as given instead of blending it over the
  // transparent canvas; the outline is then blended normally on top.
  fill_rect(text_layer, window, rgba(s.msg_red, s.msg_green, s.msg_blue, s.msg_alpha),
            BlendMode::Copy);
  draw_rect_outline(text_layer, window, 2, rgba(255, 255, 255, 200), BlendMode::Normal);

  // The report's text is decoded with the game's guessed encoding whether or not a font loads.
  for (const Bytes& line : game.scan.first_page)
    report.text.push_back(decode_text(game.encoding, line));
  // A failure here is not fatal: its message goes to font_error and the frame is composed without
  // text.
  auto renderer = TextRenderer::from_candidates(fonts, std::span<const fs::path>());
  if (renderer) {
    for (const fs::path& p : renderer->font_paths()) report.fonts.push_back(p.string());
    // The page's lines are joined with '\n' into a single segment, so one draw_layout call lays
    // out the whole page.
    std::string joined;
    for (const std::string& line : report.text) {
      if (!joined.empty()) joined += '\n';
      joined += line;
    }
    const TextSegment segments[] = {TextSegment(joined)};
    TextStyle style;
    style.size = kTextSize;
    style.line_height = kTextSize * 1.5f;
    // The wrap width leaves kPadding on both sides, e.g. 768 - 36 = 732 for an 800-pixel screen.
    style.wrap_width = static_cast<float>(window.width) - 2.0f * kPadding;
    style.shadow = 1;
    const LayoutResult layout = draw_layout(*renderer, text_layer, window.x + kPadding,
                                            window.y + kPadding, segments, style, window);
    report.glyphs = layout.glyphs.size();
    report.text_drawn = true;
  } else {
    report.font_error = renderer.error().message();
  }

  // Here layer is one past the last picture placed, or 1 when there were none, so the text sits
  // above every picture.
  if (auto r = store.set_layer(layer, std::move(text_layer)); !r) {
    return Err(demo_error("frame", r.error()));
  }
  if (auto r = store.blend_rect_alpha(0, layer, 0, 0, std::nullopt); !r) {
    return Err(demo_error("frame", r.error()));
  }

  // The PNG's size is recorded before writing; a write failure is returned as write_output_file
  // reports it.
  auto png = encode_png(store.back_buffer());
  if (!png) return Err(demo_error("frame", png.error()));
  report.png_bytes = png->size();
  QUOREL_TRY_VOID(write_output_file(png_path, *png));
  return report;
}

}  // namespace quorel::demo
