#include <gtest/gtest.h>

#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using fixtures::CallSpriteVisible;

TEST(CFuncSprite, SubCommands) {
  run_syscall_rows({
      {"0 show", kGen23, {I(9), I(5)}, 0x14, 0, {CallSpriteVisible{5, true}}, {I(9)}},
      {"1 hide", kGen1, {I(-1)}, 0x14, 1, {CallSpriteVisible{-1, false}}, {}},
      {"2 counted", kGen23, {I(5)}, 0x14, 2, {}, {I(5)}, {{{0x14, 2}, 1}}},
      {"0 underflow", kGen23, {}, 0x14, 0, {}, {}, {}, "CFuncSprite(0)"},
      {"1 underflow", kGen1, {}, 0x14, 1, {}, {}, {}, "CFuncSprite(1)"},
  });
}

}  // namespace
}  // namespace quorel::testing
