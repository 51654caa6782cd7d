// The host side of a slot save: pictures as base64 PNG, what capture takes,
// and what restore puts back (and leaves empty).
#include <gtest/gtest.h>

#include "common/base64.h"
#include "fixtures/formats/standard_images.h"
#include "fixtures/snapshot/host_snapshot_fixtures.h"
#include "runtime/snapshot_images.h"
#include "screen_test_support.h"
#include "support/runtime_test_access.h"

namespace quorel {
namespace {

using testing::TestGame;
using testing::tone_wav;

// Fills every byte of the buffer with i * 7 + 3 cut to 8 bits, so neighbouring bytes differ and a
// swapped channel or shifted row shows up after a round trip; bytes 0, 1 and 2 are 3, 10 and 17,
// byte 36 is 255 and byte 37 wraps to 6.
Surface pattern(std::uint32_t w, std::uint32_t h) {
  Surface s(w, h);
  for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return s;
}

std::string b64(const Bytes& bytes) { return base64_encode(bytes); }

TEST(SnapshotImages, PicturesRoundTripAsRgbaPngWithOnlyTheThreeChunks) {
  const Surface s = pattern(13, 5);
  const auto text = encode_png_b64(s);
  ASSERT_TRUE(text);
  // The encoded text must be a single unbroken run, with no line breaks or spaces anywhere in it.
  EXPECT_EQ(text->find_first_of("\r\n "), std::string::npos);
  const auto png = base64_decode_lenient(*text);
  ASSERT_TRUE(png);
  const std::string bytes(png->begin(), png->end());
  // A PNG starts with an 8-byte signature, then the IHDR length and type, so IHDR data begins at
  // byte 16: width at 16..19, height at 20..23, bit depth at 24 and colour type at 25.
  EXPECT_EQ(bytes[25], '\x06');  // colour type RGBA
  EXPECT_EQ(bytes[24], '\x08');  // 8-bit
  // Walks the chunks after the signature; each chunk is a 4-byte big-endian length, a 4-byte type,
  // the data and a 4-byte CRC, hence the step of 12 plus the length.
  std::size_t at = 8;
  std::vector<std::string> chunks;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t len = (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
                              (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
                              (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) |
                              std::uint8_t(bytes[at + 3]);
    chunks.push_back(bytes.substr(at + 4, 4));
    at += 12 + len;
  }
  // Any number of IDAT chunks is allowed; once they are removed only IHDR and IEND may be left, so
  // no ancillary chunk is written.
  std::erase(chunks, "IDAT");
  EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IEND"}));
  const auto back = decode_png_b64(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 13u);
  EXPECT_EQ(back->height, 5u);
  // The bytes must match exactly, so the round trip loses nothing, alpha included.
  EXPECT_EQ(back->pixels, s.pixels);
}

TEST(SnapshotImages, WhatCannotBeEncodedOrDecodedGivesNothing) {
  // A zero width or a zero height gives no text.
  EXPECT_FALSE(encode_png_b64(Surface(0, 4)));
  EXPECT_FALSE(encode_png_b64(Surface(4, 0)));
  Surface short_buffer(4, 4);
  // A buffer shorter than its width and height call for is refused.
  short_buffer.pixels.resize(10);
  EXPECT_FALSE(encode_png_b64(short_buffer));

  // The third field is the PNG colour type: 0 is greyscale, 4 is greyscale with alpha and 2 is
  // RGB, followed by the sample bytes.
  fixtures::PngDesc grey{2, 1, 0, 8, false, {10, 20}, {}, {}};
  fixtures::PngDesc grey_alpha{1, 1, 4, 8, false, {10, 20}, {}, {}};
  fixtures::PngDesc rgb{2, 1, 2, 8, false, {1, 2, 3, 4, 5, 6}, {}, {}};
  const auto rgb_back = decode_png_b64(b64(fixtures::write_png(rgb)));
  ASSERT_TRUE(rgb_back);
  // RGB is accepted and widened to RGBA, with alpha 255 added after each pixel's three bytes.
  EXPECT_EQ(rgb_back->pixels, (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
  // Both greyscale kinds are refused.
  EXPECT_FALSE(decode_png_b64(b64(fixtures::write_png(grey))));
  EXPECT_FALSE(decode_png_b64(b64(fixtures::write_png(grey_alpha))));
  // 4097 x 4097 pixels would take more than 64 MiB.
  std::string huge = *encode_png_b64(pattern(1, 1));
  auto png = *base64_decode_lenient(huge);
  // Rewrites the IHDR width and height as big-endian 0x1001, which is 4097; at 4 bytes a pixel
  // that is 67,141,636 bytes, just over the 67,108,864 of 64 MiB.
  png[16] = 0, png[17] = 0, png[18] = 0x10, png[19] = 0x01;
  png[20] = 0, png[21] = 0, png[22] = 0x10, png[23] = 0x01;
  EXPECT_FALSE(decode_png_b64(b64(png)));
  // Text that is not base64, bytes too short to be a PNG and an empty string all give nothing.
  EXPECT_FALSE(decode_png_b64("not base64!"));
  EXPECT_FALSE(decode_png_b64(b64(Bytes{1, 2, 3, 4})));
  EXPECT_FALSE(decode_png_b64(""));
}

// A host of an 800 x 600 game with a looping tone and a one-shot tone.
struct SoundGame {
  // The game whose files the host reads.
  TestGame g;
  std::unique_ptr<RuntimeHost> host;
  // The three sounds are written into the game before the host is built, so play commands can name
  // them.
  SoundGame() {
    g.game.write("loop.wav", tone_wav(22050));
    g.game.write("once.wav", tone_wav(22050));
    g.game.write("other.wav", tone_wav(22050));
    host = g.host();
  }
};

using testing::play;

// The music loop is audible, the effect loop is paused and the voice does not loop, so only the
// music is captured.
TEST(HostSnapshot, OnlyAudibleLoopingSoundsAreCapturedAndRestarted) {
  SoundGame s;
  RuntimeHost& h = *s.host;
  h.audio_command(AudioBus::Music, play("loop", 0, true));
  h.audio_command(AudioBus::Effect, play("other", 2, true));
  h.audio_command(AudioBus::Effect, AudioCommand{AudioCommand::Pause{2}});
  h.audio_command(AudioBus::Voice, play("once", 1, false));
  const HostRuntimeSnapshot snap = h.capture_snapshot();
  EXPECT_EQ(snap.active_audio, (std::vector<SavedAudioTrack>{{AudioBus::Music, 0, "loop", true}}));

  // Adds a non-looping track to the snapshot to show that restore skips it.
  HostRuntimeSnapshot with_silent = snap;
  with_silent.active_audio.push_back({AudioBus::Voice, 4, "once", false});
  h.restore_snapshot(with_silent);
  // After restore only the music channel is left, so restore also dropped the paused effect that
  // was playing before.
  ASSERT_EQ(h.audio.channel_tracks.size(), 1u);
  EXPECT_EQ(h.audio.channel_tracks.begin()->first, std::make_pair(AudioBus::Music, 0));
  EXPECT_EQ(h.audio.mixer.voices().size(), 1u);
  // Capturing again gives exactly the first capture.
  EXPECT_EQ(h.capture_snapshot().active_audio, snap.active_audio);
}

TEST(HostSnapshot, CaptureReadsTheScreenAndRestoreBringsItBack) {
  TestGame g;
  auto h = g.host();
  // The pattern matches the 800 x 600 game, so it fills layer 0.
  const Surface back = pattern(800, 600);
  // Sets layer 0 from a clone so that back stays available for the comparison after restore.
  ASSERT_TRUE(h->scene.layers.set_layer(0, back.try_clone().value()));
  // The layer list must hold four entries before index 3 can be set.
  h->scene.layers.set_layer_count(4);
  ASSERT_TRUE(h->scene.layers.set_layer(3, pattern(20, 10)));
  h->dialogue.target.edit().active_text_layer = 3;
  h->dialogue.target.edit().text_box_rect = Rect{1, 2, 30, 40};
  h->dialogue.target.edit().pre_text_layer0 = pattern(8, 8);
  RuntimeTestAccess::portrait_picture(h->scene.portrait).edit() = pattern(6, 9);
  RuntimeTestAccess::portrait(h->scene.portrait).edit().char_active_visible = true;
  h->scene.sprites_visible.edit() = {{5, true}, {-3, false}};
  RuntimeTestAccess::curtain(h->scene.curtain).edit().screen_curtain_shown = true;
  RuntimeTestAccess::curtain(h->scene.curtain).edit().screen_curtain_color = rgba(10, 20, 30, 255);
  RuntimeTestAccess::curtain(h->scene.curtain).edit().screen_curtain_alpha = 90;
  // A target of 200 and a speed of 3 put a fade under way, which restore must stop at the current
  // alpha.
  RuntimeTestAccess::curtain(h->scene.curtain).edit().screen_curtain_target = 200;
  RuntimeTestAccess::curtain(h->scene.curtain).edit().screen_curtain_speed = 3;
  DialoguePage page;
  page.raw_text = "Hello there";
  page.canonical_body = "Hello there";
  page.target_layer = 3;
  page.text_bounds = Rect{4, 5, 6, 7};
  h->dialogue.active_page.edit() = page;
  h->dialogue.restore_lines({"one", "two"}, "Hello there");
  const HostRuntimeSnapshot snap = h->capture_snapshot();
  EXPECT_EQ(snap.active_text_layer, 3u);
  EXPECT_TRUE(snap.text_layer_png_b64);
  EXPECT_EQ(snap.screen_curtain_color, (SavedColor{10, 20, 30, 255}));

  // A second host with a screen open, the window hidden, the backlog open and a stray choice
  // region, all of which restore must clear.
  auto other = g.host();
  other->screens.show_screen(SystemScreen::Save);
  other->screens.set_window_hidden(true);
  other->screens.set_backlog_open(true);
  other->screens.choice_regions.push_back({});
  // Restore publishes the page once, so the serial read here rises by exactly one.
  const std::uint64_t serial = other->dialogue.dialogue_serial();
  other->restore_snapshot(snap);
  EXPECT_EQ(other->scene.layers.back_buffer().pixels, back.pixels);
  ASSERT_NE(other->scene.layers.layer(3), nullptr);
  EXPECT_EQ(other->scene.layers.layer(3)->pixels, pattern(20, 10).pixels);
  EXPECT_EQ(other->dialogue.target.get().active_text_layer, std::optional<std::int64_t>(3));
  EXPECT_EQ(other->dialogue.target.get().text_box_rect, (std::optional<Rect>(Rect{1, 2, 30, 40})));
  EXPECT_EQ(other->dialogue.target.get().pre_text_layer0->pixels, pattern(8, 8).pixels);
  EXPECT_TRUE(other->scene.portrait.get().char_active_visible);
  // The portrait comes back fully shown, at alpha 255 with a target of 255.
  EXPECT_EQ(other->scene.portrait.get().char_active_alpha, 255);
  EXPECT_EQ(other->scene.portrait.get().char_active_target, 255);
  EXPECT_EQ(other->scene.sprites_visible.get(), h->scene.sprites_visible.get());
  EXPECT_TRUE(other->scene.curtain.get().screen_curtain_shown);
  EXPECT_EQ(other->scene.curtain.get().screen_curtain_color,
            h->scene.curtain.get().screen_curtain_color);
  EXPECT_EQ(other->scene.curtain.get().screen_curtain_alpha, 90);
  EXPECT_EQ(other->scene.curtain.get().screen_curtain_target,
            90);  // a fade under way stops where it was
  // Restore sets the curtain speed to 255.
  EXPECT_EQ(other->scene.curtain.get().screen_curtain_speed, 255);
  ASSERT_TRUE(other->dialogue.active_page.get());
  EXPECT_EQ(other->dialogue.active_page.get()->raw_text, "Hello there");
  EXPECT_EQ(other->dialogue.active_page.get()->text_bounds, page.text_bounds);
  EXPECT_EQ(other->dialogue.current_line(), "Hello there");
  EXPECT_EQ(other->dialogue.recent_lines(), h->dialogue.recent_lines());
  EXPECT_EQ(other->dialogue.dialogue_serial(), serial + 1);
  ASSERT_TRUE(other->dialogue.shown_dialogue());
  EXPECT_EQ(other->dialogue.shown_dialogue()->serial, serial + 1);
  EXPECT_EQ(other->screens.view().system_screen, SystemScreen::Closed);
  EXPECT_FALSE(other->screens.view().window_hidden);
  EXPECT_FALSE(other->screens.view().backlog_open);
  EXPECT_TRUE(other->screens.choice_regions.empty());
  // After restore the next frame is composed whole.
  EXPECT_EQ(other->frame_change(WaitState{}), FrameChange::Whole);
  // Capture changed nothing and takes the same again.
  EXPECT_EQ(other->capture_snapshot(), snap);
}

TEST(HostSnapshot, RestoreRules) {
  TestGame g;
  // A valid 3 x 3 picture for the rows that need one.
  const std::string picture = *encode_png_b64(pattern(3, 3));
  // Each row names its rule, edits a default snapshot and checks the host after restore.
  struct Row {
    const char* what;
    std::function<void(HostRuntimeSnapshot&)> edit;
    std::function<void(const RuntimeHost&)> check;
  };
  const Row rows[] = {
      {"work buffer -2 is kept as the active layer, its picture not used",
       [&](HostRuntimeSnapshot& s) {
         // 2^64 - 2 as an unsigned value; the host reads it back as -2, the work buffer.
         s.active_text_layer = 18446744073709551614ull;
         s.text_layer_png_b64 = picture;
       },
       [](const RuntimeHost& h) {
         EXPECT_EQ(h.dialogue.target.get().active_text_layer, std::optional<std::int64_t>(-2));
         // Pixel (0, 0) stays opaque black, so the picture was not drawn into the work buffer.
         EXPECT_EQ(h.scene.layers.work_a().pixel(0, 0), kOpaqueBlack);
       }},
      {"layer 40 grows the list even when its picture does not decode",
       [](HostRuntimeSnapshot& s) {
         // Index 40 makes the list 41 long; the undecodable picture leaves that entry empty.
         s.active_text_layer = 40;
         s.text_layer_png_b64 = "!!";
       },
       [](const RuntimeHost& h) {
         EXPECT_EQ(h.scene.layers.layer_count(), 41u);
         EXPECT_EQ(h.scene.layers.layer(40), nullptr);
       }},
      {"layer 300 keeps the list",
       [&](HostRuntimeSnapshot& s) {
         // Index 300 is too large to grow the list, yet it is still kept as the active layer.
         s.active_text_layer = 300;
         s.text_layer_png_b64 = picture;
       },
       [](const RuntimeHost& h) {
         EXPECT_EQ(h.scene.layers.layer_count(), kHostLayerCount);
         EXPECT_EQ(h.dialogue.target.get().active_text_layer, std::optional<std::int64_t>(300));
       }},
      {"negative sizes become 0",
       [](HostRuntimeSnapshot& s) {
         // A width of -5 is clamped to 0; the other values pass through unchanged.
         s.text_box_rect = SavedRect{10, 20, -5, 7};
       },
       [](const RuntimeHost& h) {
         EXPECT_EQ(h.dialogue.target.get().text_box_rect,
                   (std::optional<Rect>(Rect{10, 20, 0, 7})));
       }},
      {"a portrait shown without a picture is hidden",
       [](HostRuntimeSnapshot& s) { s.char_active_visible = true; },
       [](const RuntimeHost& h) {
         EXPECT_FALSE(h.scene.portrait.get().char_active_visible);
         EXPECT_EQ(h.scene.portrait.get().char_active_alpha, 0);
         EXPECT_FALSE(h.scene.portrait.shown());
       }},
      {"no layer-0 picture leaves it opaque black",
       [](HostRuntimeSnapshot& s) { s.layer0_png_b64 = "AAAA"; },
       [](const RuntimeHost& h) {
         EXPECT_EQ(h.scene.layers.back_buffer().width, 800u);
         EXPECT_EQ(h.scene.layers.back_buffer().pixel(5, 5), kOpaqueBlack);
       }},
      {"a body of white space publishes nothing",
       [](HostRuntimeSnapshot& s) {
         SavedDialoguePage page;
         // A body of only spaces and a line break still becomes the active page, but it leaves the
         // serial at 0 and shows no dialogue.
         page.canonical_body = "  \n ";
         s.active_page = page;
       },
       [](const RuntimeHost& h) {
         EXPECT_TRUE(h.dialogue.active_page.get());
         EXPECT_EQ(h.dialogue.dialogue_serial(), 0u);
         EXPECT_FALSE(h.dialogue.shown_dialogue());
       }},
  };
  // Each row gets a fresh host with a patterned layer 0, a loaded portrait and a reset fade
  // sprite, so each rule is seen to replace state that was really there.
  for (const Row& row : rows) {
    auto h = g.host();
    ASSERT_TRUE(h->scene.layers.set_layer(0, pattern(800, 600)));
    h->scene.portrait.load(pattern(2, 2));
    h->scene.fade_sprite.edit().reset();
    // A default snapshot with only the row's fields changed.
    HostRuntimeSnapshot snap;
    row.edit(snap);
    h->restore_snapshot(snap);
    // The trace is set after restore, so failures in the check carry the row's name.
    SCOPED_TRACE(row.what);
    row.check(*h);
    // In every row restore unloads the portrait that was loaded before it.
    EXPECT_FALSE(h->scene.portrait.get().char_loaded);
  }
}

}  // namespace
}  // namespace quorel
