/*
 * Helpers shared by the runtime tests. TestGame opens a Runtime, or builds a RuntimeHost, over its
 * temporary game and save folders and throws on any failure; the other helpers build scripts,
 * start a tone in a mixer and read a file whole.
 */
#include "runtime_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "arc/vfs.h"

namespace quorel::testing {

RuntimeConfig TestGame::config() const {
  RuntimeConfig c;
  c.game_root = game.root().string();
  c.save_root = save.root().string();
  return c;
}

std::unique_ptr<Runtime> TestGame::open() const { return open(config()); }

std::unique_ptr<Runtime> TestGame::open(RuntimeConfig c) const {
  auto rt = Runtime::open(std::move(c));
  if (!rt) throw std::runtime_error(rt.error().message());
  return std::move(rt).value();
}

std::unique_ptr<RuntimeHost> TestGame::host() const { return host(save.root()); }

// The host gets the settings an empty INI gives, plus 800x600 and 44100 Hz.
std::unique_ptr<RuntimeHost> TestGame::host(const std::filesystem::path& save_root) const {
  auto assets = mount_game_dir(game.root());
  if (!assets) throw std::runtime_error(assets.error().message());
  return std::make_unique<RuntimeHost>(std::move(assets).value(), save_root,
                                       GameSettings::from_ini(IniDocument{}), 800, 600, 44100,
                                       std::nullopt);
}

Bytes script_bytes(const std::function<void(fixtures::MesAssembler&)>& body, MesLayout layout) {
  fixtures::MesAssembler a(layout);
  body(a);
  a.op(OpKind::Exit);
  return a.build();
}

void play_tone(Mixer& mixer, std::uint8_t bus, bool loop) {
  DecodedAudio tone;
  tone.sample_rate = 44100;
  tone.channels = 2;
  // 2 × 44100 interleaved samples make one second of stereo at a constant 0.25.
  tone.samples.assign(2 * 44100, 0.25f);
  PlayRequest req;
  req.bus = bus;
  req.loop_spec = loop ? LoopSpec::whole() : LoopSpec::off();
  ASSERT_TRUE(mixer.play(std::move(tone), req));
}

std::optional<Bytes> file_bytes(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  // A path that cannot be opened gives nullopt, so a missing file differs from an empty one.
  if (!f) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace quorel::testing
