/*
 * Checks the INI system call: sub-command 0 pops section, key and default and pushes either the
 * stored value or the default, sub-command 1 pops section, key and value and stores it, and any
 * other sub-command is counted as unhandled with the stack left as it was.
 */
#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using fixtures::CallIniGet;
using fixtures::CallIniSet;

// Category code shared by every row and by the unhandled counter key.
constexpr std::int32_t kIni = 0x1A;

// Arguments are pushed last-listed first: the section ends on top.
TEST(CFuncIni, GetAndSet) {
  // Each underflow row holds one value fewer than the one before, so the error names the first
  // field the pops could not reach.
  const std::vector<SyscallRow> rows = {
      {.name = "get a stored value",
       .stack = {I(1), S("Volume"), S("Sound")},
       .category = kIni,
       .subcmd = 0,
       .calls = {CallIniGet{"Sound", "Volume", I(1)}},
       .stack_after = {I(80)}},
      {.name = "get hands back the default",
       .stack = {S("none"), S("Name"), S("Player")},
       .category = kIni,
       .subcmd = 0,
       .calls = {CallIniGet{"Player", "Name", S("none")}},
       .stack_after = {S("none")}},
      {.name = "get default underflow",
       .stack = {S("Volume"), S("Sound")},
       .category = kIni,
       .subcmd = 0,
       .underflow = "CFuncIni(0).default"},
      {.name = "get key underflow",
       .stack = {S("Sound")},
       .category = kIni,
       .subcmd = 0,
       .underflow = "CFuncIni(0).key"},
      {.name = "get section underflow",
       .category = kIni,
       .subcmd = 0,
       .underflow = "CFuncIni(0).section"},
      {.name = "set a Str",
       .stack = {I(4), S("abc"), S("Name"), S("Player")},
       .category = kIni,
       .subcmd = 1,
       .calls = {CallIniSet{"Player", "Name", S("abc")}},
       .stack_after = {I(4)}},
      {.name = "set an Int",
       .stack = {I(30), S("Volume"), S("Sound")},
       .category = kIni,
       .subcmd = 1,
       .calls = {CallIniSet{"Sound", "Volume", I(30)}}},
      {.name = "set val underflow",
       .stack = {S("Volume"), S("Sound")},
       .category = kIni,
       .subcmd = 1,
       .underflow = "CFuncIni(1).val"},
      {.name = "sub 2 unhandled",
       .stack = {S("Sound")},
       .category = kIni,
       .subcmd = 2,
       .stack_after = {S("Sound")},
       .unhandled = {{{kIni, 2}, 1}}},
  };
  for (const SyscallRow& row : rows) {
    // A fresh rig per row keeps a value stored by a set row from reaching a later get row; only
    // Sound/Volume is seeded, as 80, so the first row reads it back while the Player/Name lookup
    // falls back to its default.
    Rig r;
    r.host.ini[{"Sound", "Volume"}] = I(80);
    run_syscall_row(row, r);
  }
}

}  // namespace
}  // namespace quorel::testing
