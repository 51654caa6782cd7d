// The host's commands: window, backlog and built-in screens, skip and auto
// modes, volumes, choices, save slots and restart.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "input_test_support.h"
#include "runtime_test_support.h"
#include "vm/engine_keys.h"
#include "vm/save.h"
#include "support/runtime_test_access.h"

namespace quorel {
namespace {

using Kind = HostCommand::Kind;
using fixtures::SceneGame;
using testing::command;
using testing::flag_command;
using testing::gain_command;
using testing::newest_line;
using testing::two_line_game;
using testing::value_command;

// The three screen switches that the window and screen commands move, kept together so that one
// case's expected result is a single equality.
struct UiState {
  SystemScreen screen = SystemScreen::Closed;
  bool backlog = false;
  bool hidden = false;
  bool operator==(const UiState&) const = default;
};

// Reads all three values from the host's screens view. Tests compare UiState values, so the view
// is the only place a result is read from.
UiState ui_of(const Runtime& rt) {
  return {rt.host->screens.view().system_screen, rt.host->screens.view().backlog_open,
          rt.host->screens.view().window_hidden};
}

// The backlog and hidden switches are set after the screen. Even if showing a screen changes them,
// the case's own values are what the command starts from.
void set_ui(Runtime& rt, const UiState& s) {
  rt.host->screens.show_screen(s.screen);
  rt.host->screens.set_backlog_open(s.backlog);
  rt.host->screens.set_window_hidden(s.hidden);
}

// Each case sets a starting UI state, applies one command and compares the result. The Back rows
// show the fallback order: a screen closes first, then the backlog. With neither open, Back flips
// the window between hidden and shown.
TEST(Commands, WindowBacklogAndScreens) {
  constexpr auto kSave = SystemScreen::Save;
  constexpr auto kLoad = SystemScreen::Load;
  constexpr auto kClosed = SystemScreen::Closed;
  struct Case {
    Kind kind;
    UiState before;
    UiState after;
  };
  // Rows run on one game in order. Every row sets its own starting state first, so no row depends
  // on the one before it.
  const Case cases[] = {
      // Back: screen, else backlog, else the window.
      {Kind::Back, {kSave, true, false}, {kClosed, true, false}},
      {Kind::Back, {kClosed, true, false}, {kClosed, false, false}},
      {Kind::Back, {kClosed, false, false}, {kClosed, false, true}},
      {Kind::Back, {kClosed, false, true}, {kClosed, false, false}},
      // Menu: the same, but opens the save screen (showing the window).
      {Kind::Menu, {kLoad, false, false}, {kClosed, false, false}},
      {Kind::Menu, {kClosed, true, true}, {kClosed, false, true}},
      {Kind::Menu, {kClosed, false, true}, {kSave, false, false}},
      // The screen toggles close their own screen, switch from the other.
      {Kind::ToggleSaveScreen, {kSave, false, false}, {kClosed, false, false}},
      {Kind::ToggleSaveScreen, {kLoad, false, false}, {kSave, false, false}},
      {Kind::ToggleSaveScreen, {kClosed, true, true}, {kSave, false, false}},
      {Kind::ToggleLoadScreen, {kLoad, false, false}, {kClosed, false, false}},
      {Kind::ToggleLoadScreen, {kClosed, true, true}, {kLoad, false, false}},
      // The plain switches.
      {Kind::ToggleHideWindow, {kClosed, false, false}, {kClosed, false, true}},
      {Kind::ToggleBacklog, {kClosed, false, true}, {kClosed, true, true}},
  };
  // One game serves every row. Only the UI switches and the status line are reset per row.
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  for (const Case& c : cases) {
    set_ui(rt, c.before);
    // A status line is put up before every command, so the check below can tell whether the
    // command cleared it.
    rt.host->screens.show_status("Saved to Slot 01");
    ASSERT_TRUE(rt.apply_command(command(c.kind)));
    EXPECT_EQ(ui_of(rt), c.after) << static_cast<int>(c.kind) << " from "
                                  << static_cast<int>(c.before.screen) << c.before.backlog
                                  << c.before.hidden;
    // Whatever touched a screen cleared its status line.
    if (c.before.screen != kClosed || c.after.screen != kClosed) {
      // This applies only to rows where a screen was open before or is open after. For example,
      // ToggleHideWindow from Closed to Closed is not checked.
      EXPECT_FALSE(rt.host->screens.view().system_status) << static_cast<int>(c.kind);
    }
  }
}

// Opening the menu must produce a new frame generation and the system screen's click regions right
// away. No frame change may be left pending for a later refresh.
TEST(Commands, ScreenChangesAreComposedAtOnce) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  const std::uint64_t before = rt.frame_generation();
  ASSERT_TRUE(rt.apply_command(command(Kind::Menu)));
  EXPECT_GT(rt.frame_generation(), before);
  EXPECT_FALSE(rt.host->screens.system_regions.empty());
  EXPECT_EQ(rt.pending_frame_change(), FrameChange::None);
}

// The first Advance only shows the hidden window, and the VM still waits for a key. The second
// Advance is what lets the script run on to the next line.
TEST(Commands, AdvanceShowsAHiddenWindowBeforeAcknowledging) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  rt.host->screens.set_window_hidden(true);
  ASSERT_TRUE(rt.apply_command(command(Kind::Advance)));
  EXPECT_FALSE(rt.host->screens.view().window_hidden);
  EXPECT_EQ(rt.vm.state.wait_state, WaitState(WaitState::WaitKey{}));
  ASSERT_TRUE(rt.apply_command(command(Kind::Advance)));
  g->run_until_waiting();
  EXPECT_EQ(newest_line(rt), "Second");
}

// The two timers differ only in their third field. Advance starts the VM running again from the
// skippable timer. From the fixed timer, the wait state stays exactly as it was.
TEST(Commands, AdvanceEndsOnlySkippableTimers) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  const WaitState skippable = WaitState::WaitTimer{500, 0, true, false};
  const WaitState fixed = WaitState::WaitTimer{500, 0, false, false};
  rt.vm.state.wait_state = skippable;
  ASSERT_TRUE(rt.apply_command(command(Kind::Advance)));
  EXPECT_TRUE(rt.vm.state.wait_state.running());
  rt.vm.state.wait_state = fixed;
  ASSERT_TRUE(rt.apply_command(command(Kind::Advance)));
  EXPECT_EQ(rt.vm.state.wait_state, fixed);
}

// Both profiles start the text-mode variable at 87. Skip sets the 0x4000 bit, giving 87 | 0x4000 =
// 16471. The bit stays set while either the skip toggle or held skip is on. It clears only when
// held skip is released with the toggle already off.
TEST(Commands, SkipFlagsSetTheSkipBitOfTheProfilesVariable) {
  for (const EngineProfile profile : {EngineProfile::QuorelGen1, EngineProfile::VarneEngineReview}) {
    auto g = two_line_game();
    Runtime& rt = *g->rt;
    rt.vm.state = VmState::create(profile);
    // The index depends on the profile, so it is read from the state rather than fixed.
    const auto var = static_cast<std::size_t>(rt.vm.state.text_mode_index());
    ASSERT_EQ(rt.vm.state.sysvars[var], VmValue::of_int(87));

    ASSERT_TRUE(rt.apply_command(command(Kind::ToggleSkip)));
    EXPECT_TRUE(rt.run_state().skip_toggle());
    EXPECT_EQ(rt.vm.state.sysvars[var], VmValue::of_int(16471));
    ASSERT_TRUE(rt.apply_command(flag_command(Kind::SetSkipHeld, true)));
    ASSERT_TRUE(rt.apply_command(flag_command(Kind::SetSkip, false)));
    EXPECT_EQ(rt.vm.state.sysvars[var], VmValue::of_int(16471));  // still held
    ASSERT_TRUE(rt.apply_command(flag_command(Kind::SetSkipHeld, false)));
    EXPECT_EQ(rt.vm.state.sysvars[var], VmValue::of_int(87));
  }
}

// The variable list is cut to 3 entries. Setting skip grows it to 51, which puts this profile's
// text-mode variable at index 50. Entries added in between are int 0. A string found there is
// replaced by the int 0 when the bit is cleared.
TEST(Commands, SkipBitGrowsAShortListAndReplacesText) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  rt.vm.state.sysvars.resize(3);
  ASSERT_TRUE(rt.apply_command(flag_command(Kind::SetSkip, true)));
  ASSERT_EQ(rt.vm.state.sysvars.size(), 51u);
  EXPECT_EQ(rt.vm.state.sysvars[49], VmValue::of_int(0));
  EXPECT_EQ(rt.vm.state.sysvars[50], VmValue::of_int(0x4000));
  rt.vm.state.sysvars[50] = VmValue::of_str("text");
  ASSERT_TRUE(rt.apply_command(flag_command(Kind::SetSkip, false)));
  EXPECT_EQ(rt.vm.state.sysvars[50], VmValue::of_int(0));
}

// Turning auto mode on, by toggle or by flag, restarts its timer from 0. The timer is set to 55
// beforehand, so the reset is visible.
TEST(Commands, AutoModeAndItsWait) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  RuntimeTestAccess::set_auto_timer(rt, 55);
  ASSERT_TRUE(rt.apply_command(command(Kind::ToggleAuto)));
  EXPECT_TRUE(rt.run_state().auto_mode());
  EXPECT_EQ(rt.run_state().auto_timer(), 0u);
  RuntimeTestAccess::set_auto_timer(rt, 55);
  ASSERT_TRUE(rt.apply_command(flag_command(Kind::SetAuto, true)));
  EXPECT_TRUE(rt.run_state().auto_mode());
  EXPECT_EQ(rt.run_state().auto_timer(), 0u);

  // Pairs of given and kept waits: below 10 is raised to 10, and above 1000 is lowered to 1000.
  // The largest uint32 value is lowered the same way.
  const std::pair<std::uint32_t, std::uint32_t> waits[] = {
      {5, 10}, {10, 10}, {250, 250}, {1000, 1000}, {5000, 1000}, {0xFFFFFFFFu, 1000}};
  for (const auto& [given, kept] : waits) {
    HostCommand c = command(Kind::SetAutoWait);
    c.unsigned_value = given;
    ASSERT_TRUE(rt.apply_command(c));
    EXPECT_EQ(rt.run_state().auto_wait(), kept) << given;
  }
}

// Five ticks of 0.02 s make 100 ms, past the auto wait. Auto mode alone must then have advanced to
// the second line.
TEST(Commands, AutoModeAdvancesThePageAfterTheAutoWait) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  HostCommand wait = command(Kind::SetAutoWait);
  wait.unsigned_value = 10;  // 90 ms
  ASSERT_TRUE(rt.apply_command(wait));
  ASSERT_TRUE(rt.apply_command(flag_command(Kind::SetAuto, true)));
  for (int i = 0; i < 5; ++i) rt.tick(0.02);
  g->run_until_waiting();
  EXPECT_EQ(newest_line(rt), "Second");
}

// Every gain is clamped to the range 0 to 2. NaN becomes 0 and infinity becomes 2.
TEST(Commands, VolumesAreClampedGains) {
  struct Case {
    Kind kind;
    float given;
    float kept;
  };
  const Case cases[] = {
      {Kind::SetMasterVolume, 0.5f, 0.5f},
      {Kind::SetMasterVolume, 3.5f, 2.0f},
      {Kind::SetMusicVolume, -1.0f, 0.0f},
      {Kind::SetMusicVolume, 3.5f, 2.0f},
      {Kind::SetSoundVolume, 0.25f, 0.25f},
      {Kind::SetVoiceVolume, std::numeric_limits<float>::quiet_NaN(), 0.0f},
      {Kind::SetVoiceVolume, std::numeric_limits<float>::infinity(), 2.0f},
  };
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  for (const Case& c : cases) {
    ASSERT_TRUE(rt.apply_command(gain_command(c.kind, c.given)));
    const MixerSnapshot s = rt.host->audio.mixer.snapshot();
    // The mixer field is picked by command kind. Voice is the remaining case, since only four
    // kinds appear in the table.
    const float got = c.kind == Kind::SetMasterVolume ? s.master_gain
                      : c.kind == Kind::SetMusicVolume ? s.bus_gain[kMixerBusMusic]
                      : c.kind == Kind::SetSoundVolume ? s.bus_gain[kMixerBusEffect]
                                                       : s.bus_gain[kMixerBusVoice];
    EXPECT_EQ(got, c.kept) << static_cast<int>(c.kind) << " " << c.given;
  }
  // Mute is a separate master flag and does not touch the gains checked above.
  ASSERT_TRUE(rt.apply_command(flag_command(Kind::SetMute, true)));
  EXPECT_TRUE(rt.host->audio.mixer.snapshot().master_muted);
  ASSERT_TRUE(rt.apply_command(flag_command(Kind::SetMute, false)));
  EXPECT_FALSE(rt.host->audio.mixer.snapshot().master_muted);
}

// Auto speed goes into the config only. The auto wait keeps its default.
TEST(Commands, AutoSpeedIsOnlyRecorded) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  ASSERT_TRUE(rt.apply_command(value_command(Kind::SetAutoSpeed, 120)));
  EXPECT_EQ(rt.config().auto_speed, 120u);
  EXPECT_EQ(rt.run_state().auto_wait(), kDefaultAutoWait);
}

// The order matters. Both loads fail before anything is saved. The quick slot is named FLAG900 and
// slot 3 is named FLAG003. Once both saves exist, the same loads succeed.
TEST(Commands, SavingAndLoadingSlots) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  const struct {
    HostCommand command;
    std::optional<std::string> error;
  } steps[] = {
      {command(Kind::QuickLoad), "runtime error: save slot FLAG900 not found"},
      {value_command(Kind::LoadSlot, 3), "runtime error: save slot FLAG003 not found"},
      {command(Kind::QuickSave), std::nullopt},
      {value_command(Kind::SaveSlot, 3), std::nullopt},
      {command(Kind::QuickLoad), std::nullopt},
      {value_command(Kind::LoadSlot, 3), std::nullopt},
  };
  for (const auto& step : steps) {
    auto r = rt.apply_command(step.command);
    // A success maps to nullopt and a failure to its message, so both outcomes compare against the
    // step's expected error.
    EXPECT_EQ(r ? std::nullopt : std::optional<std::string>(r.error().message()), step.error)
        << static_cast<int>(step.command.kind);
  }
  // The quick save counts as a slot save, so two saves give a count of 2.
  EXPECT_TRUE(rt.slot_exists(900));
  EXPECT_TRUE(rt.slot_exists(3));
  EXPECT_EQ(rt.counters().slot_saves(), 2u);
  EXPECT_EQ(rt.vm.state.wait_state, WaitState(WaitState::WaitKey{}));
}

// With the VM not waiting on a choice, SelectChoice must leave no pending change. The frame must
// match one composed afresh, and the evaluation stack must keep its size.
TEST(Commands, SelectChoiceOutsideAChoiceChangesNothing) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  const std::size_t stack = rt.vm.state.eval_stack.size();
  ASSERT_TRUE(rt.apply_command(value_command(Kind::SelectChoice, 2)));
  EXPECT_EQ(rt.pending_frame_change(), FrameChange::None);
  EXPECT_EQ(rt.frame().pixels, rt.host->compose_frame(rt.vm.state.wait_state).pixels);
  EXPECT_EQ(rt.vm.state.eval_stack.size(), stack);
  EXPECT_EQ(rt.vm.state.wait_state, WaitState(WaitState::WaitKey{}));
}

// The offered choices have ids 0 and -1001. Any id is pushed as an int, even 77, which no choice
// has. Only the title-menu group's load id opens the load screen instead. In that case the window
// is shown and the choice wait stays unchanged.
TEST(Commands, SelectChoicePushesAnyIdAndTheTitleLoadEntryOpensTheLoadScreen) {
  struct Case {
    std::int32_t group;
    std::int32_t id;
    bool opens_load_screen;
  };
  const Case cases[] = {
      {kTitleMenuGroup, kTitleLoadChoice, true},
      {kTitleMenuGroup, 0, false},
      {4, kTitleLoadChoice, false},  // only the title menu's entry opens the screen
      {4, 77, false},                // an id none of the choices has
  };
  for (const Case& c : cases) {
    auto g = two_line_game();
    Runtime& rt = *g->rt;
    // The same two choices are offered in every case; only the group and the selected id vary.
    const WaitState offered = WaitState::WaitSelect{c.group, {{0, "New Game"}, {-1001, "Load"}}};
    rt.vm.state.wait_state = offered;
    rt.host->screens.set_window_hidden(true);
    ASSERT_TRUE(rt.apply_command(value_command(Kind::SelectChoice, c.id)));
    if (c.opens_load_screen) {
      EXPECT_EQ(rt.host->screens.view().system_screen, SystemScreen::Load);
      EXPECT_FALSE(rt.host->screens.view().window_hidden);
      EXPECT_EQ(rt.vm.state.wait_state, offered);
    } else {
      EXPECT_TRUE(rt.vm.state.wait_state.running()) << c.group << " " << c.id;
      ASSERT_FALSE(rt.vm.state.eval_stack.empty());
      EXPECT_EQ(rt.vm.state.eval_stack.back(), VmValue::of_int(c.id));
    }
  }
}

// In the choice game, id 1 leads to the left branch and id 2 to the right.
TEST(Commands, ASelectedChoiceDecidesTheScriptsBranch) {
  for (const auto& [id, line] : {std::pair{1, "Went left"}, std::pair{2, "Went right"}}) {
    auto g = testing::choice_game();
    Runtime& rt = *g->rt;
    ASSERT_TRUE(rt.vm.state.wait_state.is<WaitState::WaitSelect>());
    ASSERT_TRUE(rt.apply_command(value_command(Kind::SelectChoice, id)));
    g->run_until_waiting();
    EXPECT_EQ(newest_line(rt), line);
  }
}

// Before the restart, the test turns on every mode, opens the backlog, holds a key and adds a
// global. Restart must reset them all and run the script from its start. A fresh run has executed
// fewer instructions than before the restart.
TEST(Commands, RestartShowsTheFirstLineAgainWithAFreshGame) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  g->click();
  ASSERT_EQ(newest_line(rt), "Second");
  ASSERT_TRUE(rt.apply_command(flag_command(Kind::SetAuto, true)));
  ASSERT_TRUE(rt.apply_command(flag_command(Kind::SetSkip, true)));
  ASSERT_TRUE(rt.apply_command(flag_command(Kind::SetSkipHeld, true)));
  RuntimeTestAccess::set_auto_timer(rt, 40);
  rt.host->screens.set_backlog_open(true);
  rt.host->files.key_states[kKeyDecide] = true;
  rt.vm.state.globals.push_back(VmValue::of_int(5));
  // The executed count is captured here, so the rerun can be shown to start counting again.
  const std::uint64_t executed = rt.vm.executed_count;
  ASSERT_GT(executed, 0u);

  ASSERT_TRUE(rt.apply_command(command(Kind::Restart)));
  EXPECT_TRUE(rt.run_state().booted());
  EXPECT_FALSE(rt.run_state().auto_mode() || rt.run_state().skip_toggle() || rt.run_state().skip_held());
  EXPECT_EQ(rt.run_state().auto_timer(), 0u);
  EXPECT_FALSE(rt.host->screens.view().backlog_open);
  EXPECT_TRUE(rt.host->files.key_states.empty());
  EXPECT_TRUE(rt.vm.state.globals.empty());
  EXPECT_EQ(rt.vm.trace.size(), 0u);
  g->run_until_waiting();
  EXPECT_EQ(newest_line(rt), "First");
  EXPECT_LT(rt.vm.executed_count, executed);
}

// Restart reads the flag file and onemes.dat from the save store again. Globals and flag8 come
// from FLAG000, and one_mes comes from onemes.dat.
TEST(Commands, RestartReadsTheSharedSaveFilesAgain) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  FlagStateFile flags;
  flags.flag8 = {1, 2, 3};
  flags.globals = {VmValue::of_int(42)};
  g->save.write("FLAG000", flags.write());
  g->save.write("onemes.dat", Bytes{0xFF, 0x01});
  ASSERT_TRUE(rt.apply_command(command(Kind::Restart)));
  // The size guard turns a short or missing read into a failed comparison instead of an
  // out-of-range index.
  EXPECT_EQ(rt.vm.state.one_mes.bytes.size() >= 2 ? rt.vm.state.one_mes.bytes[0] : 0, 0xFF);
  EXPECT_EQ(rt.vm.state.globals, std::vector<VmValue>{VmValue::of_int(42)});
  EXPECT_EQ(rt.vm.state.flag8.size() >= 3 ? rt.vm.state.flag8[2] : 0, 3);
}

// The movie flag, the text encoding and the screen size set before the restart must survive it.
// The size comes from the scene options.
TEST(Commands, RestartKeepsWhatOpeningLearntOfTheGame) {
  fixtures::SceneOptions options;
  options.width = 640;
  options.height = 480;
  auto g = two_line_game(options);
  Runtime& rt = *g->rt;
  rt.vm.state.gen1_movie_v0 = true;
  rt.vm.state.text_encoding = TextEncoding::Gbk;
  ASSERT_TRUE(rt.apply_command(command(Kind::Restart)));
  EXPECT_TRUE(rt.vm.state.gen1_movie_v0);
  EXPECT_EQ(rt.vm.state.text_encoding, TextEncoding::Gbk);
  EXPECT_EQ(rt.vm.state.screen_width, 640);
  EXPECT_EQ(rt.vm.state.screen_height, 480);
}

// Once a game is refused, Restart returns an error whose message contains the refusal text.
TEST(Commands, ARestartOfARefusedGameAnswersTheRefusal) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  RuntimeTestAccess::refuse(rt, "refused");
  auto r = rt.apply_command(command(Kind::Restart));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("refused"), std::string::npos);
}

}  // namespace
}  // namespace quorel
