/*
 * Drives the runtime through boot and tick against small generated games. boot reads an optional
 * liblary.lib and start.mes, may switch the engine profile to suit a script's table layout, and
 * composes the first frame. Each tick cuts its time into sub-steps of whole milliseconds. Every
 * sub-step advances the current wait, runs at most 1024 VM instructions and mixes audio into the
 * ring. A paused runtime does none of this, and an open built-in screen holds the VM and its waits
 * while audio goes on. The frame tests follow the frame generation and its FNV-1a checksum.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "arc/probing.h"
#include "runtime_test_support.h"
#include "support/runtime_test_access.h"

namespace quorel {
namespace {

using fixtures::MesAssembler;
using fixtures::plain_entry;
using testing::script_bytes;
using testing::TestGame;

// The syscall id that the test scripts below call through syscall().
constexpr std::int32_t kExec = 0x1F;

// A booted runtime of a game without scripts: ticks run effects, waits and
// audio only.
std::unique_ptr<Runtime> booted(const TestGame& g, std::uint32_t rate = 0) {
  // Only sample_rate differs from the game's config. The default 0 gives the 44100 Hz rate that
  // the frame counts below assume, and a failed boot is reported without stopping the test.
  RuntimeConfig c = g.config();
  c.sample_rate = rate;
  auto rt = g.open(c);
  EXPECT_TRUE(rt->boot());
  return rt;
}

WaitState timer(std::uint32_t duration, bool skippable = false) {
  // A fresh timer wait of the given duration in milliseconds, with nothing elapsed yet.
  return WaitState::WaitTimer{duration, 0, skippable, false};
}

std::uint32_t timer_elapsed(const Runtime& rt) {
  // std::get throws when the current wait is not a timer, so call this only while the timer wait
  // is still current.
  return std::get<WaitState::WaitTimer>(rt.vm.state.wait_state.value).elapsed_ms;
}

void play_tone(Runtime& rt, std::uint8_t bus, bool loop) {
  // Starts a tone on the given mixer bus, either looping or played once, through the shared test
  // helper.
  testing::play_tone(rt.host->audio.mixer, bus, loop);
}

// Sub-steps are whole milliseconds of at most 33 each, and dt is capped at 0.25 s. So 0.1 s runs
// as 33 + 33 + 33 + 1 ms, and 1.0 s runs as 0.25 s. A zero, negative, NaN or infinite dt is
// treated as one sixtieth of a second: 17 ms and 44100 / 60 = 735 frames. 0.0004 s still makes a 1
// ms sub-step, 5e-7 s makes none, and every call counts as one tick.
TEST(Tick, TimeIsCutIntoSubStepsOfWholeMilliseconds) {
  struct Case {
    double dt;
    std::uint32_t elapsed_ms;
    std::uint64_t frames;  // at 44100 Hz
  };
  const Case cases[] = {
      {0.0, 17, 735},
      {-1.0, 17, 735},
      {std::nan(""), 17, 735},
      {INFINITY, 17, 735},
      {0.1, 100, 4409},     // 33 + 33 + 33 + 1 ms
      {1.0, 250, 11023},    // cut to 0.25 s: 7 x 33 + 19 ms
      {0.0004, 1, 18},      // a tiny step still counts one millisecond
      {5e-7, 0, 0},         // no sub-step at all
  };
  for (const Case& c : cases) {
    TestGame g;
    auto rt = booted(g);
    rt->vm.state.wait_state = timer(1000000);
    EXPECT_TRUE(rt->tick(c.dt));
    EXPECT_EQ(timer_elapsed(*rt), c.elapsed_ms) << c.dt;
    EXPECT_EQ(rt->counters().audio_frames_mixed(), c.frames) << c.dt;
    // The ring holds two values for each mixed frame.
    EXPECT_EQ(rt->audio_ring()->queued(), 2 * c.frames) << c.dt;
    EXPECT_EQ(rt->counters().tick_count(), 1u) << c.dt;
  }
}

// An unbooted runtime refuses the tick and counts nothing. A paused one accepts the tick but
// advances neither the timer, the audio nor the tick count.
TEST(Tick, UnbootedAndPausedRuntimesDoNotStep) {
  TestGame g;
  auto rt = g.open();
  EXPECT_FALSE(rt->tick(0.1));
  EXPECT_EQ(rt->counters().tick_count(), 0u);
  ASSERT_TRUE(rt->boot());
  rt->set_paused(true);
  rt->vm.state.wait_state = timer(1000);
  EXPECT_TRUE(rt->tick(0.1));
  EXPECT_EQ(rt->counters().tick_count(), 0u);
  EXPECT_EQ(timer_elapsed(*rt), 0u);
  EXPECT_EQ(rt->counters().audio_frames_mixed(), 0u);
}

// With a 4000 Hz config the ring writes are sized at that rate: 4 frames per ms gives 132 for each
// 33 ms sub-step and 4 for the final 1 ms of the 0.1 s.
TEST(Tick, AConfiguredRateBelowTheMixersFloorSizesTheRingWrites) {
  TestGame g;
  auto rt = booted(g, 4000);
  rt->tick(0.1);
  EXPECT_EQ(rt->counters().audio_frames_mixed(), 132u + 132u + 132u + 4u);
}

// A looping tone plays for two seconds while nothing drains the ring. Once full, the ring stays at
// capacity and the mixed count stops at capacity / 2 frames, yet the voice keeps moving.
TEST(Tick, AFullRingStillAdvancesTheVoices) {
  TestGame g;
  auto rt = booted(g);
  play_tone(*rt, kMixerBusMusic, true);
  for (int i = 0; i < 8; ++i) rt->tick(0.25);  // two seconds: the ring holds about 1.5
  EXPECT_EQ(rt->audio_ring()->queued(), rt->audio_ring()->capacity());
  EXPECT_EQ(rt->counters().audio_frames_mixed(), rt->audio_ring()->capacity() / 2);
  // 8 x 11023 frames have passed for the voice, looping over its second.
  EXPECT_EQ(rt->host->audio.mixer.voices().at(0).position, (8u * 11023u) % 44100u);
}

// Without start.mes, boot still succeeds. It logs one warning, records the script as a missing
// asset, loads no script and composes the first frame, and later ticks still succeed.
TEST(Boot, AGameWithoutScriptsBootsAndWarns) {
  TestGame g;
  auto rt = g.open();
  ASSERT_TRUE(rt->boot());
  EXPECT_TRUE(rt->run_state().booted());
  EXPECT_FALSE(rt->run_state().paused());
  EXPECT_EQ(rt->host->stats.warnings,
            std::deque<std::string>{"startup script 'start.mes' not found in VFS"});
  EXPECT_EQ(rt->host->files.assets.missing_assets(),
            std::vector<MissingAsset>{(MissingAsset{"start.mes", ResourceKind::Script})});
  EXPECT_TRUE(rt->vm.state.script_name.empty());
  EXPECT_EQ(rt->frame_generation(), 1u);  // the first composed frame: opaque black
  EXPECT_TRUE(rt->tick(0.1));
}

// A game this runtime refuses fails boot with kForeignEngineRefusal on every attempt. Each attempt
// logs one warning, and no frame is ever composed.
TEST(Boot, ARefusedGameStaysUnbooted) {
  TestGame g;
  g.game.write_arc("mes.arc", ArchiveLayout::QuorelFixed272Be,
                   {plain_entry("a.script", as_bytes("SCRE\x01"))});
  auto rt = g.open();
  for (int i = 0; i < 2; ++i) {
    auto result = rt->boot();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), RuntimeError::runtime(std::string(kForeignEngineRefusal)));
    EXPECT_FALSE(rt->run_state().booted());
  }
  EXPECT_EQ(rt->host->stats.warnings.size(), 2u);
  EXPECT_EQ(rt->host->stats.warnings.back(), kForeignEngineRefusal);
  EXPECT_EQ(rt->frame_generation(), 0u);
}

// A booted game whose start script shows "Hello" and "World", each ended by
// a click wait.
std::unique_ptr<Runtime> hello_world(const TestGame& g) {
  g.game.write("start.mes", script_bytes([](MesAssembler& a) {
    a.ascii("Hello").args({0}).syscall(kExec, 1).ascii("World").args({0}).syscall(kExec, 1);
  }));
  auto rt = g.open();
  EXPECT_TRUE(rt->boot());
  return rt;
}

// Boot loads start.mes, records it in the history and leaves the VM ready to run. The first tick
// runs to the first click wait. Each acknowledge_input lets the next tick go on, first to the
// second wait and then off the end of the script, which halts with halted_by_exit. Ticks on the
// halted VM still succeed, and no warning is logged.
TEST(Boot, HelloWorldRunsThroughItsClickWaits) {
  TestGame g;
  auto rt = hello_world(g);
  EXPECT_EQ(rt->vm.state.script_name, "start.mes");
  EXPECT_TRUE(rt->vm.state.wait_state.running());
  EXPECT_EQ(rt->host->stats.script_history, std::deque<std::string>{"start.mes"});

  rt->tick(1.0 / 60);
  EXPECT_EQ(rt->vm.state.wait_state, WaitState(WaitState::WaitKey{}));
  rt->tick(1.0 / 60);  // nothing ends a click wait by itself
  EXPECT_EQ(rt->vm.state.wait_state, WaitState(WaitState::WaitKey{}));

  rt->vm.acknowledge_input();
  rt->tick(1.0 / 60);
  EXPECT_EQ(rt->vm.state.wait_state, WaitState(WaitState::WaitKey{}));
  rt->vm.acknowledge_input();
  rt->tick(1.0 / 60);
  EXPECT_EQ(rt->vm.state.wait_state, WaitState(WaitState::Halted{}));
  EXPECT_TRUE(rt->vm.state.halted_by_exit);
  EXPECT_TRUE(rt->tick(1.0 / 60));
  EXPECT_TRUE(rt->host->stats.warnings.empty());
}

// A lone Syscall finds nothing on the stack, so the first tick halts the VM with one underflow
// warning.
TEST(Boot, AVmErrorHaltsAndIsLogged) {
  TestGame g;
  g.game.write("start.mes", script_bytes([](MesAssembler& a) { a.op(OpKind::Syscall); }));
  auto rt = g.open();
  ASSERT_TRUE(rt->boot());
  EXPECT_TRUE(rt->tick(1.0 / 60));
  EXPECT_EQ(rt->vm.state.wait_state, WaitState(WaitState::Halted{}));
  ASSERT_EQ(rt->host->stats.warnings.size(), 1u);
  EXPECT_TRUE(rt->host->stats.warnings.front().starts_with("VM runtime warning: evaluation stack underflow"))
      << rt->host->stats.warnings.front();
  rt->tick(1.0 / 60);  // stays halted, nothing more is logged
  EXPECT_EQ(rt->host->stats.warnings.size(), 1u);
}

// A start script in the two-table layout switches the profile during boot, and sysvar 55 then
// reads 87.
TEST(Boot, ATwoTableStartScriptSwitchesToTheReviewProfile) {
  TestGame g;
  g.game.write("start.mes", script_bytes([](MesAssembler& a) { a.push_int(1); }, MesLayout::TwoTable));
  auto rt = g.open();
  EXPECT_EQ(rt->vm.state.profile, EngineProfile::QuorelGen23);
  ASSERT_TRUE(rt->boot());
  EXPECT_EQ(rt->vm.state.profile, EngineProfile::VarneEngineReview);
  EXPECT_EQ(rt->vm.state.sysvars.at(55), VmValue::of_int(87));
}

TEST(Boot, ATwoTableLibrarySwitchesTheProfileBeforeItRuns) {
  TestGame g;
  // The library stores sysvar 55 into global 0: 87 only under the review profile.
  g.game.write("liblary.lib", script_bytes([](MesAssembler& a) {
    a.push_int(55).op(OpKind::GetSysvar).push_int(0).op(OpKind::SetGlobal);
  }, MesLayout::TwoTable));
  g.game.write("start.mes", script_bytes([](MesAssembler& a) { a.push_int(1); }));
  auto rt = g.open();
  ASSERT_TRUE(rt->boot());
  EXPECT_EQ(rt->vm.state.profile, EngineProfile::VarneEngineReview);
  EXPECT_EQ(rt->vm.state.get_global(0), VmValue::of_int(87));
  EXPECT_EQ(rt->vm.state.script_name, "start.mes");
  EXPECT_TRUE(rt->host->stats.warnings.empty());
  // The library is never listed in the script history.
  EXPECT_EQ(rt->host->stats.script_history, std::deque<std::string>{"start.mes"});
}

// An Add on an empty stack makes the library fail. The failure is logged under the library's name,
// and start.mes still loads.
TEST(Boot, ALibraryThatFailsIsLoggedAndBootGoesOn) {
  TestGame g;
  g.game.write("liblary.lib", script_bytes([](MesAssembler& a) { a.op(OpKind::Add); }));
  g.game.write("start.mes", script_bytes([](MesAssembler& a) { a.push_int(1); }));
  auto rt = g.open();
  ASSERT_TRUE(rt->boot());
  ASSERT_EQ(rt->host->stats.warnings.size(), 1u);
  EXPECT_TRUE(rt->host->stats.warnings.front().starts_with("liblary.lib init warning: "));
  EXPECT_EQ(rt->vm.state.script_name, "start.mes");
}

// The script jumps to itself forever, so the instruction cap ends each sub-step with a Yield.
TEST(Tick, TheVmRunsAtMost1024InstructionsPerSubStep) {
  TestGame g;
  g.game.write("start.mes", script_bytes([](MesAssembler& a) { a.label("loop").jmp("loop"); }));
  auto rt = g.open();
  ASSERT_TRUE(rt->boot());
  rt->tick(1.0 / 60);
  // One sixtieth of a second is a single 17 ms sub-step, so exactly one batch of 1024 instructions
  // runs.
  EXPECT_EQ(rt->vm.executed_count, 1024u);
  EXPECT_EQ(rt->vm.state.wait_state, WaitState(WaitState::Yield{}));
  rt->tick(0.25);  // eight sub-steps; each ends the previous Yield first
  EXPECT_EQ(rt->vm.executed_count, 9u * 1024u);
}

// A caller may stand a host of its own between the script and the runtime
// host; the tick's script steps then reach only that one.
TEST(Tick, TheScriptStepsCallTheScriptHostWhenOneIsSet) {
  TestGame g;
  auto rt = hello_world(g);
  // NullHost receives "Hello" in place of the runtime host, so no text is counted and no page is
  // made.
  NullHost silent;
  rt->set_script_host(&silent);
  rt->tick(1.0 / 60);
  EXPECT_EQ(rt->vm.state.wait_state, WaitState(WaitState::WaitKey{}));
  EXPECT_EQ(rt->host->stats.texts_emitted, 0u);
  EXPECT_FALSE(rt->host->dialogue.active_page.get());

  // With the script host cleared, the text after the next click reaches the runtime host, so only
  // "World" is counted and made into a page.
  rt->set_script_host(nullptr);
  rt->vm.acknowledge_input();
  rt->tick(1.0 / 60);
  EXPECT_EQ(rt->host->stats.texts_emitted, 1u);
  ASSERT_TRUE(rt->host->dialogue.active_page.get());
  EXPECT_EQ(rt->host->dialogue.active_page.get()->raw_text, "World");
}

// Under the default profile, skip sets sysvar 50 to 87 | 0x4000, and turning skip off writes 0
// even over a string. Under the review profile, holding skip writes 0x4000 into sysvar 55, and a
// shorter sysvar table is grown to 56 entries to hold it.
TEST(Tick, SkipIsWrittenIntoTheSkipVariable) {
  TestGame g;
  auto rt = booted(g);
  run_command(*rt, HostCommand::Kind::SetSkip, true);
  rt->tick(1.0 / 60);
  EXPECT_TRUE(rt->host->scene.skip_active);
  EXPECT_EQ(rt->vm.state.sysvars.at(50), VmValue::of_int(87 | 0x4000));
  run_command(*rt, HostCommand::Kind::SetSkip, false);
  rt->vm.state.sysvars.at(50) = VmValue::of_str("text");
  rt->tick(1.0 / 60);
  EXPECT_FALSE(rt->host->scene.skip_active);
  EXPECT_EQ(rt->vm.state.sysvars.at(50), VmValue::of_int(0));

  rt->vm.state.profile = EngineProfile::VarneEngineReview;
  rt->vm.state.sysvars.resize(10);
  run_command(*rt, HostCommand::Kind::SetSkipHeld, true);
  rt->tick(1.0 / 60);
  ASSERT_EQ(rt->vm.state.sysvars.size(), 56u);
  EXPECT_EQ(rt->vm.state.sysvars.at(55), VmValue::of_int(0x4000));
}

// Each wait starts with a looping voice, a long movie and a curtain still rising, so none of these
// ends within one tick. With skip on, the key, skippable timer, voice, movie, effect and yield
// waits end, while unskippable timers, choices, the 3D map and halt stay. Without skip, only Yield
// ends. running() being true means the wait is over.
TEST(Tick, WaitsEndedBySkip) {
  struct Case {
    std::string name;
    WaitState wait;
    bool ends_with_skip;
    bool ends_without;
  };
  const Case cases[] = {
      {"key", WaitState::WaitKey{}, true, false},
      {"timer", timer(100000, true), true, false},
      {"unskippable timer", timer(100000, false), false, false},
      {"voice", WaitState::WaitVoice{3}, true, false},
      {"movie", WaitState::WaitMovie{}, true, false},
      {"effect", WaitState::WaitEffect{EffectWaitKind::ScreenFade{}}, true, false},
      {"select", WaitState::WaitSelect{1, {{1, "a"}}}, false, false},
      {"3d map", WaitState::Wait3DMap{}, false, false},
      {"halted", WaitState::Halted{}, false, false},
      {"yield", WaitState::Yield{}, true, true},
  };
  for (const bool skip : {true, false}) {
    for (const Case& c : cases) {
      TestGame g;
      auto rt = booted(g);
      play_tone(*rt, kMixerBusVoice, true);
      rt->host->movie.playing = true;
      rt->host->movie.duration_ms = 100000;
      // The curtain is still rising.
      Revised<Curtain>& curtain = RuntimeTestAccess::curtain(rt->host->scene.curtain);
      curtain.edit().screen_curtain_target = 255;
      curtain.edit().screen_curtain_speed = 8;
      run_command(*rt, HostCommand::Kind::SetSkip, skip);
      rt->vm.state.wait_state = c.wait;
      rt->tick(1.0 / 60);
      const bool ended = rt->vm.state.wait_state.running();
      EXPECT_EQ(ended, skip ? c.ends_with_skip : c.ends_without) << c.name << " skip " << skip;
    }
  }
}

// An active anime slot holds the effect wait even though the wait names slot (0, 0). Once that
// slot is paused, the active fade sprite holds the wait in turn, and the wait ends only when both
// are idle.
TEST(Tick, EffectWaitEndsWhenNothingIsBusy) {
  TestGame g;
  auto rt = booted(g);
  const WaitState effect = WaitState::WaitEffect{EffectWaitKind::AnimeSlot{0, 0}};
  rt->vm.state.wait_state = effect;
  rt->host->anime.banks[3][7].active = true;
  rt->tick(1.0 / 60);
  EXPECT_EQ(rt->vm.state.wait_state, effect);
  rt->host->anime.banks[3][7].paused = true;  // a paused slot is not busy
  auto fade = FadeSprite::capture(Surface(2, 2), std::nullopt, 4, 16, false, false);
  ASSERT_TRUE(fade);
  rt->host->scene.fade_sprite.edit() = std::move(fade).value();
  rt->tick(1.0 / 60);
  EXPECT_EQ(rt->vm.state.wait_state, effect);
  rt->host->scene.fade_sprite.edit()->active = false;
  rt->tick(1.0 / 60);
  EXPECT_TRUE(rt->vm.state.wait_state.running());
}

// A one-second voice played once holds its wait through four ticks of 0.25 s and ends it in the
// fifth. A movie wait holds while the movie plays and ends on the first tick after it stops.
TEST(Tick, VoiceAndMovieWaitsEndWithTheirPlayback) {
  TestGame g;
  auto rt = booted(g);
  play_tone(*rt, kMixerBusVoice, false);
  rt->vm.state.wait_state = WaitState::WaitVoice{9};
  for (int i = 0; i < 4; ++i) rt->tick(0.25);  // 44092 of its 44100 frames
  EXPECT_EQ(rt->vm.state.wait_state, WaitState(WaitState::WaitVoice{9}));
  rt->tick(0.25);
  EXPECT_TRUE(rt->vm.state.wait_state.running());

  rt->host->movie.playing = true;
  rt->host->movie.duration_ms = 100000;
  rt->vm.state.wait_state = WaitState::WaitMovie{};
  rt->tick(0.1);
  EXPECT_FALSE(rt->vm.state.wait_state.running());
  rt->host->movie.playing = false;
  rt->tick(0.1);
  EXPECT_TRUE(rt->vm.state.wait_state.running());
}

// The timer is compared with its duration after each sub-step, so a 120 ms timer ends partway
// through the second tick.
TEST(Tick, TimerEndsWhenItsTimeIsUp) {
  TestGame g;
  auto rt = booted(g);
  rt->vm.state.wait_state = timer(120);
  rt->tick(0.1);
  EXPECT_EQ(timer_elapsed(*rt), 100u);
  rt->tick(0.05);  // 33 + 17 ms: the first sub-step reaches 133
  EXPECT_TRUE(rt->vm.state.wait_state.running());
}

// In all three cases, auto mode ends a click wait after nine times auto_wait milliseconds, traced
// here in 1 ms ticks. The 20000 ms bound stops the loop if the wait never ends, and the auto timer
// is back at 0 afterwards.
TEST(Tick, AutoAdvanceOfAClickWait) {
  struct Case {
    std::uint32_t auto_wait;
    std::uint32_t ms_before_end;
  };
  for (const Case c : {Case{10, 90}, Case{100, 900}, Case{1000, 9000}}) {
    TestGame g;
    auto rt = booted(g);
    run_command(*rt, HostCommand::Kind::SetAuto, true);
    set_auto_wait(*rt, c.auto_wait);
    rt->vm.state.wait_state = WaitState::WaitKey{};
    std::uint32_t ms = 0;
    while (!rt->vm.state.wait_state.running() && ms < 20000) {
      rt->tick(0.001);
      ms += 1;
    }
    EXPECT_EQ(ms, c.ms_before_end) << c.auto_wait;
    EXPECT_EQ(rt->run_state().auto_timer(), 0u);
  }
}

// Auto mode counts 100 ms on a click wait. A playing voice then freezes both that count and the
// wait for two seconds, and switching auto off resets the count to 0.
TEST(Tick, AVoiceHoldsAutoAdvanceAndAutoOffResetsTheTimer) {
  TestGame g;
  auto rt = booted(g);
  run_command(*rt, HostCommand::Kind::SetAuto, true);
  rt->vm.state.wait_state = WaitState::WaitKey{};
  rt->tick(0.1);
  EXPECT_EQ(rt->run_state().auto_timer(), 100u);
  play_tone(*rt, kMixerBusVoice, true);
  for (int i = 0; i < 8; ++i) rt->tick(0.25);
  EXPECT_EQ(rt->run_state().auto_timer(), 100u);
  EXPECT_EQ(rt->vm.state.wait_state, WaitState(WaitState::WaitKey{}));
  run_command(*rt, HostCommand::Kind::SetAuto, false);
  rt->tick(0.1);
  EXPECT_EQ(rt->run_state().auto_timer(), 0u);
}

// A requested Save screen opens within the tick, and the status line is cleared. While the screen
// is open the timer gains nothing, yet 0.1 s of audio is still mixed.
TEST(Tick, AnOpenBuiltInScreenHoldsTheVm) {
  TestGame g;
  auto rt = booted(g);
  rt->vm.state.wait_state = timer(1000);
  rt->host->screens.request_screen(SystemScreen::Save);
  rt->host->screens.show_status("Saved to Slot 01");
  rt->tick(0.1);
  EXPECT_EQ(rt->host->screens.view().system_screen, SystemScreen::Save);
  EXPECT_FALSE(rt->host->screens.pending_screen());
  EXPECT_FALSE(rt->host->screens.view().system_status);
  EXPECT_EQ(timer_elapsed(*rt), 0u);
  EXPECT_EQ(rt->counters().audio_frames_mixed(), 4409u);  // audio goes on
}

// The script asks for the load screen and then loops. The screen opens within the same sub-step,
// and the next tick runs no instructions while it stays open.
TEST(Tick, AScriptAskingForTheLoadScreenOpensItInTheSameSubStep) {
  TestGame g;
  g.game.write("start.mes", script_bytes([](MesAssembler& a) {
    a.syscall(kExec, 16).label("loop").jmp("loop");
  }));
  auto rt = g.open();
  ASSERT_TRUE(rt->boot());
  rt->tick(1.0 / 60);
  EXPECT_EQ(rt->host->screens.view().system_screen, SystemScreen::Load);
  const std::uint64_t executed = rt->vm.executed_count;
  rt->tick(0.1);
  EXPECT_EQ(rt->vm.executed_count, executed);
}

// A choice wait offers its labels for translation only when translation is both enabled and shown.
// The request is withdrawn once the wait is no longer a choice.
TEST(Tick, ChoicesAreOfferedForTranslationOnlyWhileShown) {
  TestGame g;
  auto rt = booted(g);
  rt->vm.state.wait_state = WaitState::WaitSelect{2, {{1, "Yes"}, {2, "No"}}};
  rt->tick(1.0 / 60);
  EXPECT_FALSE(rt->host->translation.get().options_request);  // translation off
  rt->host->translation.edit().enabled = true;
  rt->host->translation.edit().show = true;
  rt->tick(1.0 / 60);
  ASSERT_TRUE(rt->host->translation.get().options_request);
  EXPECT_EQ(rt->host->translation.get().options_request->labels,
            (std::vector<std::string>{"Yes", "No"}));
  rt->vm.state.wait_state = WaitState::WaitKey{};
  rt->tick(1.0 / 60);
  EXPECT_FALSE(rt->host->translation.get().options_request);
}

// The generation moves only when composing yields different pixels. A refresh with nothing
// changed, or a tick that draws nothing, leaves it alone, while a changed back-buffer pixel moves
// it to 2. frame_checksum equals fnv1a64_words over the frame's pixel bytes.
TEST(Frame, OnlyChangedPixelsMoveTheGeneration) {
  TestGame g;
  auto rt = booted(g);
  EXPECT_EQ(rt->frame_generation(), 1u);
  EXPECT_EQ(rt->pending_frame_change(), FrameChange::None);
  rt->refresh_frame();
  EXPECT_EQ(rt->frame_generation(), 1u);
  EXPECT_EQ(rt->pending_frame_change(), FrameChange::None);
  rt->host->scene.layers.back_buffer().set_pixel(3, 4, rgba(255, 0, 0, 255));
  rt->refresh_frame();  // the layer's revision moved: drawn again
  EXPECT_EQ(rt->frame_generation(), 2u);
  rt->tick(1.0 / 60);
  EXPECT_EQ(rt->frame_generation(), 2u);
  EXPECT_EQ(rt->frame().pixel(3, 4), rgba(255, 0, 0, 255));
  EXPECT_EQ(rt->frame_checksum(), fnv1a64_words(ByteView(rt->frame().pixels.data(), rt->frame().pixels.size())));
}

// fnv1a64_words is 64-bit FNV-1a with its usual offset basis and prime, so an empty input gives
// back the basis. Whole 8-byte words are folded in as one little-endian number each, so bytes 1 to
// 8 become 0x0807060504030201. Leftover bytes are folded in one at a time, as in plain FNV-1a.
TEST(Frame, HashIsFnv1aOverLittleEndianWords) {
  EXPECT_EQ(fnv1a64_words(ByteView{}), 0xcbf29ce484222325ull);
  // One byte: the byte-wise rule.
  const std::uint8_t a = 'a';
  EXPECT_EQ(fnv1a64_words(ByteView(&a, 1)), 0xaf63dc4c8601ec8cull);
  // Nine bytes: one word, then one byte.
  const std::uint8_t bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::uint64_t h = 0xcbf29ce484222325ull;
  h = (h ^ 0x0807060504030201ull) * 0x100000001b3ull;
  h = (h ^ 9) * 0x100000001b3ull;
  EXPECT_EQ(fnv1a64_words(ByteView(bytes, 9)), h);
}

}  // namespace
}  // namespace quorel
