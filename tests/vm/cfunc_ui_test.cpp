/*
 * Tests of the UI family, numbered 0x1B, or 26 under the review profile: sub 0 pauses, sub 1 reads
 * a key, and sub 2 or sub 3 requests a redraw depending on the profile. The pause asks the host
 * for Shift, Ctrl and Decide in that order and stops asking at the first one held. Only when none
 * is held does it install a timer wait.
 */
#include "vm/syscall_rows.h"
#include "vm/engine_keys.h"

namespace quorel::testing {
namespace {

using fixtures::CallKeyState;
using fixtures::CallRequestRedraw;

constexpr std::int32_t kUi = 0x1B;
// The review profile numbers the family 26.
constexpr std::int32_t kReviewUi = 26;

// The wait a pause is expected to install: ms long, skippable, and pumping animation while it
// waits.
WaitState timer(std::uint32_t ms) {
  WaitState::WaitTimer t;
  t.duration_ms = ms;
  t.skippable = true;
  t.pump_anim = true;
  return t;
}

// Keys asked in order when none is held.
std::vector<fixtures::HostCall> all_keys() {
  return {CallKeyState{kKeyShift}, CallKeyState{kKeyCtrl}, CallKeyState{kKeyDecide}};
}

TEST(CFuncUI, PauseUnlessSkippingOrAKeyIsHeld) {
  using P = EngineProfile;
  // A held key cancels the pause, and 0 ms asks all the keys but installs no wait. An Int text
  // mode equal to kSkip skips before any key is asked. A Str text mode is not treated as skip,
  // even when its text reads as a number.
  const std::vector<SyscallRow> rows = {
      {.name = "500 ms",
       .stack = {I(500)},
       .category = kUi,
       .subcmd = 0,
       .calls = all_keys(),
       .wait = timer(500)},
      {.name = "review profile reads text mode at 55",
       .profile = P::VarneEngineReview,
       .stack = {I(40)},
       .category = kReviewUi,
       .subcmd = 0,
       .calls = all_keys(),
       .wait = timer(40)},
      {.name = "shift held asks no more",
       .stack = {I(500)},
       .category = kUi,
       .subcmd = 0,
       .keys = {{kKeyShift, true}},
       .calls = {CallKeyState{kKeyShift}}},
      {.name = "ctrl held",
       .stack = {I(500)},
       .category = kUi,
       .subcmd = 0,
       .keys = {{kKeyCtrl, true}},
       .calls = {CallKeyState{kKeyShift}, CallKeyState{kKeyCtrl}}},
      {.name = "decide held",
       .stack = {I(500)},
       .category = kUi,
       .subcmd = 0,
       .keys = {{kKeyDecide, true}},
       .calls = all_keys()},
      {.name = "0 ms", .stack = {I(0)}, .category = kUi, .subcmd = 0, .calls = all_keys()},
      {.name = "skip mode asks no key",
       .stack = {I(500)},
       .category = kUi,
       .subcmd = 0,
       .text_mode = I(kSkip)},
      {.name = "skip mode under the review profile",
       .profile = P::VarneEngineReview,
       .stack = {I(500)},
       .category = kReviewUi,
       .subcmd = 0,
       .text_mode = I(kSkip)},
      {.name = "a Str text mode is no skip",
       .stack = {I(500)},
       .category = kUi,
       .subcmd = 0,
       .text_mode = S("16384"),
       .calls = all_keys(),
       .wait = timer(500)},
      {.name = "ms underflow", .category = kUi, .subcmd = 0, .underflow = "CFuncUI(0).ms"},
  };
  run_syscall_rows(rows);
}

// Sub 1 pops a key code and pushes 1 if the host reports it held, else 0. The redraw request is
// sub 2 in gen1 and sub 3 in gen23 and review, and gen1 counts sub 3 as unhandled.
TEST(CFuncUI, KeyStateAndRedraw) {
  using P = EngineProfile;
  const std::vector<SyscallRow> rows = {
      {.name = "key held",
       .stack = {I(30)},
       .category = kUi,
       .subcmd = 1,
       .keys = {{30, true}},
       .calls = {CallKeyState{30}},
       .stack_after = {I(1)}},
      {.name = "key not held",
       .stack = {I(31)},
       .category = kUi,
       .subcmd = 1,
       .keys = {{30, true}},
       .calls = {CallKeyState{31}},
       .stack_after = {I(0)}},
      {.name = "key underflow", .category = kUi, .subcmd = 1, .underflow = "CFuncUI(1).key_code"},
      {.name = "redraw gen1",
       .profile = P::QuorelGen1,
       .category = kUi,
       .subcmd = 2,
       .calls = {CallRequestRedraw{}}},
      {.name = "redraw 3 gen23",
       .profile = P::QuorelGen23,
       .category = kUi,
       .subcmd = 3,
       .calls = {CallRequestRedraw{}}},
      {.name = "redraw 3 review",
       .profile = P::VarneEngineReview,
       .category = kReviewUi,
       .subcmd = 3,
       .calls = {CallRequestRedraw{}}},
      {.name = "redraw 3 unhandled in gen1",
       .profile = P::QuorelGen1,
       .category = kUi,
       .subcmd = 3,
       .unhandled = {{{kUi, 3}, 1}}},
      {.name = "sub 4 unhandled",
       .stack = {I(1)},
       .category = kUi,
       .subcmd = 4,
       .stack_after = {I(1)},
       .unhandled = {{{kUi, 4}, 1}}},
  };
  run_syscall_rows(rows);
}

// The run stops on the installed wait, right behind the instruction.
TEST(CFuncUI, PauseStopsTheRun) {
  // The pause pops 250 and the run stops before push_int(1), so the stack is empty and the timer
  // stays installed.
  Rig r;
  MesAssembler a;
  a.push_int(250).syscall(kUi, 0).push_int(1).op(OpKind::Ret);
  r.start(a);
  ASSERT_EQ(r.run_error(), "");
  EXPECT_EQ(r.vm.state.wait_state, timer(250));
  EXPECT_TRUE(r.stack().empty());
}

}  // namespace
}  // namespace quorel::testing
