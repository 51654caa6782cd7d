/*
 * Table tests of the screen family, numbered 0x15 in the gen1 and gen23 profiles and 20 in the
 * review profile. Each row pushes a stack and runs one subcommand. It then checks the
 * ScreenCommand sent to the host, the stack left behind, the unhandled counts or the underflow
 * label. sc builds the expected command from a kind and six ints, with unused slots set to 0.
 */
#include <gtest/gtest.h>

#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using ScreenKind = ScreenCommand::Kind;
using fixtures::CallCurtainVisible;

ScreenCommand sc(ScreenKind kind, std::array<std::int32_t, 6> values) { return {kind, values}; }

// Values are popped from the end of each stack vector: sub 0 takes speed 20 first and flags
// 0xFF0000 second, and sub 2 takes 1 through 6 off `six`, leaving its 99. Sub 4 asks the host
// whether the curtain is visible and pushes 1 or 0 on top of what was there. Subcommands 5 and 7
// are only counted and pop nothing.
TEST(CFuncScreen, SubCommands) {
  const auto six = {I(99), I(6), I(5), I(4), I(3), I(2), I(1)};
  run_syscall_rows({
      {.name = "0 speed then flags",
       .profile = kGen23,
       .stack = {I(99), I(0xFF0000), I(20)},
       .category = 0x15,
       .subcmd = 0,
       .calls = {sc(ScreenKind::CurtainOn, {20, 0xFF0000, 0, 0, 0, 0})},
       .stack_after = {I(99)}},
      {.name = "1 flags",
       .profile = kGen1,
       .stack = {I(40)},
       .category = 0x15,
       .subcmd = 1,
       .calls = {sc(ScreenKind::CurtainOff, {40, 0, 0, 0, 0, 0})}},
      {.name = "2 six values in pop order",
       .profile = kGen23,
       .stack = six,
       .category = 0x15,
       .subcmd = 2,
       .calls = {sc(ScreenKind::StartFade, {1, 2, 3, 4, 5, 6})},
       .stack_after = {I(99)}},
      {.name = "3 redraw in gen1",
       .profile = kGen1,
       .stack = six,
       .category = 0x15,
       .subcmd = 3,
       .calls = {sc(ScreenKind::Redraw, {1, 2, 3, 4, 5, 6})},
       .stack_after = {I(99)}},
      {.name = "3 redraw in gen23",
       .profile = kGen23,
       .stack = six,
       .category = 0x15,
       .subcmd = 3,
       .calls = {sc(ScreenKind::Redraw, {1, 2, 3, 4, 5, 6})},
       .stack_after = {I(99)}},
      {.name = "4 curtain up",
       .profile = kGen23,
       .category = 0x15,
       .subcmd = 4,
       .calls = {CallCurtainVisible{}},
       .stack_after = {I(1)},
       .setup = [](Rig& r) { r.host.curtain_visible = true; }},
      {.name = "4 curtain down",
       .profile = kGen1,
       .stack = {I(5)},
       .category = 0x15,
       .subcmd = 4,
       .calls = {CallCurtainVisible{}},
       .stack_after = {I(5), I(0)}},
      {.name = "7 counted",
       .profile = kGen23,
       .stack = {I(5)},
       .category = 0x15,
       .subcmd = 7,
       .stack_after = {I(5)},
       .unhandled = {{{0x15, 7}, 1}}},
      {.name = "5 counted",
       .profile = kGen1,
       .category = 0x15,
       .subcmd = 5,
       .unhandled = {{{0x15, 5}, 1}}},
  });
}

// Under the review profile, sub 3 raises the curtain from two values, speed and then flags, just
// as sub 0 does, and leaves the rest of the stack. Each row calls cfunc_screen directly.
TEST(CFuncScreen, ReviewProfile) {
  // The review games reach this family under their own number, 20.
  run_syscall_rows({
      {.name = "3 raises the curtain from two values",
       .profile = kReview,
       .stack = {I(2), I(1), I(0x000000), I(8)},
       .category = 20,
       .subcmd = 3,
       .calls = {sc(ScreenKind::CurtainOn, {8, 0, 0, 0, 0, 0})},
       .stack_after = {I(2), I(1)},
       .direct = cfunc_screen},
      {.name = "0 unchanged",
       .profile = kReview,
       .stack = {I(0xFFFFFF), I(8)},
       .category = 20,
       .subcmd = 0,
       .calls = {sc(ScreenKind::CurtainOn, {8, 0xFFFFFF, 0, 0, 0, 0})},
       .direct = cfunc_screen},
      {.name = "7 counted under 20",
       .profile = kReview,
       .category = 20,
       .subcmd = 7,
       .unhandled = {{{20, 7}, 1}},
       .direct = cfunc_screen},
      {.name = "3 underflow",
       .profile = kReview,
       .stack = {I(8)},
       .category = 20,
       .subcmd = 3,
       .underflow = "CFuncScreen(3).flags",
       .direct = cfunc_screen},
  });
}

// Labels name the argument that ran out, or only the subcommand for multi-value pops: sub 2 needs
// six values and gets five, and gen1 sub 3 pops six and gets two.
TEST(CFuncScreen, Underflow) {
  run_syscall_rows({
      {.name = "0 speed",
       .profile = kGen23,
       .category = 0x15,
       .subcmd = 0,
       .underflow = "CFuncScreen(0).speed"},
      {.name = "0 flags",
       .profile = kGen23,
       .stack = {I(3)},
       .category = 0x15,
       .subcmd = 0,
       .underflow = "CFuncScreen(0).flags"},
      {.name = "1",
       .profile = kGen1,
       .category = 0x15,
       .subcmd = 1,
       .underflow = "CFuncScreen(1).flags"},
      {.name = "2",
       .profile = kGen23,
       .stack = {I(5), I(4), I(3), I(2), I(1)},
       .category = 0x15,
       .subcmd = 2,
       .underflow = "CFuncScreen(2)"},
      {.name = "3 gen1 pops six",
       .profile = kGen1,
       .stack = {I(2), I(1)},
       .category = 0x15,
       .subcmd = 3,
       .underflow = "CFuncScreen(3)"},
  });
}

}  // namespace
}  // namespace quorel::testing
