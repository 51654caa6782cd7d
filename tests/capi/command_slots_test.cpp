// Numbered commands, display parameters and key/value options on the sample
// game: what each changes in the engine and what it answers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <string>

#include "capi/engine_commands.h"
#include "capi/text_parsers.h"
#include "fixtures/audio/vorbis_fixture.h"
#include "runtime/frame_layout.h"
#include "plugin_test_support.h"
#include "support/runtime_test_access.h"

namespace quorel {
namespace {

using testing::booted_handle;
using testing::PluginGame;

// Copies the handle's last error text into a std::string so tests can compare it by value with
// EXPECT_EQ.
std::string last_error(const testing::Handle& h) { return plugin_last_error(h.get()); }

// Returns a snapshot of the host mixer taken at call time, so each check in the case tables reads
// the gains exactly as the command just before it left them.
const MixerSnapshot mixer_of(const testing::Handle& h) {
  return h.runtime().host->audio.mixer.snapshot();
}

// Ticks until the script waits for a click or a choice.
void play_to_wait(const testing::Handle& h) {
  // Capped at 120 ticks of 1/60 s, two seconds of play. The wait is checked before each tick, so a
  // script already waiting gets no tick. If no wait is ever reached, this returns quietly and the
  // caller's later assertions fail instead.
  for (int i = 0; i < 120; ++i) {
    const WaitState& w = h.runtime().vm.state.wait_state;
    if (w.is<WaitState::WaitKey>() || w.is<WaitState::WaitSelect>()) return;
    plugin_tick(h.get(), 1.0 / 60);
  }
}

// Each numbered command outside the table is rejected with -1, as is a null handle.
TEST(CommandSlot, IdsOutsideTheTableAnswerMinusOne) {
  PluginGame game;
  auto h = booted_handle(game);
  // Zero, negative and out-of-range ids all answer -1; streaming the id names the one that fails.
  for (std::int32_t id : {0, 31, -1, 998, 1000}) {
    EXPECT_EQ(plugin_command(h->get(), id, 1), -1) << id;
  }
  // The mute alias is refused when passed straight to dispatch_command, yet plugin_command accepts
  // it and sets the core's mute flag.
  EXPECT_EQ(dispatch_command(&h->core(), QP_CMD_MUTE_ALIAS, 1), -1);
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_MUTE_ALIAS, 1), 0);
  EXPECT_TRUE(h->core().mute.load());
  EXPECT_EQ(plugin_command(nullptr, QP_CMD_ADVANCE, 0), -1);
}

// All cases run in order against one booted game, so each case sees the state the previous one
// left. For example, SKIP_MODE -1 flips the toggle the case before turned on, and the second
// BACKLOG 0 closes what the first opened.
TEST(CommandSlot, SwitchesAndValues) {
  PluginGame game;
  auto h = booted_handle(game);
  const Runtime& rt = h->runtime();
  struct Case {
    std::int32_t id;
    std::int32_t value;
    // Run right after the command; true when the engine shows the expected change.
    std::function<bool()> holds;
    const char* what;
  };
  // Value -1 flips a switch, and any nonzero SKIP_HOLD value such as 7 counts as held. AUTO_WAIT 5
  // reads back as 10, and 5000 as 1000. AUTO_SPEED 0 and -5 both give 60, 300 gives 240, and 120
  // is kept. Volumes are in thousandths: 500 gives 0.5, 250 gives 0.25, master 100 gives 0.1, 2000
  // stops at 1.0 and -3 at 0.0. Bus 0 is music, 1 effects and 2 voices.
  const Case cases[] = {
      {QP_CMD_SKIP_MODE, 1, [&] { return rt.run_state().skip_toggle(); }, "skip on"},
      {QP_CMD_SKIP_MODE, -1, [&] { return !rt.run_state().skip_toggle(); }, "skip flipped"},
      {QP_CMD_SKIP_HOLD, 7, [&] { return rt.run_state().skip_held(); }, "skip held"},
      {QP_CMD_SKIP_HOLD, 0, [&] { return !rt.run_state().skip_held(); }, "skip let go"},
      {QP_CMD_AUTO_MODE, -1, [&] { return rt.run_state().auto_mode(); }, "auto flipped"},
      {QP_CMD_AUTO_MODE, 0, [&] { return !rt.run_state().auto_mode(); }, "auto off"},
      {QP_CMD_AUTO_WAIT, 5, [&] { return rt.run_state().auto_wait() == 10; }, "auto wait 5"},
      {QP_CMD_AUTO_WAIT, 5000, [&] { return rt.run_state().auto_wait() == 1000; }, "auto wait 5000"},
      {QP_CMD_HIDE_UI, 1, [&] { return rt.host->screens.view().window_hidden; }, "hidden"},
      {QP_CMD_HIDE_UI, -1, [&] { return !rt.host->screens.view().window_hidden; }, "hide flipped"},
      {QP_CMD_BACKLOG, 0, [&] { return rt.host->screens.view().backlog_open; }, "backlog"},
      {QP_CMD_BACKLOG, 0, [&] { return !rt.host->screens.view().backlog_open; }, "backlog again"},
      {QP_CMD_AUTO_SPEED, 0, [&] { return rt.config().auto_speed == 60; }, "auto speed 0"},
      {QP_CMD_AUTO_SPEED, -5, [&] { return rt.config().auto_speed == 60; }, "auto speed -5"},
      {QP_CMD_AUTO_SPEED, 300, [&] { return rt.config().auto_speed == 240; }, "auto speed 300"},
      {QP_CMD_AUTO_SPEED, 120, [&] { return rt.config().auto_speed == 120; }, "auto speed 120"},
      {QP_CMD_BGM_VOLUME, 500, [&] { return mixer_of(*h).bus_gain[0] == 0.5f; }, "music 500"},
      {QP_CMD_BGM_VOLUME, 2000, [&] { return mixer_of(*h).bus_gain[0] == 1.0f; }, "music 2000"},
      {QP_CMD_BGM_VOLUME, -3, [&] { return mixer_of(*h).bus_gain[0] == 0.0f; }, "music -3"},
      {QP_CMD_SE_VOLUME, 250, [&] { return mixer_of(*h).bus_gain[1] == 0.25f; }, "effects"},
      {QP_CMD_VOICE_VOLUME, 1000, [&] { return mixer_of(*h).bus_gain[2] == 1.0f; }, "voices"},
      {QP_CMD_MASTER_VOLUME, 100, [&] { return mixer_of(*h).master_gain == 0.1f; }, "master"},
      {QP_CMD_MUTE, 1, [&] { return mixer_of(*h).master_muted && h->core().mute.load(); }, "mute"},
      {QP_CMD_MUTE, -1, [&] { return !mixer_of(*h).master_muted; }, "mute flipped"},
      {QP_CMD_SCREENSHOT, 0, [&] { return h->core().screenshot_requests == 1; }, "screenshot"},
      {QP_CMD_SKIP_UNREAD, 1, [] { return true; }, "skip unread"},
  };
  // Every command must answer 0, and then its check must hold; c.what labels the failing case.
  for (const Case& c : cases) {
    EXPECT_EQ(plugin_command(h->get(), c.id, c.value), 0) << c.what;
    EXPECT_TRUE(c.holds()) << c.what;
  }
}

// Trimming must empty the sound cache without stopping a sound that is playing, and must not let
// that sound back into the cache.
TEST(CommandSlot, TrimsLetGoOfDecodedSoundsAndOfSoundsStillDecoding) {
  const auto wave = fixtures::audio::sine_wave(30000, 1, 22050, 330.0, 0.4f);
  // The tone is encoded as Ogg Vorbis, so the music bus plays a file it has to decode rather than
  // raw samples.
  const auto ogg = fixtures::audio::encode_ogg_vorbis(wave, 1, 22050);
  // Two routes to the same trim: the numbered command, which must answer 0, and the trim-memory
  // lifecycle event. Each route runs against a fresh game.
  const std::function<void(const testing::Handle&)> trims[] = {
      [](const testing::Handle& h) { EXPECT_EQ(plugin_command(h.get(), QP_CMD_TRIM_CACHES, 0), 0); },
      [](const testing::Handle& h) { plugin_lifecycle(h.get(), QP_LIFECYCLE_TRIM_MEMORY); },
  };
  for (const auto& trim : trims) {
    PluginGame game;
    // Written into the game folder before booting, so the file is present when the host loads it
    // by name.
    game.game().write("stream.ogg", Bytes(ogg.begin(), ogg.end()));
    auto h = booted_handle(game);
    play_to_wait(*h);
    RuntimeHost& host = *h->runtime().host;
    // Starts the file on the music bus directly through the host under id 7; the later check
    // treats it as looping.
    host.audio_command(AudioBus::Music, AudioCommand{AudioCommand::Play{"stream.ogg", 7, true}});
    ASSERT_TRUE(host.audio_busy(AudioBus::Music, 7, false));
    // One tick lets playback begin, so the trim meets a sound that is decoded or still decoding.
    plugin_tick(h->get(), 1.0 / 60);
    trim(*h);
    EXPECT_TRUE(host.audio.sound_cache.empty());
    // 150 ticks at 1/60 s run two and a half seconds of play after the trim.
    for (int i = 0; i < 150; ++i) plugin_tick(h->get(), 1.0 / 60);
    EXPECT_TRUE(host.audio_busy(AudioBus::Music, 7, false));  // still playing, looped
    // The cache key is the bus name, a colon, then the file name.
    EXPECT_EQ(host.audio.sound_cache.find("Music:stream.ogg"), nullptr);
  }
}

TEST(CommandSlot, SkipModeSetsTheSkipBit) {
  PluginGame game;
  auto h = booted_handle(game);
  const auto skip_var = [&] { return h->runtime().vm.state.sysvars.at(50); };
  // At boot the variable holds 87. Skip mode on gives 16471, which is 87 plus 16384, and turning
  // it off gives 87 again, so only that one bit changes.
  ASSERT_EQ(skip_var(), VmValue::of_int(87));
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_SKIP_MODE, 1), 0);
  EXPECT_EQ(skip_var(), VmValue::of_int(16471));
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_SKIP_MODE, 0), 0);
  EXPECT_EQ(skip_var(), VmValue::of_int(87));
}

TEST(CommandSlot, ArrowsPressAndRelease) {
  PluginGame game;
  auto h = booted_handle(game);
  // Each arrow command is paired with the key_states index it drives.
  const std::pair<std::int32_t, std::int32_t> arrows[] = {
      {QP_CMD_KEY_UP, 200}, {QP_CMD_KEY_DOWN, 208}, {QP_CMD_KEY_LEFT, 203}, {QP_CMD_KEY_RIGHT, 205}};
  for (const auto& [id, key] : arrows) {
    EXPECT_EQ(plugin_command(h->get(), id, 0), 0);
    // After the call the key reads false, so the arrow is not left held down.
    EXPECT_EQ(h->runtime().host->files.key_states.at(key), false) << id;
  }
}

TEST(CommandSlot, ChoiceByNumber) {
  struct Case {
    std::int32_t value;
    bool picks;
    std::int32_t pushed;
  };
  // Values 0 and -2 pick nothing. Value 2 picks the choice with id 2. Value 3 is past the two
  // choices, yet it still picks and pushes 2. Each case boots a fresh game so that no pick carries
  // over.
  for (const Case c : {Case{0, false, 0}, Case{-2, false, 0}, Case{2, true, 2}, Case{3, true, 2}}) {
    PluginGame game;
    auto h = booted_handle(game);
    Runtime& rt = h->runtime();
    // The selection wait is set by hand, offering two choices with ids 1 and 2.
    rt.vm.state.wait_state = WaitState::WaitSelect{1, {{1, "Walk on"}, {2, "Rest here"}}};
    // Emptied so that a pick leaves exactly one value on the stack.
    rt.vm.state.eval_stack.clear();
    // The command answers 0 even when the value picks nothing.
    EXPECT_EQ(plugin_command(h->get(), QP_CMD_SELECT_CHOICE, c.value), 0);
    // running() is true only once the choice has ended the wait.
    EXPECT_EQ(rt.vm.state.wait_state.running(), c.picks) << c.value;
    if (c.picks) {
      EXPECT_EQ(rt.vm.state.eval_stack, std::vector<VmValue>{VmValue::of_int(c.pushed)});
    }
  }
}

TEST(CommandSlot, ScreensOpenWithNegativeSlots) {
  PluginGame game;
  auto h = booted_handle(game);
  // Recorded so the test can show that each screen change publishes a new frame without waiting
  // for a tick.
  const std::uint64_t sequence = h->core().frame_sequence;
  // Slot -1 opens the save screen, and slot -1 on load opens the load screen. Load with -7 closes
  // it. MENU opens the save screen, and BACK closes it.
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_SAVE_SLOT, -1), 0);
  EXPECT_EQ(h->runtime().host->screens.view().system_screen, SystemScreen::Save);
  EXPECT_GT(h->core().frame_sequence, sequence);  // published at once
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_LOAD_SLOT, -1), 0);
  EXPECT_EQ(h->runtime().host->screens.view().system_screen, SystemScreen::Load);
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_LOAD_SLOT, -7), 0);
  EXPECT_EQ(h->runtime().host->screens.view().system_screen, SystemScreen::Closed);
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_MENU, 0), 0);
  EXPECT_EQ(h->runtime().host->screens.view().system_screen, SystemScreen::Save);
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_BACK, 0), 0);
  EXPECT_EQ(h->runtime().host->screens.view().system_screen, SystemScreen::Closed);
}

// Every write into the save folder fails.
class FullDiskIo final : public SaveIo {
 public:
  // Ignores descriptor, data and size, and returns ENOSPC for every write, so every save attempt
  // fails.
  int write_all(int, const std::uint8_t*, std::size_t) override { return ENOSPC; }
};

TEST(CommandSlot, FailedSavesAndLoadsAnswerMinusOneAndSayWhy) {
  struct Case {
    std::int32_t id;
    std::int32_t value;
    std::int32_t result;
    const char* error;
  };
  // Quick save with 0 targets FLAG900, and with a number n it targets FLAG00n; the numbered slot 3
  // targets FLAG003. A fresh game has no saves, so every load reports the slot as not found.
  const Case cases[] = {
      {QP_CMD_SAVE_SLOT, 3, -1, "Save failed: runtime error: failed writing FLAG003"},
      {QP_CMD_QUICK_SAVE, 0, -1, "Save failed: runtime error: failed writing FLAG900"},
      {QP_CMD_QUICK_SAVE, 4, -1, "Save failed: runtime error: failed writing FLAG004"},
      {QP_CMD_LOAD_SLOT, 3, -1, "Load failed: runtime error: save slot FLAG003 not found"},
      {QP_CMD_QUICK_LOAD, 0, -1, "Load failed: runtime error: save slot FLAG900 not found"},
      {QP_CMD_QUICK_LOAD, 5, -1, "Load failed: runtime error: save slot FLAG005 not found"},
  };
  for (const Case& c : cases) {
    PluginGame game;
    auto h = booted_handle(game);
    play_to_wait(*h);
    // Swapped in only after reaching a wait, so booting and playing still write normally.
    h->runtime().host->set_save_io(std::make_shared<FullDiskIo>());
    // A full copy of the state, so the checks below can compare position, wait and system
    // variables with their values before the failure.
    const VmState before = h->runtime().vm.state;
    EXPECT_EQ(plugin_command(h->get(), c.id, c.value), c.result) << c.id << " " << c.value;
    EXPECT_EQ(last_error(*h), c.error);
    // Where the game is stays as it was.
    const VmState& after = h->runtime().vm.state;
    EXPECT_EQ(after.script_name, before.script_name);
    EXPECT_EQ(after.pc, before.pc);
    EXPECT_EQ(after.wait_state, before.wait_state);
    EXPECT_EQ(after.sysvars, before.sysvars);
    // A failed save or load is not a core fault, and the next tick still answers 1.
    EXPECT_FALSE(h->core().fault);
    EXPECT_EQ(plugin_tick(h->get(), 1.0 / 60), 1);
  }
}

TEST(CommandSlot, QuickSaveAndQuickLoadOnTheSampleGame) {
  PluginGame game;
  auto h = booted_handle(game);
  play_to_wait(*h);
  Runtime& rt = h->runtime();
  // The line shown at the first wait; quick load must bring it back.
  const std::string first_line = rt.host->dialogue.current_line();
  ASSERT_FALSE(first_line.empty());
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_QUICK_SAVE, 0), 0);
  // Quick save with value 0 writes slot 900 and counts one slot save.
  EXPECT_TRUE(rt.slot_exists(900));
  EXPECT_EQ(rt.counters().slot_saves(), 1u);
  const std::uint64_t pc = rt.vm.state.pc;
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_ADVANCE, 0), 0);
  play_to_wait(*h);
  plugin_tick(h->get(), 1.0 / 60);
  ASSERT_NE(rt.host->dialogue.current_line(), first_line);
  const std::uint64_t sequence = h->core().frame_sequence;
  // Loading restores both the dialogue line and the program counter, and publishes a new frame at
  // once.
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_QUICK_LOAD, 0), 0);
  EXPECT_EQ(rt.host->dialogue.current_line(), first_line);
  EXPECT_EQ(rt.vm.state.pc, pc);
  EXPECT_GT(h->core().frame_sequence, sequence);  // published at once
  // A numbered slot the same way.
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_QUICK_SAVE, 12), 0);
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_LOAD_SLOT, 12), 0);
  EXPECT_TRUE(rt.slot_exists(12));
  EXPECT_EQ(rt.counters().slot_saves(), 2u);
}

TEST(CommandSlot, TheSaveScreenSavesSlot11ByTaps) {
  PluginGame game;
  auto h = booted_handle(game);
  play_to_wait(*h);
  Runtime& rt = h->runtime();
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_SAVE_SLOT, -1), 0);
  // Computed from the runtime's current screen size, so the taps land inside the buttons the save
  // screen lays out.
  const SaveScreenLayout layout = save_screen_layout(rt.screen_width(), rt.screen_height());
  // Taps the centre of a rectangle with a touch begin and end at the same point, then ticks once
  // so the screen reacts. Dividing in float keeps half-pixel centres.
  const auto tap = [&](const Rect& r) {
    const float x = static_cast<float>(r.x) + static_cast<float>(r.width) / 2;
    const float y = static_cast<float>(r.y) + static_cast<float>(r.height) / 2;
    for (const std::uint32_t phase : {QP_TOUCH_BEGIN, QP_TOUCH_END}) {
      const QpInputEvent e{QP_INPUT_TOUCH, 0, static_cast<std::int32_t>(phase), x, y, 0};
      plugin_input_event(h->get(), &e);
    }
    plugin_tick(h->get(), 1.0 / 60);
  };
  // Page 1's first slot is slot 11.
  tap(layout.next);
  ASSERT_EQ(rt.host->screens.view().save_page, 1u);
  tap(layout.slots[0]);
  EXPECT_EQ(rt.host->screens.view().system_status, "Saved to Slot 11");
  EXPECT_TRUE(rt.slot_exists(11));
  // A saved slot leaves these four numbered files as regular files in the save folder.
  for (const char* name : {"FLAG011", "SaveData011.dat", "thm011", "snapshot_011.json"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(game.save().path(name))) << name;
  }
}

TEST(CommandSlot, EachFileOfASavedSlotIsDescribed) {
  PluginGame game;
  auto h = booted_handle(game);
  play_to_wait(*h);
  ASSERT_EQ(plugin_command(h->get(), QP_CMD_SAVE_SLOT, 7), 0);
  // onemes.dat carries no slot number, and its description reports the slot as null.
  const struct {
    const char* name;
    const char* format;
    const char* slot;
  } files[] = {
      {"FLAG007", "\"format\":\"FLAG\"", "\"slot\":7"},
      {"SaveData007.dat", "\"format\":\"SaveData\"", "\"slot\":7"},
      {"onemes.dat", "\"format\":\"OneMesBitset\"", "\"slot\":null"},
      {"thm007", "\"format\":\"SaveThumbnail\"", "\"slot\":7"},
      {"snapshot_007.json", "\"format\":\"VmSnapshot\"", "\"slot\":7"},
  };
  for (const auto& f : files) {
    std::ifstream in(game.save().path(f.name), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << f.name;
    // The description is given the file's name as JSON metadata alongside its bytes.
    const std::string meta = std::string(R"({"file_name":")") + f.name + "\"}";
    // A 4096-byte zeroed buffer; reading it with c_str() takes the text up to the first NUL.
    std::string out(4096, '\0');
    const std::int32_t n =
        plugin_describe_save(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                             meta.c_str(), out.data(), out.size());
    // An answer of 1 means the bytes were recognised and described.
    ASSERT_EQ(n, 1) << f.name;
    const std::string description = out.c_str();
    EXPECT_NE(description.find(f.format), std::string::npos) << description;
    EXPECT_NE(description.find(f.slot), std::string::npos) << description;
    EXPECT_NE(description.find("\"complete\":true"), std::string::npos) << description;
  }
}

TEST(CommandSlot, RestartBootsTheCoreAgain) {
  PluginGame game;
  auto h = booted_handle(game);
  play_to_wait(*h);
  // Acknowledging input and playing to the next wait moves the game past its first line before it
  // is stopped.
  h->runtime().vm.acknowledge_input();
  play_to_wait(*h);
  // The stop takes effect by the next tick, which answers 0 and leaves the core halted.
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_PERSIST_AND_STOP, 0), 0);
  EXPECT_EQ(plugin_tick(h->get(), 1.0 / 60), 0);
  ASSERT_TRUE(h->core().halted);

  // Restart boots again: the core is not halted, audio is unmuted, ticks answer 1, and the script
  // starts over at "Hello".
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_RESTART, 0), 0);
  EXPECT_TRUE(h->core().booted);
  EXPECT_FALSE(h->core().halted);
  EXPECT_FALSE(h->core().audio_muted.load());
  EXPECT_EQ(plugin_tick(h->get(), 1.0 / 60), 1);
  play_to_wait(*h);
  EXPECT_EQ(h->core().text.text, "Hello");

  // A refused restart leaves the core as it was.
  RuntimeTestAccess::refuse(h->runtime(), "no");
  // A refused restart answers -1 and leaves the core booted.
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_RESTART, 0), -1);
  EXPECT_TRUE(h->core().booted);
}

TEST(DisplayParams, ScaleModeTextScaleAndAutoSpeed) {
  PluginGame game;
  auto h = booted_handle(game);
  EngineCore& core = h->core();
  const Runtime& rt = h->runtime();
  // Arguments 3, 4, 100 and 1.5 land in display_param, scale_mode, auto_speed and the dialogue
  // text scale.
  EXPECT_EQ(plugin_set_display_params(h->get(), 3, 4, 100, 1.5f), 0);
  EXPECT_EQ(core.display_param, 3);
  EXPECT_EQ(core.scale_mode, 4);
  EXPECT_EQ(rt.host->dialogue.look().text_scale, 1.5f);
  EXPECT_EQ(rt.config().auto_speed, 100u);
  // Scales that are not positive and finite and negative speeds are left out.
  for (const float scale : {0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()}) {
    // Speed -1 leaves auto_speed at 100, and each bad scale leaves 1.5 in place.
    EXPECT_EQ(plugin_set_display_params(h->get(), 0, 0, -1, scale), 0);
    EXPECT_EQ(rt.host->dialogue.look().text_scale, 1.5f) << scale;
  }
  EXPECT_EQ(rt.config().auto_speed, 100u);
  // The smallest denormal is positive and finite, so it is accepted but raised to 0.5. Speed 0
  // gives 60, as it does for the numbered command.
  EXPECT_EQ(plugin_set_display_params(h->get(), 0, 0, 0, std::numeric_limits<float>::denorm_min()),
            0);
  EXPECT_EQ(rt.host->dialogue.look().text_scale, 0.5f);
  EXPECT_EQ(rt.config().auto_speed, 60u);
  EXPECT_EQ(plugin_set_display_params(nullptr, 0, 0, 0, 1.0f), -1);
}

// All cases share one game, so later checks rely on earlier values. "-" leaves the wait of 10 set
// by "5", and rejected text scales leave the 1.25 set just before them.
TEST(Options, ValuesThroughTheirParsers) {
  PluginGame game;
  auto h = booted_handle(game);
  EngineCore& core = h->core();
  const Runtime& rt = h->runtime();
  struct Case {
    const char* key;
    const char* value;
    std::int32_t result;
    std::function<bool()> holds;
  };
  // Volume values at most 1 are fractions (0.5 gives 0.5). Values 50 and 1.5 give 0.5 and 0.015,
  // 101 gives 0.101, and -3 gives 0. Non-numbers are rejected. Mute words are trimmed and
  // case-blind, and "2" is refused. Auto speed "fast" gives 50, "slow" 200, "default" 100, and "5"
  // gives 10. Text scale 3 stops at 2.0, while 0, -1 and inf are refused. Integer scaling "on" or
  // "1" sets scale_mode 4 and "off" sets 0, under three key spellings.
  const Case cases[] = {
      {"bgm_volume", "0.5", 0, [&] { return mixer_of(*h).bus_gain[0] == 0.5f; }},
      {"music_volume", " 50 ", 0, [&] { return mixer_of(*h).bus_gain[0] == 0.5f; }},
      {"music_volume", "1.5", 0,
       [&] { return std::fabs(mixer_of(*h).bus_gain[0] - 0.015f) < 1e-6f; }},
      {"se_volume", "101", 0, [&] { return std::fabs(mixer_of(*h).bus_gain[1] - 0.101f) < 1e-6f; }},
      {"sound_volume", "-3", 0, [&] { return mixer_of(*h).bus_gain[1] == 0.0f; }},
      {"voice_volume", "abc", -1, [&] { return mixer_of(*h).bus_gain[2] != 0.0f; }},
      {"voice_volume", "", -1, [] { return true; }},
      {"mute_audio", " Yes ", 0, [&] { return core.mute.load(); }},
      {"mute_audio", "OFF", 0, [&] { return !core.mute.load(); }},
      {"mute_audio", "2", -1, [&] { return !core.mute.load(); }},
      {"auto_speed", "fast", 0, [&] { return rt.run_state().auto_wait() == 50; }},
      {"auto_speed", "SLOW", 0, [&] { return rt.run_state().auto_wait() == 200; }},
      {"auto_speed", "Default", 0, [&] { return rt.run_state().auto_wait() == 100; }},
      {"auto_speed", "5", 0, [&] { return rt.run_state().auto_wait() == 10; }},
      {"auto_speed", "-", -1, [&] { return rt.run_state().auto_wait() == 10; }},
      {"textscale", "3", 0, [&] { return rt.host->dialogue.look().text_scale == 2.0f; }},
      {"text_scale", " 1.25 ", 0, [&] { return rt.host->dialogue.look().text_scale == 1.25f; }},
      {"textscale", "0", -1, [&] { return rt.host->dialogue.look().text_scale == 1.25f; }},
      {"textscale", "-1", -1, [&] { return rt.host->dialogue.look().text_scale == 1.25f; }},
      {"textscale", "inf", -1, [&] { return rt.host->dialogue.look().text_scale == 1.25f; }},
      {"skip_unread", "true", 0, [] { return true; }},
      {"skip_unseen", "maybe", -1, [] { return true; }},
      {"integer_scaling", "on", 0, [&] { return core.scale_mode == 4; }},
      {"quorel.integerScaling", "off", 0, [&] { return core.scale_mode == 0; }},
      {"quorel.integer_scaling", "1", 0, [&] { return core.scale_mode == 4; }},
      {"text_layout_tracking", "on", 0, [] { return true; }},
      {"text_layout_tracking", "sometimes", -1, [] { return true; }},
      {"translation_font_path", " /fonts/t.ttf ", 0,
       [&] {
         // The path is stored with its surrounding spaces trimmed; a blank value clears it.
         return rt.host->translation.get().text_context.translation_font_path == "/fonts/t.ttf";
       }},
      {"translation_font_path", "  ", 0,
       [&] { return !rt.host->translation.get().text_context.translation_font_path; }},
      {"translation_fonts_dir", "/fonts/extra", 0,
       [&] {
         // A fonts directory is appended to the end of font_dirs.
         const auto& dirs = rt.host->translation.get().text_context.font_dirs;
         return !dirs.empty() && dirs.back() == "/fonts/extra";
       }},
      // Unknown keys are accepted and ignored, whatever their case or length.
      {"volume", "50", 0, [] { return true; }},
      {"BGM_VOLUME", "x", 0, [] { return true; }},
      {"", "x", 0, [] { return true; }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plugin_set_option(h->get(), c.key, c.value), c.result) << c.key << "=" << c.value;
    EXPECT_TRUE(c.holds()) << c.key << "=" << c.value;
  }
}

TEST(Options, BadKeysValuesAndFonts) {
  PluginGame game;
  auto h = booted_handle(game);
  // A null handle, a null key or a key that is not UTF-8 is rejected.
  EXPECT_EQ(plugin_set_option(nullptr, "bgm_volume", "1"), -1);
  EXPECT_EQ(plugin_set_option(h->get(), nullptr, "1"), -1);
  EXPECT_EQ(plugin_set_option(h->get(), "bgm\xff", "1"), -1);
  // A null value or one that is not UTF-8 is the empty text.
  EXPECT_EQ(plugin_set_option(h->get(), "bgm_volume", nullptr), -1);
  // Read as empty text, which clears the translation font path.
  EXPECT_EQ(plugin_set_option(h->get(), "translation_font_path", "\xff"), 0);
  EXPECT_FALSE(h->runtime().host->translation.get().text_context.translation_font_path);

  const std::string missing = game.game().root().string() + "/none.ttf";
  set_error_text(h->core(), "before");
  // A missing file is accepted for font_path but refused for custom_font_path, and that refusal
  // leaves the earlier error text untouched.
  EXPECT_EQ(plugin_set_option(h->get(), "font_path", missing.c_str()), 0);
  EXPECT_EQ(plugin_set_option(h->get(), "custom_font_path", missing.c_str()), -1);
  EXPECT_EQ(last_error(*h), "before");
  // An empty custom font path clears it.
  EXPECT_EQ(plugin_set_option(h->get(), "custom_font_path", ""), 0);
  EXPECT_FALSE(h->runtime().host->translation.get().text_context.custom_font_path);
  // Both "force" and empty text are accepted as the font policy.
  EXPECT_EQ(plugin_set_option(h->get(), "custom_font_policy", "force"), 0);
  EXPECT_EQ(plugin_set_option(h->get(), "custom_font_policy", ""), 0);
}

TEST(TextParsers, DecimalFloats) {
  // Surrounding spaces, a leading sign and an exponent are accepted. Empty text, a bare or doubled
  // sign, trailing characters, inf, nan and 1e40, which is beyond float range, all yield no value.
  const std::pair<const char*, std::optional<float>> cases[] = {
      {"1.5", 1.5f},   {" 2 ", 2.0f},   {"+0.25", 0.25f}, {"-3", -3.0f},
      {"1e1", 10.0f},  {"", std::nullopt}, {"+", std::nullopt}, {"+-1", std::nullopt},
      {"1.5x", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"1e40", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_decimal_float(text), value) << text;
}

}  // namespace
}  // namespace quorel
