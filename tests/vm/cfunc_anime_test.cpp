/*
 * Checks the animation-slot script family, category 0x0D, through a table of syscall rows and two
 * direct calls to cfunc_anime. Each row gives a starting stack listed bottom first, a sub-command,
 * and what it expects afterwards: host calls, the remaining stack, the wait state, unhandled
 * counts or an underflow label. run_syscall_row builds and checks each row. The direct tests fix
 * how unhandled sub-commands are counted and how a wait from sub-command 11 overwrites an existing
 * wait.
 */
#include <gtest/gtest.h>

#include "vm/families.h"
#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using AC = AnimeCommand;
using Effect = WaitState::WaitEffect;

TEST(CFuncAnime, Table) {
  // Stacks list the bottom first, so the last value is popped first. For sub-command 1, the stack
  // {4, 2} pops bank 2 and then slot 4, which gives Start{2, 4}. A row that leaves out stack_after
  // expects nothing to be left. The underflow rows show which pop fails first. In row 8's
  // underflow, busy_answer is set but no calls are expected, so the host is never asked when the
  // bank is missing.
  const SyscallRow rows[] = {
      {.name = "0 resets a slot of bank 0",
       .stack = {I(99), I(7)},
       .category = 0x0D,
       .subcmd = 0,
       .calls = {AC{AC::ResetSlot{7}}},
       .stack_after = {I(99)},
       .bytecode = true},
      {.name = "1 starts: bank on top",
       .stack = {I(4), I(2)},
       .category = 0x0D,
       .subcmd = 1,
       .calls = {AC{AC::Start{2, 4}}},
       .bytecode = true},
      {.name = "2 stops",
       .stack = {I(-1), I(9)},
       .category = 0x0D,
       .subcmd = 2,
       .calls = {AC{AC::Stop{9, -1}}},
       .bytecode = true},
      {.name = "3 pauses",
       .stack = {I(31), I(0)},
       .category = 0x0D,
       .subcmd = 3,
       .calls = {AC{AC::Pause{0, 31}}},
       .bytecode = true},
      {.name = "4 resumes",
       .stack = {I(1), I(3)},
       .category = 0x0D,
       .subcmd = 4,
       .calls = {AC{AC::Resume{3, 1}}},
       .bytecode = true},
      {.name = "5 rewinds",
       .stack = {I(6), I(5)},
       .category = 0x0D,
       .subcmd = 5,
       .calls = {AC{AC::Rewind{5, 6}}},
       .bytecode = true},
      {.name = "6 stops all",
       .stack = {I(1)},
       .category = 0x0D,
       .subcmd = 6,
       .calls = {AC{AC::StopAll{}}},
       .stack_after = {I(1)},
       .bytecode = true},
      {.name = "7 clears all",
       .category = 0x0D,
       .subcmd = 7,
       .calls = {AC{AC::ClearAll{}}},
       .bytecode = true},
      {.name = "9 sends the mark form",
       .stack = {I(12), I(1)},
       .category = 0x0D,
       .subcmd = 9,
       .calls = {AC{AC::Mark{1, 12}}},
       .bytecode = true},
      {.name = "10 sends the refresh form",
       .category = 0x0D,
       .subcmd = 10,
       .calls = {AC{AC::Refresh{}}},
       .bytecode = true},
      {.name = "a Str argument pops as 0",
       .stack = {S("x"), I(1)},
       .category = 0x0D,
       .subcmd = 2,
       .calls = {AC{AC::Stop{1, 0}}},
       .bytecode = true},
      {.name = "8 on a running slot waits for it",
       .stack = {I(4), I(2)},
       .category = 0x0D,
       .subcmd = 8,
       .busy_answer = true,
       .calls = {AnimeQuery{AnimeQuery::Slot{2, 4}}},
       .wait = Effect{EffectWaitKind{EffectWaitKind::AnimeSlot{2, 4}}},
       .bytecode = true},
      {.name = "8 on an idle slot keeps running and pushes nothing",
       .stack = {I(4), I(2)},
       .category = 0x0D,
       .subcmd = 8,
       .calls = {AnimeQuery{AnimeQuery::Slot{2, 4}}},
       .bytecode = true},
      {.name = "11 while anything runs waits for all",
       .category = 0x0D,
       .subcmd = 11,
       .busy_answer = true,
       .calls = {AnimeQuery{AnimeQuery::Any{}}},
       .wait = Effect{EffectWaitKind{EffectWaitKind::AnimeAll{}}},
       .bytecode = true},
      {.name = "11 with nothing running",
       .category = 0x0D,
       .subcmd = 11,
       .calls = {AnimeQuery{AnimeQuery::Any{}}},
       .bytecode = true},
      {.name = "12 is outside the table",
       .stack = {I(5)},
       .category = 0x0D,
       .subcmd = 12,
       .stack_after = {I(5)},
       .unhandled = {{{13, 12}, 1}},
       .bytecode = true},
      {.name = "negative sub-commands are outside the table",
       .stack = {I(5)},
       .category = 0x0D,
       .subcmd = -1,
       .stack_after = {I(5)},
       .unhandled = {{{13, -1}, 1}},
       .bytecode = true},
      {.name = "0 on an empty stack",
       .category = 0x0D,
       .subcmd = 0,
       .underflow = "CFuncAnime(0).slot",
       .bytecode = true},
      {.name = "1 with only the bank consumes it",
       .stack = {I(3)},
       .category = 0x0D,
       .subcmd = 1,
       .underflow = "CFuncAnime(1).slot",
       .bytecode = true},
      {.name = "8 fails before asking the host",
       .category = 0x0D,
       .subcmd = 8,
       .busy_answer = true,
       .underflow = "CFuncAnime(8).bank",
       .bytecode = true},
      {.name = "9 labels",
       .stack = {I(1)},
       .category = 0x0D,
       .subcmd = 9,
       .underflow = "CFuncAnime(9).slot",
       .bytecode = true},
      {.name = "gen1 profile behaves the same",
       .profile = EngineProfile::QuorelGen1,
       .stack = {I(4), I(2)},
       .category = 0x0D,
       .subcmd = 1,
       .calls = {AC{AC::Start{2, 4}}},
       .bytecode = true},
  };
  for (const SyscallRow& row : rows) run_syscall_row(row);
}

// Calls cfunc_anime directly with category 0x21 and sub-command 40. The unhandled count is keyed
// by the family's own category 13 (0x0D), not by the category in the call, and no host call is
// made.
TEST(CFuncAnime, CountsUnderItsOwnCategoryWhateverReachedIt) {
  Vm vm(VmState::create(EngineProfile::VarneEngineReview));
  fixtures::RecordingHost host;
  // An unknown sub-command still returns true; the count is the only trace it leaves.
  ASSERT_TRUE(cfunc_anime(vm, SyscallCall{0x21, 40, 0}, host));
  EXPECT_EQ(vm.state.unhandled_syscalls, (Counts{{{13, 40}, 1}}));
  EXPECT_TRUE(host.calls.empty());
}

// When the host reports a running animation, sub-command 11 sets an AnimeAll effect wait that
// overwrites the earlier key wait instead of keeping it.
TEST(CFuncAnime, WaitReplacesTheCurrentWait) {
  Vm vm(VmState::create(EngineProfile::QuorelGen23));
  fixtures::RecordingHost host;
  // busy_answer makes the recording host report that something is still running, which is what
  // turns 11 into a wait.
  host.anime_busy_answer = true;
  vm.state.wait_state = WaitState::WaitKey{};
  ASSERT_TRUE(cfunc_anime(vm, SyscallCall{0x0D, 11, 0}, host));
  EXPECT_EQ(vm.state.wait_state, WaitState{Effect{EffectWaitKind{EffectWaitKind::AnimeAll{}}}});
}

}  // namespace
}  // namespace quorel::testing
