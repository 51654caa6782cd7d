/*
 * Table tests of the transition family numbered 0x1E, which is 30 in decimal, checking the
 * TransitionCommand sent to the host for each subcommand. Sub 0 pops a fade speed. Sub 1 pops six
 * rectangle values, with the first popped as x. Sub 3 pops a mask and passes it on unchanged. Subs
 * 2 and 4 are counted as unhandled without popping.
 */
#include <gtest/gtest.h>

#include "vm/families.h"
#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using TC = TransitionCommand;

TEST(CFuncTrans, Table) {
  const SyscallRow rows[] = {
      {.name = "0 fades at a speed",
       .stack = {I(8), I(250)},
       .category = 0x1E,
       .subcmd = 0,
       .calls = {TC{TC::Fade{250}}},
       .stack_after = {I(8)},
       .bytecode = true},
      {.name = "1 fades a rectangle: x on top",
       .stack = {I(6), I(5), I(4), I(3), I(2), I(1)},
       .category = 0x1E,
       .subcmd = 1,
       .calls = {TC{TC::FadeRect{1, 2, 3, 4, 5, 6}}},
       .bytecode = true},
      {.name = "3 sets the rule mask as given",
       .stack = {I(-4)},
       .category = 0x1E,
       .subcmd = 3,
       .calls = {TC{TC::SetMask{-4}}},
       .bytecode = true},
      {.name = "2 is outside the table and pops nothing",
       .stack = {I(1)},
       .category = 0x1E,
       .subcmd = 2,
       .stack_after = {I(1)},
       .unhandled = {{{30, 2}, 1}},
       .bytecode = true},
      {.name = "4 is outside the table",
       .category = 0x1E,
       .subcmd = 4,
       .unhandled = {{{30, 4}, 1}},
       .bytecode = true},
      {.name = "0 on an empty stack",
       .category = 0x1E,
       .subcmd = 0,
       .underflow = "CFuncTrans(0).param",
       .bytecode = true},
      {.name = "1 with five values consumes them all",
       .stack = {I(5), I(4), I(3), I(2), I(1)},
       .category = 0x1E,
       .subcmd = 1,
       .underflow = "CFuncTrans(1)",
       .bytecode = true},
      {.name = "3 on an empty stack",
       .category = 0x1E,
       .subcmd = 3,
       .underflow = "CFuncTrans(3).mask_id",
       .bytecode = true},
  };
  for (const SyscallRow& row : rows) run_syscall_row(row);
}

// cfunc_trans counts under 30 even when called with category 0x05, and still returns true for the
// unhandled subcommand.
TEST(CFuncTrans, CountsUnderItsOwnCategoryWhateverReachedIt) {
  Vm vm(VmState::create(EngineProfile::QuorelGen1));
  fixtures::RecordingHost host;
  ASSERT_TRUE(cfunc_trans(vm, SyscallCall{0x05, 2, 0}, host));
  EXPECT_EQ(vm.state.unhandled_syscalls, (Counts{{{30, 2}, 1}}));
}

}  // namespace
}  // namespace quorel::testing
