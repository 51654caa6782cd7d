// The output slots against the core's state: audio pulls, the information
// record by size, the current text and frame copies with their buffer sizes,
// and destroy waiting for audio pulls.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "capi/plugin_instance.h"
#include "capi/plugin_slots.h"
#include "plugin_test_support.h"
#include "support/runtime_test_access.h"

namespace quorel {
namespace {

using testing::booted_handle;
using testing::PluginGame;

// Queues `samples` stereo float samples of value 0.5 (16384 as 16-bit).
void queue_samples(EngineCore& core, std::size_t samples) {
  // Asserts that the ring accepted every sample, so the counts below start from a known queue.
  const std::vector<float> values(samples, 0.5f);
  ASSERT_EQ(core.audio_ring->write_samples(values.data(), values.size()), samples);
}

std::vector<std::int16_t> pull(QpPluginInstance* h, std::int32_t frames) {
  // Two samples per frame plus 4 guard samples, all preset to -1, show exactly how far the call
  // wrote; a negative frame count sizes the buffer as 0 frames.
  std::vector<std::int16_t> out(static_cast<std::size_t>(std::max(frames, 0)) * 2 + 4, -1);
  plugin_render_audio(h, out.data(), nullptr, frames);
  return out;
}

std::size_t count_value(const std::vector<std::int16_t>& v, std::int16_t value) {
  return static_cast<std::size_t>(std::count(v.begin(), v.end(), value));
}

// 60 queued samples are 30 stereo frames. A pull of 100 frames fills 200 samples, 60 of them with
// queued audio and 140 with silence, leaves the 4 guards at -1, and adds only the 30 real frames
// to audio_frames_out.
TEST(OutputSlots, RenderAudioTakesTheQueueThenSilence) {
  PluginGame game(false);
  auto h = booted_handle(game);
  EngineCore& core = h->core();
  core.audio_ring->discard();
  queue_samples(core, 60);
  const std::uint64_t before = core.audio_frames_out.load();
  const auto out = pull(h->get(), 100);
  EXPECT_EQ(count_value(out, 16384), 60u);
  EXPECT_EQ(count_value(out, 0), 140u);
  EXPECT_EQ(count_value(out, -1), 4u);  // nothing past 2 x frames samples
  EXPECT_EQ(core.audio_frames_out.load() - before, 30u);

  // Zero or negative frame counts write nothing at all.
  for (std::int32_t frames : {0, -5}) EXPECT_EQ(count_value(pull(h->get(), frames), -1), 4u);
  plugin_render_audio(h->get(), nullptr, nullptr, 10);  // no buffer: nothing happens
  // With no handle the buffer is still filled with silence: 8 frames are 16 zero samples.
  EXPECT_EQ(count_value(pull(nullptr, 8), 0), 16u);    // no handle: silence
}

// Any one of the four flags turns a pull into silence while still draining the ring, and audio
// returns once the flags are cleared.
TEST(OutputSlots, RenderAudioSilentButDrainingWhenMutedOrAway) {
  PluginGame game(false);
  auto h = booted_handle(game);
  EngineCore& core = h->core();
  PluginInstance& inst = h->instance();
  const struct {
    const char* what;
    std::atomic<bool>* flag;
  } cases[] = {
      {"engine silence", &core.audio_muted},
      {"user mute", &core.mute},
      {"audio suspended", &inst.audio_suspended},
      {"background", &inst.background},
  };
  for (const auto& c : cases) {
    core.audio_ring->discard();
    queue_samples(core, 40);
    c.flag->store(true);
    const auto out = pull(h->get(), 20);
    c.flag->store(false);
    EXPECT_EQ(count_value(out, 0), 40u) << c.what;
    EXPECT_EQ(core.audio_ring->queued(), 0u) << c.what;  // lost, not delayed
  }
  queue_samples(core, 40);
  EXPECT_EQ(count_value(pull(h->get(), 20), 16384), 40u);
}

// The record's first 4 bytes carry the caller's size. Size 0 or at least 72 gets the full 72-byte
// record, 40 to 71 gets the 40-byte form, and below 40 answers -2 with the buffer left as it was.
TEST(OutputSlots, InfoRecordBySize) {
  PluginGame game(false);
  auto h = booted_handle(game);
  const struct {
    std::uint32_t size;
    std::uint32_t written;  // 0: nothing written
  } cases[] = {{0, 72}, {72, 72}, {200, 72}, {71, 40}, {40, 40}, {41, 40},
               {39, 0}, {1, 0}};
  for (const auto& c : cases) {
    std::array<std::uint8_t, 256> buffer;
    buffer.fill(0xAB);
    // Writes the caller's size into the size field before the call.
    std::memcpy(buffer.data(), &c.size, 4);
    const std::int32_t result =
        plugin_get_info(h->get(), reinterpret_cast<QpPluginInfo*>(buffer.data()));
    EXPECT_EQ(result, c.written == 0 ? -2 : 0) << c.size;
    QpPluginInfo info{};
    std::memcpy(&info, buffer.data(), sizeof info);
    if (c.written == 0) {
      EXPECT_EQ(info.size, c.size) << c.size;
      EXPECT_EQ(buffer[4], 0xAB) << c.size;
      continue;
    }
    EXPECT_EQ(info.size, c.written) << c.size;
    EXPECT_EQ(info.flags, QP_INFO_FLAG_BOOTED);
    EXPECT_EQ(info.running, 1u);
    EXPECT_EQ(info.frame_width, 800u);
    EXPECT_EQ(info.frame_sequence, 1u);
    // The byte right after the written record keeps its fill, so nothing was written past it.
    EXPECT_EQ(buffer[c.written], 0xAB) << c.size;  // nothing past the record
    if (c.written == 72) {
      EXPECT_EQ(info.reserved_one, 1u);
    }
  }
}

// A null handle answers -1 without touching the record, and a null record answers -1 too.
TEST(OutputSlots, InfoWithoutHandleOrRecord) {
  QpPluginInfo info{};
  info.running = 5;
  EXPECT_EQ(plugin_get_info(nullptr, &info), -1);
  EXPECT_EQ(info.running, 5u);
  PluginGame game(false);
  auto h = booted_handle(game);
  EXPECT_EQ(plugin_get_info(h->get(), nullptr), -1);
}

// Each buffer must hold its text plus a NUL, so Hello needs 6 bytes and 5 gets -2. Having no text
// answers -1 even with a speaker, and the sequence is written through seq when that pointer is
// given.
TEST(OutputSlots, CurrentTextBufferSizes) {
  PluginGame game(false);
  auto h = booted_handle(game);
  RuntimeHost& host = *h->runtime().host;
  char speaker[16];
  char text[16];
  std::uint64_t seq = 0;
  EXPECT_EQ(plugin_get_current_text(h->get(), &seq, speaker, 16, text, 16), -1);  // no text

  RuntimeTestAccess::push_recent_line(host.dialogue, "Hello");
  EXPECT_EQ(plugin_get_current_text(h->get(), &seq, speaker, 16, text, 1), -2);
  EXPECT_EQ(plugin_get_current_text(h->get(), &seq, speaker, 16, text, 5), -2);
  // Set so that the empty speaker written over it can be seen.
  std::strcpy(speaker, "old");
  EXPECT_EQ(plugin_get_current_text(h->get(), &seq, speaker, 16, text, 6), 0);
  EXPECT_STREQ(text, "Hello");
  EXPECT_STREQ(speaker, "");
  EXPECT_EQ(seq, 1u);

  RuntimeTestAccess::set_shown_dialogue(
      host.dialogue, ShownDialogue{std::string("Hi\0there", 8), std::string("Ann"), 7});
  // Ann plus its NUL needs 4 bytes, so a buffer of 3 is refused.
  EXPECT_EQ(plugin_get_current_text(h->get(), &seq, speaker, 3, text, 16), -2);  // speaker
  // The 8-byte text with a NUL inside still needs 9 bytes, while a null speaker with size 0 is
  // accepted.
  EXPECT_EQ(plugin_get_current_text(h->get(), &seq, nullptr, 0, text, 8), -2);
  EXPECT_EQ(plugin_get_current_text(h->get(), &seq, nullptr, 0, text, 9), 0);
  EXPECT_STREQ(text, "Hi there");  // a NUL inside the text becomes a blank
  EXPECT_EQ(seq, 7u);
  EXPECT_EQ(plugin_get_current_text(h->get(), nullptr, speaker, 4, text, 9), 0);
  EXPECT_STREQ(speaker, "Ann");

  RuntimeTestAccess::set_shown_dialogue(host.dialogue, ShownDialogue{"", std::string("Ann"), 7});
  EXPECT_EQ(plugin_get_current_text(h->get(), &seq, speaker, 16, text, 16), -1);
}

// A null destination or a buffer one byte short answers -2 without writing, and the null call
// still reports the size. An exact buffer gets the RGBA pixels and answers 1.
TEST(OutputSlots, CopyFrameSizesAndStride) {
  PluginGame game(false);
  auto h = booted_handle(game);
  std::int32_t w = 0, hh = 0;
  const std::size_t bytes = 800u * 600u * 4u;
  std::vector<std::uint8_t> dst(bytes, 0xCD);
  EXPECT_EQ(plugin_copy_frame(h->get(), nullptr, bytes, &w, &hh), -2);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(hh, 600);
  EXPECT_EQ(plugin_copy_frame(h->get(), dst.data(), bytes - 1, nullptr, nullptr), -2);
  EXPECT_EQ(dst[0], 0xCD);
  EXPECT_EQ(plugin_copy_frame(h->get(), dst.data(), bytes, nullptr, nullptr), 1);
  EXPECT_EQ(dst[3], 255);  // opaque black

  QpFrameInfo frame{};
  ASSERT_EQ(plugin_get_frame(h->get(), &frame), 1);
  // The stride is width x 4: 800 x 4 = 3200.
  EXPECT_EQ(frame.stride, 3200);
  EXPECT_EQ(frame.pixel_format, QP_PIXEL_FORMAT_RGBA8);
  // A frame wider than the stride can say: the stride saturates.
  Surface wide = h->runtime().frame();
  wide.width = 600000000;
  RuntimeTestAccess::stage_frame(h->runtime(), std::move(wide));
  ASSERT_EQ(plugin_get_frame(h->get(), &frame), 1);
  EXPECT_EQ(frame.width, 600000000);
  // 600000000 x 4 = 2400000000 does not fit an int32, so the stride stops at 2147483647.
  EXPECT_EQ(frame.stride, 2147483647);
}

// With nothing on screen the copy answers length 0. Otherwise the answer is the JSON length
// without its NUL, and a buffer lacking room for that NUL gets -2 with only an empty text written.
TEST(OutputSlots, TextLayoutCopySizesAndAPoisonedStore) {
  PluginGame game(false);
  auto h = booted_handle(game);
  TextLayoutExport& layout = h->runtime().host->dialogue.layout_export;
  std::uint64_t seq = 0;
  EXPECT_EQ(plugin_copy_text_layout(h->get(), &seq, nullptr, 0), 0);  // nothing on screen

  TextLayoutBlock block;
  block.block_id = "dialogue-0";
  block.text = "Hello";
  block.role = TextBlockRole::Dialogue;
  block.clusters = {TextLayoutBox{0, 5, 10.0f, 20.0f, 50.0f, 24.0f}};
  layout.replace_blocks({block}, 800, 600);
  const std::int32_t length = plugin_copy_text_layout(h->get(), &seq, nullptr, 0);
  ASSERT_GT(length, 0);
  std::vector<char> json(static_cast<std::size_t>(length) + 1, '#');
  // json.size() - 1 equals the length, one byte short of the NUL.
  EXPECT_EQ(plugin_copy_text_layout(h->get(), &seq, json.data(), json.size() - 1), -2);
  EXPECT_EQ(json[0], '\0');  // an empty text, nothing more
  EXPECT_EQ(json[1], '#');
  EXPECT_EQ(plugin_copy_text_layout(h->get(), &seq, json.data(), json.size()), length);
  EXPECT_EQ(json.back(), '\0');
  EXPECT_NE(std::string(json.data()).find("Hello"), std::string::npos);

  // A callback that throws inside inspect leaves the store so that the next copy answers -1.
  try {
    layout.inspect([](const auto&, auto, auto, auto) { throw std::runtime_error("half written"); });
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(plugin_copy_text_layout(h->get(), &seq, json.data(), json.size()), -1);
  // The failed copy is not a fault, and the next tick still answers 1.
  EXPECT_FALSE(h->core().fault);  // the instance goes on
  EXPECT_EQ(plugin_tick(h->get(), 0.0), 1);
}

// plugin_destroy waits while an AudioPull holds the instance, and returns only after the puller
// lets go.
TEST(OutputSlots, DestroyWaitsForAnAudioPullInFlight) {
  PluginGame game(false);
  QpPluginConfig config = game.config();
  QpPluginInstance* h = plugin_create(&config, nullptr);
  ASSERT_NE(h, nullptr);
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::atomic<bool> destroyed{false};
  std::thread puller([&] {
    const AudioPull pull(h);
    EXPECT_NE(pull.instance(), nullptr);
    holding.store(true);
    while (!release.load()) std::this_thread::yield();
    // Still the live instance: destroy has not freed it.
    EXPECT_NE(pull.instance()->core, nullptr);
    EXPECT_FALSE(destroyed.load());
  });
  while (!holding.load()) std::this_thread::yield();
  std::thread destroyer([&] {
    plugin_destroy(h);
    destroyed.store(true);
  });
  // The destroyer gets 30 ms, and it must still be blocked at the end of that window.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(destroyed.load());
  release.store(true);
  puller.join();
  destroyer.join();
  EXPECT_TRUE(destroyed.load());

  // A late pull on the destroyed handle finds nothing and answers silence.
  const AudioPull late(h);
  EXPECT_EQ(late.instance(), nullptr);
  EXPECT_EQ(count_value(pull(h, 4), 0), 8u);
  EXPECT_EQ(plugin_tick(h, 0.0), -1);
  // With the instance gone, the handle's last error is the same text as the calling thread's last
  // error.
  EXPECT_STREQ(plugin_last_error(h), thread_last_error());
}

}  // namespace
}  // namespace quorel
