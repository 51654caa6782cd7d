/*
 * Table checks of the mouse system call (category 0x0C): show, hide and no-op pop nothing, move
 * pops x then y, position pushes the host's value, and the two cursor sub-commands pop one id
 * each; unknown sub-commands are counted and leave the stack as is.
 */
#include <gtest/gtest.h>

#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using M = MouseCommand;
using fixtures::CallMousePosition;

// Stack lists end at the top: {9, 700, -40} gives x -40 and y 700 and leaves 9. Sub-command 4
// pushes mouse_pos unchanged above the existing 9, here a value set by the row's setup hook.
TEST(CFuncMouse, SubCommands) {
  run_syscall_rows({
      {.name = "0 show",
       .profile = kGen23,
       .stack = {I(9)},
       .category = 0x0C,
       .subcmd = 0,
       .calls = {M{M::Show{}}},
       .stack_after = {I(9)}},
      {.name = "1 hide", .profile = kGen1, .category = 0x0C, .subcmd = 1, .calls = {M{M::Hide{}}}},
      {.name = "2 nop", .profile = kGen23, .category = 0x0C, .subcmd = 2, .calls = {M{M::Nop{}}}},
      {.name = "3 x then y",
       .profile = kGen23,
       .stack = {I(9), I(700), I(-40)},
       .category = 0x0C,
       .subcmd = 3,
       .calls = {M{M::MoveTo{-40, 700}}},
       .stack_after = {I(9)}},
      {.name = "4 packed position",
       .profile = kGen23,
       .stack = {I(9)},
       .category = 0x0C,
       .subcmd = 4,
       .calls = {CallMousePosition{}},
       .stack_after = {I(9), I(static_cast<std::int32_t>(0x7FFF8000u))},
       .setup = [](Rig& r) { r.host.mouse_pos = static_cast<std::int32_t>(0x7FFF8000u); }},
      {.name = "5 cursor",
       .profile = kGen1,
       .stack = {I(3)},
       .category = 0x0C,
       .subcmd = 5,
       .calls = {M{M::SetCursor{3}}}},
      {.name = "6 cursor anime",
       .profile = kGen23,
       .stack = {I(4)},
       .category = 0x0C,
       .subcmd = 6,
       .calls = {M{M::SetCursorAnime{4}}}},
      {.name = "7 counted",
       .profile = kGen23,
       .stack = {I(4)},
       .category = 0x0C,
       .subcmd = 7,
       .stack_after = {I(4)},
       .unhandled = {{{0x0C, 7}, 1}}},
  });
}

// Underflow messages name the first field that could not be popped: x on an empty stack, y when
// only one value is there.
TEST(CFuncMouse, Underflow) {
  run_syscall_rows({
      {.name = "3 x",
       .profile = kGen23,
       .category = 0x0C,
       .subcmd = 3,
       .underflow = "CFuncMouse(3).x"},
      {.name = "3 y",
       .profile = kGen23,
       .stack = {I(1)},
       .category = 0x0C,
       .subcmd = 3,
       .underflow = "CFuncMouse(3).y"},
      {.name = "5",
       .profile = kGen1,
       .category = 0x0C,
       .subcmd = 5,
       .underflow = "CFuncMouse(5).cursor_id"},
      {.name = "6",
       .profile = kGen1,
       .category = 0x0C,
       .subcmd = 6,
       .underflow = "CFuncMouse(6).anime_id"},
  });
}

}  // namespace
}  // namespace quorel::testing
