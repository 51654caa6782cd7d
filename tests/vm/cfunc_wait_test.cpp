/*
 * Table tests for the wait family's sub-commands 0 and 1 under the default profile, plus one row
 * under the review profile. Each SyscallRow gives the stack, category, sub-command and optional
 * text mode or held keys. It then names what must follow: the host key queries in order, the
 * WaitTimer left behind, an underflow label or an unhandled count. run_syscall_rows executes every
 * row, and timer builds each expected timer.
 */
#include "vm/syscall_rows.h"
#include "vm/engine_keys.h"

namespace quorel::testing {
namespace {

using fixtures::CallKeyState;

constexpr std::int32_t kWait = 0x1D;
// The review profile numbers the family 28 and counts under 29.
constexpr std::int32_t kReviewWait = 28;

// skippable is false in every sub 0 row and true in every sub 1 row. pump_anim records whether the
// popped pump value counted as true.
WaitState timer(std::uint32_t ms, bool skippable, bool pump) {
  WaitState::WaitTimer t;
  t.duration_ms = ms;
  t.skippable = skippable;
  t.pump_anim = pump;
  return t;
}

// The pump_anim value is pushed first, the ms on top.
TEST(CFuncWait, FixedWait) {
  // Any non-zero Int pumps, -2 included, while a Str pumps nothing even when it reads "1". The
  // pump value sits under the ms, so a one-value stack fails on pump_anim and an empty one on ms.
  const std::vector<SyscallRow> rows = {
      {.name = "pumping",
       .stack = {I(1), I(300)},
       .category = kWait,
       .subcmd = 0,
       .wait = timer(300, false, true)},
      {.name = "not pumping",
       .stack = {I(0), I(300)},
       .category = kWait,
       .subcmd = 0,
       .wait = timer(300, false, false)},
      {.name = "a Str pumps nothing",
       .stack = {S("1"), I(300)},
       .category = kWait,
       .subcmd = 0,
       .wait = timer(300, false, false)},
      {.name = "skip mode does not cut a fixed wait",
       .stack = {I(-2), I(20)},
       .category = kWait,
       .subcmd = 0,
       .text_mode = I(kSkip),
       .wait = timer(20, false, true)},
      {.name = "0 ms", .stack = {I(1), I(0)}, .category = kWait, .subcmd = 0},
      {.name = "negative ms", .stack = {I(1), I(-5)}, .category = kWait, .subcmd = 0},
      {.name = "pump underflow",
       .stack = {I(300)},
       .category = kWait,
       .subcmd = 0,
       .underflow = "CFuncWait(0).pump_anim"},
      {.name = "ms underflow", .category = kWait, .subcmd = 0, .underflow = "CFuncWait(0).ms"},
  };
  run_syscall_rows(rows);
}

TEST(CFuncWait, SkippableWait) {
  // The key queries expected when no key cuts the wait short: shift first, then ctrl.
  const std::vector<fixtures::HostCall> both = {CallKeyState{kKeyShift}, CallKeyState{kKeyCtrl}};
  // Holding shift ends the check after one query, and holding ctrl ends it after both; neither row
  // expects a timer. The decide key is never queried. Sub 2 leaves its stack untouched and is
  // counted once under the pair (kWait, 2).
  const std::vector<SyscallRow> rows = {
      {.name = "pumping",
       .stack = {I(1), I(300)},
       .category = kWait,
       .subcmd = 1,
       .calls = both,
       .wait = timer(300, true, true)},
      {.name = "a Str pumps nothing",
       .stack = {S("x"), I(300)},
       .category = kWait,
       .subcmd = 1,
       .calls = both,
       .wait = timer(300, true, false)},
      {.name = "decide is not asked",
       .stack = {I(0), I(300)},
       .category = kWait,
       .subcmd = 1,
       .keys = {{kKeyDecide, true}},
       .calls = both,
       .wait = timer(300, true, false)},
      {.name = "shift held",
       .stack = {I(1), I(300)},
       .category = kWait,
       .subcmd = 1,
       .keys = {{kKeyShift, true}},
       .calls = {CallKeyState{kKeyShift}}},
      {.name = "ctrl held",
       .stack = {I(1), I(300)},
       .category = kWait,
       .subcmd = 1,
       .keys = {{kKeyCtrl, true}},
       .calls = both},
      {.name = "0 ms", .stack = {I(1), I(0)}, .category = kWait, .subcmd = 1, .calls = both},
      {.name = "skip mode asks no key",
       .stack = {I(1), I(300)},
       .category = kWait,
       .subcmd = 1,
       .text_mode = I(kSkip)},
      {.name = "skip bit under the review profile",
       .profile = EngineProfile::VarneEngineReview,
       .stack = {I(1), I(300)},
       .category = kReviewWait,
       .subcmd = 1,
       .text_mode = I(0x4000)},
      {.name = "pump underflow",
       .stack = {I(300)},
       .category = kWait,
       .subcmd = 1,
       .underflow = "CFuncWait(1).pump_anim"},
      {.name = "sub 2 unhandled",
       .stack = {I(1)},
       .category = kWait,
       .subcmd = 2,
       .stack_after = {I(1)},
       .unhandled = {{{kWait, 2}, 1}}},
  };
  run_syscall_rows(rows);
}

}  // namespace
}  // namespace quorel::testing
