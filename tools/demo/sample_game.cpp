#include "demo/sample_game.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string_view>
#include <system_error>
#include <vector>

#include "demo/output_file.h"
#include "demo/script_calls.h"
#include "encoding/encoding.h"
#include "fixtures/arc/arc_writer.h"
#include "fixtures/audio/wav_fixture.h"
#include "fixtures/formats/engine_images.h"
#include "fixtures/script/mes_assembler.h"
#include "formats/akb.h"

namespace quorel::demo {
namespace {

namespace fs = std::filesystem;
using fixtures::MesAssembler;

constexpr std::uint16_t kCanvasWidth = 640;   // one of the known frame-buffer sizes,
constexpr std::uint16_t kCanvasHeight = 480;  // so the size probe finds it
constexpr std::int32_t kSpriteX = 512;
constexpr std::int32_t kSpriteY = 24;
constexpr std::uint32_t kSpriteSide = 96;

std::string sjis(std::string_view utf8) {
  const Bytes b = encode_sjis(utf8);
  return std::string(b.begin(), b.end());
}

// Two pages of dialogue: the first shows two lines, plays the chime and
// waits for a click; the second shows one line and waits again.
Bytes start_script(std::string_view sound) {
  MesAssembler a(MesLayout::OneTable);
  a.label("start")
      .msg_id(1)
      .text(sjis("ようこそ、サンプルゲームへ。"))
      .newline()
      .text(sjis("画面をタップすると次へ進みます。"))
      .push_int(0)  // channel
      .push_str(sound)
      .syscall(kEffectCategory, 1)
      .args({0})
      .syscall(kExecCategory, 0)
      .msg_id(2)
      .text(sjis("これで最後のページです。"))
      .args({0})
      .syscall(kExecCategory, 0)
      .op(OpKind::Exit)
      .table1("start");
  return a.build();
}

// The background: a vertical dusk gradient with faint diagonal bands,
// stored whole-canvas as 24-bit AKB.
Bytes background_akb() {
  std::vector<std::uint8_t> rgba(std::size_t{kCanvasWidth} * kCanvasHeight * 4);
  for (std::uint32_t y = 0; y < kCanvasHeight; ++y) {
    for (std::uint32_t x = 0; x < kCanvasWidth; ++x) {
      const std::size_t at = (std::size_t{y} * kCanvasWidth + x) * 4;
      const std::uint32_t band = ((x + y) / 40) % 2 == 0 ? 0 : 10;
      rgba[at + 0] = static_cast<std::uint8_t>(40 + y * 150 / kCanvasHeight + band);
      rgba[at + 1] = static_cast<std::uint8_t>(60 + y * 60 / kCanvasHeight + band);
      rgba[at + 2] = static_cast<std::uint8_t>(150 - y * 90 / kCanvasHeight + band);
      rgba[at + 3] = 255;
    }
  }
  fixtures::AkbDesc d;
  d.width = kCanvasWidth;
  d.height = kCanvasHeight;
  d.flags = kAkbRgb24 | 0xFF;  // the low byte is the alpha of 24-bit pixels
  d.x1 = kCanvasWidth;
  d.y1 = kCanvasHeight;
  d.stored = fixtures::akb_stored_rows(rgba, kCanvasWidth, kCanvasHeight, true);
  return fixtures::write_akb(d);
}

// The sprite: a soft-edged golden disc that carries its own screen position.
Bytes sprite_rmt() {
  std::vector<std::uint8_t> rgba(std::size_t{kSpriteSide} * kSpriteSide * 4);
  const double c = (kSpriteSide - 1) / 2.0;
  for (std::uint32_t y = 0; y < kSpriteSide; ++y) {
    for (std::uint32_t x = 0; x < kSpriteSide; ++x) {
      const double r = std::hypot(x - c, y - c) / c;
      const double edge = std::clamp((1.0 - r) * 12.0, 0.0, 1.0);
      const std::size_t at = (std::size_t{y} * kSpriteSide + x) * 4;
      rgba[at + 0] = 250;
      rgba[at + 1] = static_cast<std::uint8_t>(190 + 50 * (1.0 - r) * edge);
      rgba[at + 2] = 60;
      rgba[at + 3] = static_cast<std::uint8_t>(std::lround(edge * 255.0));
    }
  }
  fixtures::RmtDesc d;
  d.x0 = kSpriteX;
  d.y0 = kSpriteY;
  d.x1 = kSpriteX + static_cast<std::int32_t>(kSpriteSide);
  d.y1 = kSpriteY + static_cast<std::int32_t>(kSpriteSide);
  d.stored = fixtures::rmt_stored_rows(rgba, kSpriteSide, kSpriteSide);
  return fixtures::write_rmt(d);
}

// A short two-note chime at 22050 Hz mono, so playing it exercises the
// conversion to the mixer's stereo output rate.
Bytes chime_wav() {
  constexpr std::uint32_t kRate = 22050;
  constexpr std::uint32_t kFrames = kRate * 6 / 10;
  std::vector<std::int16_t> pcm(kFrames);
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double freq = i < kFrames / 2 ? 880.0 : 1318.5;
    const double envelope = std::exp(-4.0 * std::fmod(t, 0.3));
    pcm[i] = static_cast<std::int16_t>(
        std::lround(std::sin(2.0 * 3.14159265358979323846 * freq * t) * envelope * 0.8 * 32767.0));
  }
  const fixtures::audio::ByteVec wav = fixtures::audio::make_wav(
      fixtures::audio::wav_spec(1, 1, kRate, 16), fixtures::audio::pcm16(pcm));
  return Bytes(wav.begin(), wav.end());
}

// The settings INI in Shift_JIS, as the games ship it. The screen size is
// left out so that it is probed from the layer archive.
std::string settings_ini(const std::string& start) {
  std::string ini;
  ini += "; sample game written by quorel_demo\r\n";
  ini += "[cdinfo]\r\nidno=1\r\nname=" + sjis("サンプルゲーム") + "\r\n";
  ini += "[script]\r\nfile=mes.arc\r\nstartup=" + start + "\r\nencode=1\r\n";
  ini += "[layer]\r\nfile=layer.arc\r\n";
  ini += "[effect]\r\nfile=effect.arc\r\nvolume=150\r\n";
  ini += "[msg]\r\nred=16\r\ngreen=24\r\nblue=64\r\nalpha=170\r\n";
  ini += "[font]\r\nface=" + sjis("ＭＳ ゴシック") + "\r\n";
  return ini;
}

}  // namespace

Result<std::vector<std::string>, DemoError> write_sample_game(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec)
    return Err(demo_failure("sample game", "cannot create " + dir.string() + ": " + ec.message()));

  const std::string start = "start.mes";
  const std::string sound = "se_chime.wav";
  try {
    const std::string ini = settings_ini(start);
    QUOREL_TRY_VOID(write_output_file(dir / "quorel.ini", as_bytes(ini)));
    const Bytes script = start_script(sound);
    const Bytes akb = background_akb();
    const Bytes rmt = sprite_rmt();
    const Bytes wav = chime_wav();
    QUOREL_TRY_VOID(write_output_file(
        dir / "mes.arc", fixtures::write_arc(ArchiveLayout::QuorelFixed272Be,
                                             {fixtures::packed_entry(start, script)})));
    QUOREL_TRY_VOID(write_output_file(
        dir / "layer.arc", fixtures::write_arc(ArchiveLayout::QuorelFixed272Be,
                                               {fixtures::plain_entry("bg_dusk.akb", akb),
                                                fixtures::plain_entry("sun.rmt", rmt)})));
    QUOREL_TRY_VOID(write_output_file(
        dir / "effect.arc",
        fixtures::write_arc(ArchiveLayout::QuorelFixed272Be, {fixtures::plain_entry(sound, wav)})));
  } catch (const std::exception& e) {
    // The fixture writers report misuse by throwing.
    return Err(demo_failure("sample game", e.what()));
  }
  return std::vector<std::string>{"quorel.ini", "mes.arc", "layer.arc", "effect.arc"};
}

}  // namespace quorel::demo
