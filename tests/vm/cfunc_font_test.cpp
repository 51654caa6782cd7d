/*
 * Table-driven checks of the font system call (category 0x0A): sub-command 0 pops the name from
 * the top of the stack, then the style, hands both to the host and leaves deeper values alone;
 * other sub-commands are only counted as unhandled.
 */
#include <gtest/gtest.h>

#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using fixtures::CallSetFont;

// An Int name reaches the host as its decimal text and a Str style pops as 0; an empty stack fails
// on the name, and a lone name fails on the style.
TEST(CFuncFont, SubCommands) {
  run_syscall_rows({
      {.name = "0 name then style",
       .profile = kGen23,
       .stack = {I(9), I(2), S("Gothic")},
       .category = 0x0A,
       .subcmd = 0,
       .calls = {CallSetFont{"Gothic", 2}},
       .stack_after = {I(9)}},
      {.name = "0 Int name is its decimal text",
       .profile = kGen1,
       .stack = {I(0), I(12)},
       .category = 0x0A,
       .subcmd = 0,
       .calls = {CallSetFont{"12", 0}}},
      {.name = "0 Str style pops as 0",
       .profile = kGen1,
       .stack = {S("bold"), S("Mincho")},
       .category = 0x0A,
       .subcmd = 0,
       .calls = {CallSetFont{"Mincho", 0}}},
      {.name = "3 counted",
       .profile = kGen23,
       .stack = {I(1)},
       .category = 0x0A,
       .subcmd = 3,
       .stack_after = {I(1)},
       .unhandled = {{{10, 3}, 1}}},
      {.name = "0 no name",
       .profile = kGen23,
       .category = 0x0A,
       .subcmd = 0,
       .underflow = "CFuncFont(0).name"},
      {.name = "0 no style",
       .profile = kGen23,
       .stack = {S("Gothic")},
       .category = 0x0A,
       .subcmd = 0,
       .underflow = "CFuncFont(0).style"},
  });
}

}  // namespace
}  // namespace quorel::testing
