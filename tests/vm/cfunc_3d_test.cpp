/*
 * Checks the VM's handling of syscall category 0x20 with table rows. Each row gives a profile, a
 * starting stack and a subcommand, then the CallMap3dDisplay calls the host must get, the stack
 * left behind, any subcommand counted as unhandled, or the expected underflow label. One
 * subcommand maps to different codes depending on the profile.
 */
#include <gtest/gtest.h>

#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using fixtures::CallMap3dDisplay;

TEST(CFunc3D, CodesPerProfile) {
  // In kGen23, subcommands 0, 1, 4 and 5 pop nothing, and 2 and 3 pop the top value into the call:
  // {9, 12} leaves 9 and sends 12. In kGen1, 0 to 3 map to codes 5 to 8. Both profiles send code 4
  // for subcommands 4 and 5. Unknown subcommands are counted under {32, n}, 32 being 0x20. The
  // kReview rows call cfunc_3d directly and get the kGen23 codes.
  run_syscall_rows({
      {.name = "gen23 0",
       .profile = kGen23,
       .stack = {I(9)},
       .category = 0x20,
       .subcmd = 0,
       .calls = {CallMap3dDisplay{0, 0}},
       .stack_after = {I(9)}},
      {.name = "gen23 1",
       .profile = kGen23,
       .category = 0x20,
       .subcmd = 1,
       .calls = {CallMap3dDisplay{1, 1}}},
      {.name = "gen23 2 pops",
       .profile = kGen23,
       .stack = {I(9), I(12)},
       .category = 0x20,
       .subcmd = 2,
       .calls = {CallMap3dDisplay{2, 12}},
       .stack_after = {I(9)}},
      {.name = "gen23 3 pops",
       .profile = kGen23,
       .stack = {I(-3)},
       .category = 0x20,
       .subcmd = 3,
       .calls = {CallMap3dDisplay{3, -3}}},
      {.name = "gen23 4",
       .profile = kGen23,
       .category = 0x20,
       .subcmd = 4,
       .calls = {CallMap3dDisplay{4, 4}}},
      {.name = "gen23 5",
       .profile = kGen23,
       .category = 0x20,
       .subcmd = 5,
       .calls = {CallMap3dDisplay{4, 5}}},
      {.name = "gen23 6 counted",
       .profile = kGen23,
       .stack = {I(1)},
       .category = 0x20,
       .subcmd = 6,
       .stack_after = {I(1)},
       .unhandled = {{{32, 6}, 1}}},
      {.name = "gen1 0",
       .profile = kGen1,
       .stack = {I(9)},
       .category = 0x20,
       .subcmd = 0,
       .calls = {CallMap3dDisplay{5, 0}},
       .stack_after = {I(9)}},
      {.name = "gen1 1",
       .profile = kGen1,
       .category = 0x20,
       .subcmd = 1,
       .calls = {CallMap3dDisplay{6, 1}}},
      {.name = "gen1 2 pops the speed",
       .profile = kGen1,
       .stack = {I(30)},
       .category = 0x20,
       .subcmd = 2,
       .calls = {CallMap3dDisplay{7, 30}}},
      {.name = "gen1 3 pops the speed",
       .profile = kGen1,
       .stack = {I(40)},
       .category = 0x20,
       .subcmd = 3,
       .calls = {CallMap3dDisplay{8, 40}}},
      {.name = "gen1 4",
       .profile = kGen1,
       .category = 0x20,
       .subcmd = 4,
       .calls = {CallMap3dDisplay{4, 4}}},
      {.name = "gen1 5",
       .profile = kGen1,
       .category = 0x20,
       .subcmd = 5,
       .calls = {CallMap3dDisplay{4, 5}}},
      {.name = "gen1 -1 counted",
       .profile = kGen1,
       .category = 0x20,
       .subcmd = -1,
       .unhandled = {{{32, -1}, 1}}},
      {.name = "review uses the later codes",
       .profile = kReview,
       .stack = {I(7)},
       .category = 0x20,
       .subcmd = 2,
       .calls = {CallMap3dDisplay{2, 7}},
       .direct = cfunc_3d},
      {.name = "review 1",
       .profile = kReview,
       .category = 0x20,
       .subcmd = 1,
       .calls = {CallMap3dDisplay{1, 1}},
       .direct = cfunc_3d},
  });
}

TEST(CFunc3D, UnderflowLabelsPerProfile) {
  // kGen1 labels name the popped value (.speed), while kGen23 labels give only the subcommand.
  run_syscall_rows({
      {.name = "gen1 2",
       .profile = kGen1,
       .category = 0x20,
       .subcmd = 2,
       .underflow = "CFunc3D(2).speed"},
      {.name = "gen1 3",
       .profile = kGen1,
       .category = 0x20,
       .subcmd = 3,
       .underflow = "CFunc3D(3).speed"},
      {.name = "gen23 2",
       .profile = kGen23,
       .category = 0x20,
       .subcmd = 2,
       .underflow = "CFunc3D(2)"},
      {.name = "gen23 3",
       .profile = kGen23,
       .category = 0x20,
       .subcmd = 3,
       .underflow = "CFunc3D(3)"},
  });
}

TEST(CFunc3D, UnderflowTextNamesScriptAndOffset) {
  Rig r(kGen1);
  MesAssembler a;
  a.syscall(0x20, 2);
  r.start(a);
  // An empty stack fails the pop, and the host gets no call at all.
  EXPECT_EQ(r.run_error(), "evaluation stack underflow at main.mes+0xa (CFunc3D(2).speed)");
  EXPECT_TRUE(r.host.calls.empty());
}

}  // namespace
}  // namespace quorel::testing
