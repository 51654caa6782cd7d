/*
 * Table tests of the sprite family numbered 0x14: sub 0 pops a sprite number and asks the host to
 * show it, and sub 1 hides one, passing -1 through as given. Sub 2 is only counted as unhandled
 * and pops nothing. Underflow labels carry no argument name.
 */
#include <gtest/gtest.h>

#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using fixtures::CallSpriteVisible;

TEST(CFuncSprite, SubCommands) {
  run_syscall_rows({
      {.name = "0 show",
       .profile = kGen23,
       .stack = {I(9), I(5)},
       .category = 0x14,
       .subcmd = 0,
       .calls = {CallSpriteVisible{5, true}},
       .stack_after = {I(9)}},
      {.name = "1 hide",
       .profile = kGen1,
       .stack = {I(-1)},
       .category = 0x14,
       .subcmd = 1,
       .calls = {CallSpriteVisible{-1, false}}},
      {.name = "2 counted",
       .profile = kGen23,
       .stack = {I(5)},
       .category = 0x14,
       .subcmd = 2,
       .stack_after = {I(5)},
       .unhandled = {{{0x14, 2}, 1}}},
      {.name = "0 underflow",
       .profile = kGen23,
       .category = 0x14,
       .subcmd = 0,
       .underflow = "CFuncSprite(0)"},
      {.name = "1 underflow",
       .profile = kGen1,
       .category = 0x14,
       .subcmd = 1,
       .underflow = "CFuncSprite(1)"},
  });
}

}  // namespace
}  // namespace quorel::testing
