/*
 * Builds the shared inputs that screen tests feed the runtime. The font helpers parse the
 * generated fixture font into a fresh `TextRenderer` on each call and install it in the host's
 * dialogue renderer. If the font cannot be parsed they throw, so a broken fixture fails at setup.
 * The event helpers give text pieces a fixed size, colour and dialogue box. The image and sound
 * helpers turn one colour or one sample value into PNG, BMP, raw surface or WAV bytes.
 * `missing_list` flattens the asset store's missing entries into "Kind:path" strings for simple
 * searching.
 */
#include "screen_test_support.h"

#include "fixtures/audio/wav_fixture.h"
#include "fixtures/formats/standard_images.h"
#include "fixtures/text/font_builder.h"

namespace quorel::testing {

namespace {

// The callers return no error value, so a parse failure is raised as an exception carrying the
// renderer's own message.
TextRenderer fixture_renderer() {
  auto r =
      TextRenderer::from_bytes(fixtures::build_fixture_font(fixtures::standard_fixture_spec()));
  if (!r) throw std::runtime_error(r.error().message());
  return std::move(r).value();
}

}  // namespace

std::unique_ptr<RuntimeHost> drawing_host(const TestGame& g) {
  auto host = g.host();
  // The renderer is installed before the host is handed back, so the test's first frame already
  // draws text with the fixture font.
  host->dialogue.text_renderer.edit().emplace(fixture_renderer());
  return host;
}

void use_fixture_font(Runtime& rt) {
  rt.host->dialogue.text_renderer.edit().emplace(fixture_renderer());
}

TextEvent text_piece(std::string text, std::int32_t layer, std::int32_t x, std::int32_t y,
                     std::int32_t msg_id) {
  TextEvent e;
  e.text = std::move(text);
  e.target_layer = layer;
  e.cursor_x = x;
  e.cursor_y = y;
  e.msg_id = msg_id;
  // Every piece gets the same style: size 24, white 0xFFFFFF, and the box (40, 440)-(760, 580).
  // The default cursor (40, 440) therefore puts a piece at the box's top-left corner.
  e.font_size = 24;
  e.color_rgb = 0xFFFFFF;
  e.box_left = 40;
  e.box_top = 440;
  e.box_right = 760;
  e.box_bottom = 580;
  return e;
}

// Only `is_newline` is set; text, layer and box keep their `TextEvent` defaults.
TextEvent newline_event() {
  TextEvent e;
  e.is_newline = true;
  return e;
}

Bytes solid_png(std::uint32_t w, std::uint32_t h, Rgba colour) {
  fixtures::PngDesc d;
  d.width = w;
  d.height = h;
  // Appends the four RGBA bytes once per pixel in row order, so a 2 x 2 picture gives 16 bytes. `w
  // * h` is multiplied in 32 bits here.
  for (std::uint32_t i = 0; i < w * h; ++i)
    d.rows.insert(d.rows.end(), colour.begin(), colour.end());
  return fixtures::write_png(d);
}

Bytes solid_bmp(std::uint32_t w, std::uint32_t h, Rgba colour) {
  fixtures::BmpDesc d;
  d.width = static_cast<std::int32_t>(w);
  d.height = static_cast<std::int32_t>(h);
  d.bits_per_pixel = 24;
  // Each pixel is packed as 0xRRGGBB and alpha is dropped because the BMP is 24-bit. For example,
  // {0, 0, 255, 255} gives 0x0000FF. The count is widened to `size_t` before multiplying.
  d.pixels.assign(std::size_t{w} * h,
                  (std::uint32_t{colour[0]} << 16) | (std::uint32_t{colour[1]} << 8) | colour[2]);
  return fixtures::write_bmp(d);
}

Surface solid_surface(std::uint32_t w, std::uint32_t h, Rgba colour) {
  Surface s(w, h);
  // Steps four bytes at a time, which treats `pixels` as packed RGBA and writes the colour into
  // each pixel's four bytes.
  for (std::size_t i = 0; i < s.pixels.size(); i += 4) {
    std::copy(colour.begin(), colour.end(), s.pixels.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return s;
}

Bytes tone_wav(std::uint32_t frames, std::uint32_t rate, std::int16_t value) {
  // Writes `frames` copies of `value` as 16-bit PCM. With the default rate, `tone_wav(4410)` lasts
  // 0.2 s and `tone_wav(44100)` lasts 2 s.
  const auto wav =
      fixtures::audio::make_wav(fixtures::audio::wav_spec(1, 1, rate, 16),
                                fixtures::audio::pcm16(std::vector<std::int16_t>(frames, value)));
  return Bytes(wav.begin(), wav.end());
}

std::vector<std::string> missing_list(const AssetFs& assets) {
  std::vector<std::string> out;
  for (const MissingAsset& m : assets.missing_assets()) {
    // An entry with no kind is shown as "Any". A layer picture named "nosuch" becomes
    // "Layer:nosuch". The order is whatever `missing_assets()` returns.
    out.push_back(std::string(m.kind ? resource_kind_name(*m.kind) : "Any") + ":" + m.path);
  }
  return out;
}

}  // namespace quorel::testing
