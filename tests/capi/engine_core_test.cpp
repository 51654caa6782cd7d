// The engine core behind a handle: publishing the frame and the text, the
// fault path, boot and tick answers, and the time a tick advances.
#include "capi/engine_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "capi/engine_commands.h"
#include "plugin_test_support.h"
#include "support/runtime_test_access.h"

namespace quorel {
namespace {

using testing::booted_handle;
using testing::create_handle;
using testing::Handle;
using testing::HostRecord;
using testing::PluginGame;

// Replaces the runtime's composed frame with a new picture of one colour.
void compose(Runtime& rt, std::uint32_t w, std::uint32_t h, std::uint8_t value,
             bool new_generation = true) {
  // Every byte takes the value, alpha included, so a published pixel 0 shows which picture was
  // copied.
  Surface frame(w, h);
  std::fill(frame.pixels.begin(), frame.pixels.end(), value);
  // new_generation false keeps the runtime's generation, which lets the test change the bytes
  // without marking a new picture.
  RuntimeTestAccess::stage_frame(rt, std::move(frame), new_generation);
}

// publish_frame copies only when the runtime's generation or the frame size differs from the
// published one. It reuses the storage when the size is unchanged and skips an empty frame
// entirely.
TEST(EngineCore, FramePublishedOnlyWhenGenerationOrSizeChanges) {
  PluginGame game;
  auto h = booted_handle(game);
  EngineCore& core = h->core();
  Runtime& rt = h->runtime();
  std::lock_guard lock(core.main_mutex);
  publish_frame(core);
  const std::uint64_t first = core.frame_sequence;
  // A freshly booted core publishes its first frame as sequence 1.
  EXPECT_EQ(first, 1u);
  // Kept to check that a later copy at the same size writes into the same buffer.
  const std::uint8_t* storage = core.frame.pixels.data();

  // Same generation, same size: nothing is copied even though bytes differ.
  compose(rt, rt.frame().width, rt.frame().height, 7, false);
  publish_frame(core);
  EXPECT_EQ(core.frame_sequence, first);
  // The old published bytes remain, because the 7s were never copied.
  EXPECT_NE(core.frame.pixels[0], 7);

  compose(rt, rt.frame().width, rt.frame().height, 7);
  publish_frame(core);
  EXPECT_EQ(core.frame_sequence, first + 1);
  EXPECT_EQ(core.frame.pixels[0], 7);
  EXPECT_EQ(core.frame.pixels.data(), storage);  // the storage is reused

  // Only the size changes here, and that alone is enough to publish.
  compose(rt, 4, 2, 9, false);  // a new size under the same generation
  publish_frame(core);
  EXPECT_EQ(core.frame_sequence, first + 2);
  EXPECT_EQ(core.frame.width, 4);
  EXPECT_EQ(core.frame.height, 2);

  // A 0 x 0 frame is skipped even under a new generation, so the sequence and the width stay as
  // they were.
  compose(rt, 0, 0, 0);  // never published
  publish_frame(core);
  EXPECT_EQ(core.frame_sequence, first + 2);
  EXPECT_EQ(core.frame.width, 4);
}

// At the largest value the sequence stays put instead of wrapping to 0.
TEST(EngineCore, FrameSequenceSaturates) {
  PluginGame game;
  auto h = booted_handle(game);
  EngineCore& core = h->core();
  std::lock_guard lock(core.main_mutex);
  core.frame_sequence = std::numeric_limits<std::uint64_t>::max();
  compose(h->runtime(), 8, 8, 1);
  publish_frame(core);
  EXPECT_EQ(core.frame_sequence, std::numeric_limits<std::uint64_t>::max());
}

// The text sequence moves only when the newest recent line changes or the texts_emitted counter
// moves, so an unchanged line republished keeps its number.
TEST(EngineCore, TextFromTheRecentLinesMovesWithCounterOrBytes) {
  PluginGame game;
  auto h = booted_handle(game);
  EngineCore& core = h->core();
  RuntimeHost& host = *h->runtime().host;
  std::lock_guard lock(core.main_mutex);
  const std::uint64_t start = core.text_sequence;

  RuntimeTestAccess::push_recent_line(host.dialogue, "");
  publish_current_text(core);
  EXPECT_EQ(core.text_sequence, start);  // an empty newest line is nothing

  RuntimeTestAccess::push_recent_line(host.dialogue, "Hello");
  publish_current_text(core);
  EXPECT_EQ(core.text_sequence, start + 1);
  EXPECT_EQ(core.text.text, "Hello");
  // Nothing changed since the last publish, so the number holds.
  publish_current_text(core);
  EXPECT_EQ(core.text_sequence, start + 1);

  ++host.stats.texts_emitted;  // the same line shown again
  publish_current_text(core);
  EXPECT_EQ(core.text_sequence, start + 2);
}

// An active dialogue page beats the recent lines, and the published sequence is the larger of the
// current one and the page serial: with serial 40 it jumps straight to 40.
TEST(EngineCore, TextFromTheDialoguePageTakesThePageSequence) {
  PluginGame game;
  auto h = booted_handle(game);
  EngineCore& core = h->core();
  RuntimeHost& host = *h->runtime().host;
  std::lock_guard lock(core.main_mutex);
  RuntimeTestAccess::push_recent_line(host.dialogue, "older line");
  // Creates the active page so that its body is used instead of the older recent line.
  host.dialogue.active_page.edit() = DialoguePage{};
  host.dialogue.active_page.edit()->canonical_body = "Page body";
  RuntimeTestAccess::set_dialogue_serial(host.dialogue, 40);
  publish_current_text(core);
  EXPECT_EQ(core.text_sequence, 40u);
  EXPECT_EQ(core.text.text, "Page body");

  host.dialogue.active_page.edit()->canonical_body = "Page body, more";
  publish_current_text(core);
  EXPECT_EQ(core.text_sequence, 40u);  // max(sequence, page sequence)
  EXPECT_EQ(core.text.text, "Page body, more");

  // With the serial at 0, an empty body and the sequence reset to 0, only the counter bump is left
  // to move the number.
  RuntimeTestAccess::set_dialogue_serial(host.dialogue, 0);
  host.dialogue.active_page.edit()->canonical_body = "";
  core.text_sequence = 0;
  ++host.stats.texts_emitted;
  publish_current_text(core);
  EXPECT_EQ(core.text_sequence, 1u);  // at least 1
}

// An exception inside with_main_lock halts the core, mutes the audio and stores its text with the
// fault prefix as both the core fault and the handle's last error. The text is also logged, and a
// later successful boot clears the fault.
TEST(EngineCore, FaultPathStoresTheTextHaltsAndSilences) {
  PluginGame game;
  HostRecord record;
  auto h = booted_handle(game, &record);
  EngineCore& core = h->core();
  EXPECT_FALSE(core.audio_muted.load());
  // with_main_lock answers false when its callback throws.
  EXPECT_FALSE(with_main_lock(core, [] { throw std::runtime_error("broken layer"); }));
  EXPECT_TRUE(core.halted);
  EXPECT_TRUE(core.audio_muted.load());
  EXPECT_EQ(core.fault, "QUOREL runtime fault: broken layer");
  EXPECT_STREQ(plugin_last_error(h->get()), "QUOREL runtime fault: broken layer");
  ASSERT_FALSE(record.logs.empty());
  // The last log entry carries level 3 and the same fault text.
  EXPECT_EQ(record.logs.back(), std::make_pair(3, std::string("QUOREL runtime fault: broken layer")));

  // A thrown value that is not an exception class has no message, so the fixed text unknown panic
  // is stored.
  EXPECT_FALSE(with_main_lock(core, [] { throw 42; }));
  EXPECT_STREQ(plugin_last_error(h->get()), "QUOREL runtime fault: unknown panic");

  // Every tick answers -1 until a boot succeeds; the handle stays usable.
  EXPECT_EQ(plugin_tick(h->get(), 1.0 / 60), -1);
  EXPECT_EQ(plugin_tick(h->get(), 1.0 / 60), -1);
  // Booting a faulted handle succeeds and clears the stored fault.
  EXPECT_EQ(plugin_boot(h->get()), 0);
  EXPECT_FALSE(core.fault);
  EXPECT_EQ(plugin_tick(h->get(), 1.0 / 60), 1);
}

TEST(EngineCore, NulBytesInErrorTextsBecomeBlanks) {
  // Each NUL becomes a blank and the length is kept, so the 4 bytes a\0b\0 give "a b ".
  EXPECT_EQ(to_c_string_lossy(std::string("a\0b\0", 4)), "a b ");
  set_thread_last_error(std::string("x\0y", 3));
  EXPECT_STREQ(thread_last_error(), "x y");
}

// A refused boot stores the error with the runtime error prefix but neither halts nor marks the
// core booted, so ticks answer -1.
TEST(EngineCore, BootErrorStoresTheFaultWithoutHalting) {
  PluginGame game;
  auto h = create_handle(game);
  RuntimeTestAccess::refuse(h->runtime(), "game of another engine");
  EXPECT_EQ(plugin_boot(h->get()), -1);
  EXPECT_EQ(h->core().fault, "runtime error: game of another engine");
  EXPECT_FALSE(h->core().halted);
  EXPECT_FALSE(h->core().booted);
  EXPECT_STREQ(plugin_last_error(h->get()), "runtime error: game of another engine");
  EXPECT_EQ(plugin_tick(h->get(), 0.0), -1);
}

// The stereo frames one tick mixes: the runtime's output follows the time
// the tick advanced.
std::uint64_t frames_mixed_by_tick(Handle& h, double dt, std::uint32_t fast_forward) {
  EngineCore& core = h.core();
  {
    std::lock_guard lock(core.main_mutex);
    // Set under main_mutex, the lock the core is used under elsewhere in these tests.
    core.fast_forward = fast_forward;
  }
  const std::uint64_t before = h.runtime().counters().audio_frames_mixed();
  EXPECT_EQ(plugin_tick(h.get(), dt), 1);
  // Empties the ring so that samples from one case are not left queued into the next.
  core.audio_ring->discard();
  return h.runtime().counters().audio_frames_mixed() - before;
}

TEST(EngineCore, TickTimeStep) {
  PluginGame game;
  auto h = booted_handle(game);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A dt that is NaN, infinite, negative or 0 steps 1/60 s, which is 735 frames, and fast_forward
  // is clamped to 1..16 before the product is capped at 0.25 s. Example: 0.01 x 40 becomes 0.01 x
  // 16 = 0.16 s, which is 4 sub-steps of 0.033 s at 1455 frames each plus 0.028 s at 1235 frames,
  // 7055 in all. Likewise 0.25 s is 7 x 1455 + 838 = 11023.
  const struct {
    double dt;
    std::uint32_t fast_forward;
    std::uint64_t frames;  // at 44100 Hz
  } cases[] = {
      // Sub-steps of at most 0.033 s, each mixing its own rounded share.
      {nan, 1, 735},    {inf, 1, 735},  {-1.0, 1, 735},   {0.0, 1, 735},
      {1.0, 16, 11023}, {0.5, 1, 11023}, {0.01, 0, 441},  {0.01, 3, 1323},
      {0.01, 40, 7055},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frames_mixed_by_tick(*h, c.dt, c.fast_forward), c.frames)
        << c.dt << " x" << c.fast_forward;
  }
}

// Tick answers 0 before boot and after the game ends, 1 while booted or paused, and -1 on a fault.
// The first tick before boot asks the host to exit, and that request is not repeated.
TEST(EngineCore, TickAnswersByState) {
  PluginGame game;
  HostRecord record;
  auto h = create_handle(game, &record);
  EXPECT_EQ(plugin_tick(h->get(), 0.0), 0);  // before boot
  EXPECT_EQ(record.payloads("request_exit").size(), 1u);
  ASSERT_EQ(plugin_boot(h->get()), 0);
  EXPECT_EQ(plugin_tick(h->get(), 0.0), 1);

  // Paused: 1, nothing steps, host events still go out.
  plugin_lifecycle(h->get(), QP_LIFECYCLE_BACKGROUND);
  const std::uint64_t ticks = h->runtime().counters().tick_count();
  // Queued while paused, to show that host events still go out without a step.
  dispatch_command(&h->core(), QP_CMD_SCREENSHOT, 0);
  // Cleared so that only the events of the next tick are counted.
  record.clear();
  EXPECT_EQ(plugin_tick(h->get(), 0.0), 1);
  EXPECT_EQ(h->runtime().counters().tick_count(), ticks);
  EXPECT_EQ(record.payloads("screenshot_request").size(), 1u);
  plugin_lifecycle(h->get(), QP_LIFECYCLE_FOREGROUND);

  // The game ends inside a tick: 0, halted and silenced; exit asked once only.
  h->runtime().stop();
  record.clear();
  EXPECT_EQ(plugin_tick(h->get(), 0.0), 0);
  EXPECT_TRUE(h->core().halted);
  EXPECT_TRUE(h->core().audio_muted.load());
  EXPECT_EQ(plugin_tick(h->get(), 0.0), 0);
  EXPECT_TRUE(record.payloads("request_exit").empty());  // sent before boot already
}

// plugin_stop drains queued audio and writes onemes.dat but leaves the core booted. Every later
// tick therefore answers 0, and request_exit goes out once with the payload {}.
TEST(EngineCore, StopHaltsAndTheNextTickAsksToExit) {
  PluginGame game;
  HostRecord record;
  auto h = booted_handle(game, &record);
  EXPECT_EQ(plugin_tick(h->get(), 0.0), 1);
  // Queued so the check after plugin_stop shows that the ring was emptied.
  h->core().audio_ring->write_samples(std::vector<float>(64, 0.5f).data(), 64);
  plugin_stop(h->get());
  EXPECT_EQ(h->core().audio_ring->queued(), 0u);
  EXPECT_TRUE(h->core().booted);  // so the next tick answers 0, not -1
  EXPECT_EQ(plugin_tick(h->get(), 0.0), 0);
  EXPECT_EQ(plugin_tick(h->get(), 0.0), 0);
  EXPECT_EQ(record.payloads("request_exit"), std::vector<std::string>{"{}"});
  EXPECT_TRUE(std::filesystem::exists(game.save().path("onemes.dat")));
}

TEST(EngineCore, FlushWritesTheReadMessageFile) {
  PluginGame game;
  auto h = booted_handle(game);
  EXPECT_EQ(plugin_flush(h->get()), 0);
  EXPECT_TRUE(std::filesystem::exists(game.save().path("onemes.dat")));
  // A null handle gets -1 rather than a flush.
  EXPECT_EQ(plugin_flush(nullptr), -1);
}

// A background flush pauses the core and the runtime, mutes audio, clears pointer state and writes
// onemes.dat. Resume undoes the pause and the mute, the audio pair toggles only audio_suspended,
// and unknown event codes change nothing.
TEST(EngineCore, LifecycleEvents) {
  PluginGame game;
  auto h = booted_handle(game);
  PluginInstance& inst = h->instance();
  EngineCore& core = h->core();
  {
    // The wheel and the held buttons are set under state_mutex, while press is set directly after
    // the lock is released.
    std::lock_guard lock(inst.state_mutex);
    inst.state.pointer.wheel_accumulator = 3.5;
    inst.state.pointer.held_buttons = 5;
  }
  inst.state.pointer.press.pressed = true;
  plugin_lifecycle(h->get(), QP_LIFECYCLE_BACKGROUND_FLUSH);
  EXPECT_TRUE(inst.background.load());
  EXPECT_TRUE(core.paused);
  EXPECT_TRUE(h->runtime().run_state().paused());
  EXPECT_TRUE(core.audio_muted.load());
  EXPECT_EQ(inst.state.pointer.wheel_accumulator, 0.0);
  EXPECT_EQ(inst.state.pointer.held_buttons, 0u);
  EXPECT_FALSE(inst.state.pointer.press.pressed);
  EXPECT_TRUE(std::filesystem::exists(game.save().path("onemes.dat")));

  plugin_lifecycle(h->get(), QP_LIFECYCLE_RESUME);
  EXPECT_FALSE(inst.background.load());
  EXPECT_FALSE(core.paused);
  EXPECT_FALSE(core.audio_muted.load());

  plugin_lifecycle(h->get(), QP_LIFECYCLE_AUDIO_SUSPEND);
  EXPECT_TRUE(inst.audio_suspended.load());
  plugin_lifecycle(h->get(), QP_LIFECYCLE_AUDIO_RESUME);
  EXPECT_FALSE(inst.audio_suspended.load());

  for (std::uint32_t ignored : {0u, 8u, 0xFFFFFFFFu}) plugin_lifecycle(h->get(), ignored);
  EXPECT_FALSE(core.paused);
  EXPECT_FALSE(inst.background.load());
}

TEST(EngineCore, CommandsActOnTheCore) {
  PluginGame game;
  auto h = booted_handle(game);
  EngineCore& core = h->core();
  // fast_forward is clamped to 1..16, so 0 gives 1 and 100 gives 16.
  EXPECT_EQ(dispatch_command(&core, QP_CMD_FAST_FORWARD, 0), 0);
  EXPECT_EQ(core.fast_forward, 1u);
  EXPECT_EQ(dispatch_command(&core, QP_CMD_FAST_FORWARD, 100), 0);
  EXPECT_EQ(core.fast_forward, 16u);
  // 999 is refused here, because only plugin_command maps the alias onto the mute command.
  for (std::int32_t unknown : {0, 31, 999, -5}) {
    EXPECT_EQ(dispatch_command(&core, unknown, 1), -1) << unknown;
  }
  EXPECT_EQ(dispatch_command(nullptr, QP_CMD_MUTE, 1), -1);

  // Through the slot, 999 is a second name of 17 and flips the one mute flag.
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_MUTE_ALIAS, -1), 0);
  EXPECT_TRUE(core.mute.load());
  // An argument of -1 flips the flag again, this time back to false.
  EXPECT_EQ(dispatch_command(&core, QP_CMD_MUTE, -1), 0);
  EXPECT_FALSE(core.mute.load());

  // Persist-and-stop halts the core, leaves the runtime unbooted and mutes audio.
  EXPECT_EQ(dispatch_command(&core, QP_CMD_PERSIST_AND_STOP, 0), 0);
  EXPECT_TRUE(core.halted);
  EXPECT_FALSE(h->runtime().run_state().booted());
  EXPECT_TRUE(core.audio_muted.load());
}

// Scales are clamped to 0.5..2.0, and 0, a negative or NaN is refused with -1 and leaves the
// previous scale in place. The cases run in order, so each refusal still sees the 2.0 set by the
// first case.
TEST(EngineCore, TextScaleClampsAndRefusesBadValues) {
  PluginGame game;
  auto h = booted_handle(game);
  EngineCore& core = h->core();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float value;
    std::int32_t result;
    float scale;
  } cases[] = {{3.0f, 0, 2.0f}, {0.0f, -1, 2.0f}, {-1.0f, -1, 2.0f}, {nan, -1, 2.0f},
               {0.1f, 0, 0.5f}, {1.25f, 0, 1.25f}};
  for (const auto& c : cases) {
    EXPECT_EQ(set_text_scale(&core, c.value), c.result) << c.value;
    EXPECT_EQ(h->runtime().host->dialogue.look().text_scale, c.scale) << c.value;
  }
}

TEST(EngineCore, CreateAppliesTheRecordScaleOverTheSettings) {
  PluginGame game;
  const struct {
    float record_scale;
    float expected;
  } cases[] = {{1.00005f, 1.75f}, {1.5f, 1.5f}, {0.0f, 1.75f}};
  for (const auto& c : cases) {
    QpPluginConfig config = game.config(R"({"text_scale":1.75})");
    config.text_scale = c.record_scale;
    testing::Handle h(plugin_create(&config, nullptr));
    ASSERT_TRUE(h);
    EXPECT_EQ(h.runtime().host->dialogue.look().text_scale, c.expected) << c.record_scale;
  }
}

// The record's auto_speed 500 stays on the instance while the runtime config holds 240.
// start_muted sets the core's mute flag at create, but the mixer is muted only once boot sends the
// command.
TEST(EngineCore, CreateKeepsTheRecordsAutoSpeedAndMute) {
  PluginGame game;
  QpPluginConfig config = game.config();
  config.auto_speed = 500;
  config.start_muted = 1;
  testing::Handle h(plugin_create(&config, nullptr));
  ASSERT_TRUE(h);
  EXPECT_EQ(h.instance().auto_speed, 500);
  EXPECT_EQ(h.runtime().config().auto_speed, 240u);
  EXPECT_TRUE(h.core().mute.load());
  EXPECT_FALSE(h.runtime().host->audio.mixer.snapshot().master_muted);
  ASSERT_EQ(plugin_boot(h.get()), 0);
  EXPECT_TRUE(h.core().mute.load());
  EXPECT_TRUE(h.runtime().host->audio.mixer.snapshot().master_muted);  // boot sends the mute command
}

// An unusable font in fonts_dir only leaves a render error as the last error text: there is no
// fault and boot still succeeds.
TEST(EngineCore, FontFileThatIsMissingOnlySetsTheErrorText) {
  PluginGame game;
  const std::string fonts = game.game().mkdir("fonts").string();
  game.game().write_text("fonts/Konatu.ttf", "not a font");
  QpPluginConfig config = game.config();
  config.fonts_dir = fonts.c_str();
  testing::Handle h(plugin_create(&config, nullptr));
  ASSERT_TRUE(h);
  EXPECT_NE(std::string(plugin_last_error(h.get())).find("render error: "), std::string::npos);
  EXPECT_FALSE(h.core().fault);
  EXPECT_EQ(plugin_boot(h.get()), 0);

  set_font_path(&h.core(), fonts + "/none.ttf");
  EXPECT_EQ(std::string(plugin_last_error(h.get())), "Font file not found: " + fonts + "/none.ttf");
  EXPECT_EQ(set_custom_font_path(&h.core(), (fonts + "/none.ttf").c_str()), -1);
  EXPECT_EQ(std::string(plugin_last_error(h.get())),
            "Custom font file not found: " + fonts + "/none.ttf");
  // A blank path answers 0, unlike the missing file just above.
  EXPECT_EQ(set_custom_font_path(&h.core(), "  "), 0);  // blank removes the custom font
}

}  // namespace
}  // namespace quorel
