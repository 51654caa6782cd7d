#include <gtest/gtest.h>

#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using fixtures::CallSetFont;

TEST(CFuncFont, SubCommands) {
  run_syscall_rows({
      {"0 name then style",
       kGen23,
       {I(9), I(2), S("Gothic")},
       0x0A,
       0,
       {CallSetFont{"Gothic", 2}},
       {I(9)}},
      {"0 Int name is its decimal text",
       kGen1,
       {I(0), I(12)},
       0x0A,
       0,
       {CallSetFont{"12", 0}},
       {}},
      {"0 Str style pops as 0",
       kGen1,
       {S("bold"), S("Mincho")},
       0x0A,
       0,
       {CallSetFont{"Mincho", 0}},
       {}},
      {"3 counted", kGen23, {I(1)}, 0x0A, 3, {}, {I(1)}, {{{10, 3}, 1}}},
      {"0 no name", kGen23, {}, 0x0A, 0, {}, {}, {}, "CFuncFont(0).name"},
      {"0 no style", kGen23, {S("Gothic")}, 0x0A, 0, {}, {}, {}, "CFuncFont(0).style"},
  });
}

}  // namespace
}  // namespace quorel::testing
