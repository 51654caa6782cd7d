/*
 * Checks the sound families. Categories 0x0F, 0x10 and 0x11 map to the music, effect and voice
 * buses, except under the review profile, where 0x11 is the H-effect bus and 18 is the voice bus.
 * The table covers argument order, looping, busy queries, unhandled sub-commands and underflow
 * labels. Two further tests compare category 18 across profiles. Through voice_after, they also
 * check how a voice played on the voice bus is noted on the newest backlog entry.
 */
#include <gtest/gtest.h>

#include "vm/families.h"
#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using AU = AudioCommand;

// Pairs a command with its bus in the CallAudio form the recording host stores for a plain audio
// call.
CallAudio audio(AudioBus bus, AudioCommand command) { return CallAudio{bus, std::move(command)}; }

TEST(CFuncAudio, Table) {
  // Play pops the file name first and then the channel, and it loops only on the music bus: {7, 2,
  // "bgm01"} gives Play{"bgm01", 2, true} and leaves 7. Fades pop the time first, then the
  // channel. Busy queries 7 and 8 pop only the channel and push 1 or 0 from the host's answer; 8
  // differs by passing true as the last field. Unknown sub-commands pop nothing and are counted
  // under the decimal category, so 0x10 appears as 16.
  const SyscallRow rows[] = {
      {.name = "0 count on the music bus",
       .stack = {I(3)},
       .category = 0x0F,
       .subcmd = 0,
       .calls = {audio(AudioBus::Music, AU{AU::Count{3}})},
       .bytecode = true},
      {.name = "1 plays music looping: file name on top",
       .stack = {I(7), I(2), S("bgm01")},
       .category = 0x0F,
       .subcmd = 1,
       .calls = {audio(AudioBus::Music, AU{AU::Play{"bgm01", 2, true}})},
       .stack_after = {I(7)},
       .bytecode = true},
      {.name = "5 plays an effect once",
       .stack = {I(1), S("se/door")},
       .category = 0x10,
       .subcmd = 5,
       .calls = {audio(AudioBus::Effect, AU{AU::Play{"se/door", 1, false}})},
       .bytecode = true},
      {.name = "category 17 is the voice bus in the first generations",
       .stack = {I(0), S("v001")},
       .category = 0x11,
       .subcmd = 1,
       .calls = {audio(AudioBus::Voice, AU{AU::Play{"v001", 0, false}})},
       .bytecode = true},
      {.name = "gen1 category 17 is the voice bus too",
       .profile = EngineProfile::QuorelGen1,
       .stack = {I(4)},
       .category = 0x11,
       .subcmd = 2,
       .calls = {audio(AudioBus::Voice, AU{AU::Stop{4}})},
       .bytecode = true},
      {.name = "review category 17 is the H effect bus and does not loop",
       .profile = kReview,
       .stack = {I(0), S("h01")},
       .category = 0x11,
       .subcmd = 1,
       .calls = {audio(AudioBus::HEffect, AU{AU::Play{"h01", 0, false}})},
       .bytecode = true},
      {.name = "review category 15 still loops",
       .profile = kReview,
       .stack = {I(0), S("bgm")},
       .category = 0x0F,
       .subcmd = 5,
       .calls = {audio(AudioBus::Music, AU{AU::Play{"bgm", 0, true}})},
       .bytecode = true},
      {.name = "an Int file name plays its decimal text",
       .stack = {I(3), I(-123)},
       .category = 0x10,
       .subcmd = 1,
       .calls = {audio(AudioBus::Effect, AU{AU::Play{"-123", 3, false}})},
       .bytecode = true},
      {.name = "2 stops a channel",
       .stack = {I(5)},
       .category = 0x10,
       .subcmd = 2,
       .calls = {audio(AudioBus::Effect, AU{AU::Stop{5}})},
       .bytecode = true},
      {.name = "3 fades out: fade_ms on top",
       .stack = {I(1), I(1500)},
       .category = 0x0F,
       .subcmd = 3,
       .calls = {audio(AudioBus::Music, AU{AU::FadeOut{1500, 1}})},
       .bytecode = true},
      {.name = "4 fades in",
       .stack = {I(2), I(0)},
       .category = 0x0F,
       .subcmd = 4,
       .calls = {audio(AudioBus::Music, AU{AU::FadeIn{0, 2}})},
       .bytecode = true},
      {.name = "6 pauses",
       .stack = {I(1)},
       .category = 0x11,
       .subcmd = 6,
       .calls = {audio(AudioBus::Voice, AU{AU::Pause{1}})},
       .bytecode = true},
      {.name = "7 on a negative channel asks about the whole bus",
       .stack = {I(-1)},
       .category = 0x10,
       .subcmd = 7,
       .busy_answer = true,
       .calls = {CallAudioBusy{AudioBus::Effect, -1, false}},
       .stack_after = {I(1)},
       .bytecode = true},
      {.name = "7 pushes 0 when silent",
       .stack = {I(2)},
       .category = 0x0F,
       .subcmd = 7,
       .calls = {CallAudioBusy{AudioBus::Music, 2, false}},
       .stack_after = {I(0)},
       .bytecode = true},
      {.name = "8 passes the flag",
       .stack = {I(9), I(0)},
       .category = 0x11,
       .subcmd = 8,
       .busy_answer = true,
       .calls = {CallAudioBusy{AudioBus::Voice, 0, true}},
       .stack_after = {I(9), I(1)},
       .bytecode = true},
      {.name = "9 pops nothing and counts under the category",
       .stack = {I(1)},
       .category = 0x10,
       .subcmd = 9,
       .stack_after = {I(1)},
       .unhandled = {{{16, 9}, 1}},
       .bytecode = true},
      {.name = "-1 counts under the category",
       .category = 0x11,
       .subcmd = -1,
       .unhandled = {{{17, -1}, 1}},
       .bytecode = true},
      {.name = "0 on an empty stack",
       .category = 0x0F,
       .subcmd = 0,
       .underflow = "Audio(0).count",
       .bytecode = true},
      {.name = "1 with one value consumes it",
       .stack = {S("bgm")},
       .category = 0x0F,
       .subcmd = 1,
       .underflow = "Audio(1).channel",
       .bytecode = true},
      {.name = "5 on an empty stack",
       .category = 0x10,
       .subcmd = 5,
       .underflow = "Audio(5).filename",
       .bytecode = true},
      {.name = "3 with one value",
       .stack = {I(100)},
       .category = 0x10,
       .subcmd = 3,
       .underflow = "Audio(3).channel",
       .bytecode = true},
      {.name = "4 on an empty stack",
       .category = 0x10,
       .subcmd = 4,
       .underflow = "Audio(4).fade_ms",
       .bytecode = true},
      {.name = "7 asks nothing on an empty stack",
       .category = 0x10,
       .subcmd = 7,
       .busy_answer = true,
       .underflow = "Audio(7).channel",
       .bytecode = true},
      {.name = "8 on an empty stack",
       .category = 0x10,
       .subcmd = 8,
       .underflow = "Audio(8).channel",
       .bytecode = true},
  };
  for (const SyscallRow& row : rows) run_syscall_row(row);
}

// Category 18 plays on the voice bus only under the review profile. Under QuorelGen23 it makes no
// host call and is counted as {18, 1}.
TEST(CFuncAudio, CategoryEighteenIsTheReviewVoiceBus) {
  struct Case {
    EngineProfile profile;
    std::vector<HostCall> calls;
    Counts unhandled;
  };
  const Case cases[] = {
      {kReview, {audio(AudioBus::Voice, AU{AU::Play{"v", 1, false}})}, {}},
      {EngineProfile::QuorelGen23, {}, {{{18, 1}, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.profile));
    Vm vm(VmState::create(c.profile));
    fixtures::RecordingHost host;
    // Channel 1 is pushed under the name so that the name is on top, matching Play's pop order.
    vm.push_int(1);
    vm.push(S("v"));
    ASSERT_TRUE(cfunc_audio(vm, SyscallCall{18, 1, 0}, host));
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(vm.state.unhandled_syscalls, c.unhandled);
  }
}

// Plays `names` in order on the bus of `category` and answers the voice of
// the newest backlog entry afterwards.
std::optional<std::string> voice_after(EngineProfile profile, std::int32_t category, bool recording,
                                       bool closed, const std::vector<std::string>& names) {
  Vm vm(VmState::create(profile));
  fixtures::RecordingHost host;
  // Bit 0x80 of the text-mode sysvar switches voice recording. Only that bit is set or cleared, so
  // the rest of the mode keeps the value the profile gave it.
  const std::int32_t mode = vm.state.sysvar_int(vm.state.text_mode_index());
  vm.state.set_sysvar(vm.state.text_mode_index(), I(recording ? (mode | 0x80) : (mode & ~0x80)));
  // One entry is pushed so that backlog.back() always exists; closed decides whether it may still
  // take a voice.
  BacklogEntry entry;
  entry.closed = closed;
  vm.state.backlog.push_back(entry);
  for (const std::string& name : names) {
    // Channel 0 goes first and the name on top, as Play pops them.
    vm.push_int(0);
    vm.push(S(name));
    EXPECT_TRUE(cfunc_audio(vm, SyscallCall{category, 1, 0}, host));
  }
  // Every play must reach the host exactly once, voice or not; noting it on the backlog is extra,
  // not a replacement for the sound.
  EXPECT_EQ(host.calls.size(), names.size());
  return vm.state.backlog.back().voice;
}

// Only the newest voice is kept. Nothing is noted when recording is off, when the entry is closed,
// or when the bus is not the voice bus for that profile: under review, 0x11 is H effects and 0x12
// is voice.
TEST(CFuncAudio, VoiceIsNotedOnTheOpenBacklogEntry) {
  struct Case {
    const char* name;
    EngineProfile profile;
    std::int32_t category;
    bool recording;
    bool closed;
    std::vector<std::string> names;
    std::optional<std::string> voice;
  };
  const Case cases[] = {
      {"recording keeps the voice", EngineProfile::QuorelGen23, 0x11, true, false, {"v01"}, "v01"},
      {"a second voice replaces the first",
       EngineProfile::QuorelGen1,
       0x11,
       true,
       false,
       {"v01", "v02"},
       "v02"},
      {"recording off keeps nothing",
       EngineProfile::QuorelGen23,
       0x11,
       false,
       false,
       {"v01"},
       std::nullopt},
      {"a closed entry keeps nothing",
       EngineProfile::QuorelGen23,
       0x11,
       true,
       true,
       {"v01"},
       std::nullopt},
      {"effects are not voices",
       EngineProfile::QuorelGen23,
       0x10,
       true,
       false,
       {"se"},
       std::nullopt},
      {"review H effects are not voices", kReview, 0x11, true, false, {"h"}, std::nullopt},
      {"review voices are on 18", kReview, 0x12, true, false, {"rv"}, "rv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(voice_after(c.profile, c.category, c.recording, c.closed, c.names), c.voice);
  }
}

}  // namespace
}  // namespace quorel::testing
