// Shortcuts for the tests of what the runtime draws and plays: a host that
// draws with the fixture font, text events, small pictures and sounds, and
// the missing-asset list as "Kind:name" texts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime_test_support.h"

namespace quorel::testing {

// A host of the game folder (800 x 600) whose text is drawn with the fixture
// font alone.
std::unique_ptr<RuntimeHost> drawing_host(const TestGame& g);
// Gives a runtime the fixture font as its only font.
void use_fixture_font(Runtime& rt);

// A text piece for layer `layer` at (x, y) with the box (40, 440)-(760, 580).
TextEvent text_piece(std::string text, std::int32_t layer = 1, std::int32_t x = 40,
                     std::int32_t y = 440, std::int32_t msg_id = 0);
TextEvent newline_event();

// A w x h PNG or BMP of one colour (R, G, B, A).
Bytes solid_png(std::uint32_t w, std::uint32_t h, Rgba colour);
Bytes solid_bmp(std::uint32_t w, std::uint32_t h, Rgba colour);
Surface solid_surface(std::uint32_t w, std::uint32_t h, Rgba colour);

// A WAV file of `frames` mono 16-bit frames at `rate`, every sample `value`.
Bytes tone_wav(std::uint32_t frames, std::uint32_t rate = 22050, std::int16_t value = 8000);

// "Layer:nosuch" for each missing asset, oldest first.
std::vector<std::string> missing_list(const AssetFs& assets);

// A play command for one channel of a bus.
inline AudioCommand play(std::string name, std::int32_t channel, bool looping = false) {
  return AudioCommand{AudioCommand::Play{std::move(name), channel, looping}};
}

}  // namespace quorel::testing
