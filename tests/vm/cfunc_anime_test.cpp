#include <gtest/gtest.h>

#include "vm/families.h"
#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using AC = AnimeCommand;
using Effect = WaitState::WaitEffect;

TEST(CFuncAnime, Table) {
  const MediaRow rows[] = {
      {.name = "0 resets a slot of bank 0",
       .category = 0x0D,
       .subcmd = 0,
       .stack = {I(99), I(7)},
       .calls = {AC{AC::ResetSlot{7}}},
       .stack_after = {I(99)}},
      {.name = "1 starts: bank on top",
       .category = 0x0D,
       .subcmd = 1,
       .stack = {I(4), I(2)},
       .calls = {AC{AC::Start{2, 4}}}},
      {.name = "2 stops",
       .category = 0x0D,
       .subcmd = 2,
       .stack = {I(-1), I(9)},
       .calls = {AC{AC::Stop{9, -1}}}},
      {.name = "3 pauses",
       .category = 0x0D,
       .subcmd = 3,
       .stack = {I(31), I(0)},
       .calls = {AC{AC::Pause{0, 31}}}},
      {.name = "4 resumes",
       .category = 0x0D,
       .subcmd = 4,
       .stack = {I(1), I(3)},
       .calls = {AC{AC::Resume{3, 1}}}},
      {.name = "5 rewinds",
       .category = 0x0D,
       .subcmd = 5,
       .stack = {I(6), I(5)},
       .calls = {AC{AC::Rewind{5, 6}}}},
      {.name = "6 stops all",
       .category = 0x0D,
       .subcmd = 6,
       .stack = {I(1)},
       .calls = {AC{AC::StopAll{}}},
       .stack_after = {I(1)}},
      {.name = "7 clears all", .category = 0x0D, .subcmd = 7, .calls = {AC{AC::ClearAll{}}}},
      {.name = "9 sends the mark form",
       .category = 0x0D,
       .subcmd = 9,
       .stack = {I(12), I(1)},
       .calls = {AC{AC::Mark{1, 12}}}},
      {.name = "10 sends the refresh form",
       .category = 0x0D,
       .subcmd = 10,
       .calls = {AC{AC::Refresh{}}}},
      {.name = "a Str argument pops as 0",
       .category = 0x0D,
       .subcmd = 2,
       .stack = {S("x"), I(1)},
       .calls = {AC{AC::Stop{1, 0}}}},
      {.name = "8 on a running slot waits for it",
       .category = 0x0D,
       .subcmd = 8,
       .stack = {I(4), I(2)},
       .calls = {AnimeQuery{AnimeQuery::Slot{2, 4}}},
       .wait = Effect{EffectWaitKind{EffectWaitKind::AnimeSlot{2, 4}}},
       .busy_answer = true},
      {.name = "8 on an idle slot keeps running and pushes nothing",
       .category = 0x0D,
       .subcmd = 8,
       .stack = {I(4), I(2)},
       .calls = {AnimeQuery{AnimeQuery::Slot{2, 4}}}},
      {.name = "11 while anything runs waits for all",
       .category = 0x0D,
       .subcmd = 11,
       .calls = {AnimeQuery{AnimeQuery::Any{}}},
       .wait = Effect{EffectWaitKind{EffectWaitKind::AnimeAll{}}},
       .busy_answer = true},
      {.name = "11 with nothing running",
       .category = 0x0D,
       .subcmd = 11,
       .calls = {AnimeQuery{AnimeQuery::Any{}}}},
      {.name = "12 is outside the table",
       .category = 0x0D,
       .subcmd = 12,
       .stack = {I(5)},
       .stack_after = {I(5)},
       .unhandled = {{{13, 12}, 1}}},
      {.name = "negative sub-commands are outside the table",
       .category = 0x0D,
       .subcmd = -1,
       .stack = {I(5)},
       .stack_after = {I(5)},
       .unhandled = {{{13, -1}, 1}}},
      {.name = "0 on an empty stack",
       .category = 0x0D,
       .subcmd = 0,
       .underflow = "CFuncAnime(0).slot"},
      {.name = "1 with only the bank consumes it",
       .category = 0x0D,
       .subcmd = 1,
       .stack = {I(3)},
       .underflow = "CFuncAnime(1).slot"},
      {.name = "8 fails before asking the host",
       .category = 0x0D,
       .subcmd = 8,
       .underflow = "CFuncAnime(8).bank",
       .busy_answer = true},
      {.name = "9 labels",
       .category = 0x0D,
       .subcmd = 9,
       .stack = {I(1)},
       .underflow = "CFuncAnime(9).slot"},
      {.name = "gen1 profile behaves the same",
       .profile = EngineProfile::QuorelGen1,
       .category = 0x0D,
       .subcmd = 1,
       .stack = {I(4), I(2)},
       .calls = {AC{AC::Start{2, 4}}}},
  };
  for (const MediaRow& row : rows) run_media_row(row);
}

TEST(CFuncAnime, CountsUnderItsOwnCategoryWhateverReachedIt) {
  Vm vm(VmState::create(EngineProfile::VarneEngineReview));
  fixtures::RecordingHost host;
  ASSERT_TRUE(cfunc_anime(vm, SyscallCall{0x21, 40, 0}, host));
  EXPECT_EQ(vm.state.unhandled_syscalls, (MediaCounts{{{13, 40}, 1}}));
  EXPECT_TRUE(host.calls.empty());
}

TEST(CFuncAnime, WaitReplacesTheCurrentWait) {
  Vm vm(VmState::create(EngineProfile::QuorelGen23));
  fixtures::RecordingHost host;
  host.anime_busy_answer = true;
  vm.state.wait_state = WaitState::WaitKey{};
  ASSERT_TRUE(cfunc_anime(vm, SyscallCall{0x0D, 11, 0}, host));
  EXPECT_EQ(vm.state.wait_state, WaitState{Effect{EffectWaitKind{EffectWaitKind::AnimeAll{}}}});
}

}  // namespace
}  // namespace quorel::testing
