/*
 * Checks the execution family, category 0x1F. It mixes click waits, title-menu hooks, window and
 * text-layer setup, thumbnails, character portraits and 3D-map commands, with a host fallback for
 * everything else. Most tests build SyscallRow tables. A row's follow assembler appends the
 * bytecode after the SYSCALL, because several sub-commands look ahead at that code to decide
 * whether to push a result or which menu id to offer. Rig-based tests run assembled scripts end to
 * end. Unhandled sub-commands are expected both as a CallExecSyscall to the host and as a count
 * keyed by category and sub-command.
 */
#include <gtest/gtest.h>

#include "vm/families.h"
#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using K = OpKind;
using fixtures::CallBumpTitleCounter;
using fixtures::CallCaptureScreen;
using fixtures::CallExecSyscall;
using fixtures::CallMap3dPosition;
using fixtures::CallSpriteVisible;
using fixtures::CallTitleMenu;
using fixtures::CallWriteSaveFile;

// Category 31 of the execution family; counted() keys expected unhandled counts by it.
constexpr std::int32_t kExec = 0x1F;

// What follows the SYSCALL in the script.
void stores_result(MesAssembler& a) { a.push_int(18).op(K::SetSysvar); }
// A store into sysvar 17 instead of 18 is not taken as storing the result, so nothing is pushed
// for it.
void stores_elsewhere(MesAssembler& a) { a.push_int(17).op(K::SetSysvar); }
// Stores into sysvar 18, reads it back and compares it with n before a conditional jump. The
// title-menu hooks take n from this compare as the id to offer. The jump target is the next
// instruction, so the script's flow is the same either way.
void stores_and_compares(MesAssembler& a, std::int32_t n) {
  stores_result(a);
  a.push_int(18).op(K::GetSysvar).push_int(n).op(K::Eq).jz("other").label("other");
}

// The fill used by window and text-layer commands: a 4096 by 4096 rectangle at 0,0 on the given
// layer, with the remaining fields 0 and true.
LayerCommand fill(std::int32_t layer) {
  return LayerCommand{LayerCommand::FillRect{0, 0, 4096, 4096, layer, 0, true}};
}
// The host call expected for an unhandled sub-command: its popped arguments top first, with active
// menu group 0 and no choices.
HostCall fallback(std::int32_t sub, std::vector<VmValue> args = {}) {
  return CallExecSyscall{sub, std::move(args), 0, {}};
}
Counts counted(std::int32_t sub) { return {{{kExec, sub}, 1}}; }
// A select wait a host title menu may return: group 0 with choice 1 labelled New game.
WaitState select_wait() { return WaitState{WaitState::WaitSelect{0, {{1, "New game"}}}}; }

// Sub-commands 0 and 1 pop a value if one is there, push 0 and wait for a key. Only 0 also marks
// the text page for clearing.
TEST(CFuncExec, ClickWaits) {
  run_syscall_rows({
      {.name = "0 clears the page, answers 0 and waits",
       .stack = {I(5)},
       .category = kExec,
       .subcmd = 0,
       .stack_after = {I(0)},
       .wait = WaitState{WaitState::WaitKey{}},
       .bytecode = true,
       .check = [](Rig& r) { EXPECT_TRUE(r.vm.state.pending_text_clear); }},
      {.name = "0 on an empty stack",
       .category = kExec,
       .subcmd = 0,
       .stack_after = {I(0)},
       .wait = WaitState{WaitState::WaitKey{}},
       .bytecode = true},
      {.name = "1 keeps the page",
       .stack = {I(9), I(5)},
       .category = kExec,
       .subcmd = 1,
       .stack_after = {I(9), I(0)},
       .wait = WaitState{WaitState::WaitKey{}},
       .bytecode = true,
       .check = [](Rig& r) { EXPECT_FALSE(r.vm.state.pending_text_clear); }},
  });
}

// The 0 pushed by the click wait is still on the stack when the script resumes. A following store
// into sysvar 18 therefore happens only after acknowledge_input and the second run; without the
// store, sysvar 18 keeps the 99 set here.
TEST(CFuncExec, ClickWaitResultIsStoredAfterTheClick) {
  // Runs the same script once with and once without the store into sysvar 18 after the SYSCALL.
  for (const bool stored : {true, false}) {
    SCOPED_TRACE(stored);
    Rig r(kGen23);
    MesAssembler a;
    a.push_int(1).syscall(kExec, 0);
    if (stored) stores_result(a);
    a.op(K::Ret);
    r.start(a);
    // 99 differs from the 0 the store would write, so the check can tell whether the store ran.
    r.vm.state.set_sysvar(18, I(99));
    ASSERT_TRUE(r.run());
    EXPECT_TRUE(r.vm.state.wait_state.is<WaitState::WaitKey>());
    // Releases the key wait so the second run continues past the SYSCALL.
    r.vm.acknowledge_input();
    ASSERT_TRUE(r.run());
    EXPECT_EQ(r.vm.state.get_sysvar(18), stored ? I(0) : I(99));
  }
}

// The result is pushed only when the next instruction stores into sysvar 18. A line mark is
// skipped while looking ahead, but a jump ends the look-ahead, so nothing is pushed. Sub-commands
// 22 and 26 pop their argument when the result is unused. 22 leaves its argument in place when
// stored. When the result of 26 is stored into a global instead, 26 goes to the host
// uncounted-free: it is counted, and its argument stays.
TEST(CFuncExec, ResultIdiomsPushOnlyWhenTheScriptStoresTheResult) {
  // For 26, the stored answer replaces the argument and depends on sysvar 15: an Int 3 gives 10
  // and the text "3" gives 1. For 40, the argument decides. A 0, a text or an empty stack offers
  // the title menu with id 3, while 2 answers 1 without asking the host. When the host answers the
  // menu with a select wait, that wait is set and nothing is pushed.
  run_syscall_rows({
      {.name = "5 stored",
       .category = kExec,
       .subcmd = 5,
       .stack_after = {I(0)},
       .bytecode = true,
       .follow = stores_result},
      {.name = "5 stored elsewhere",
       .category = kExec,
       .subcmd = 5,
       .bytecode = true,
       .follow = stores_elsewhere},
      {.name = "5 nothing follows", .category = kExec, .subcmd = 5, .bytecode = true},
      {.name = "5 a line mark does not hide the store",
       .category = kExec,
       .subcmd = 5,
       .stack_after = {I(0)},
       .bytecode = true,
       .follow = [](MesAssembler& a) { stores_result(a.set_line(12)); }},
      {.name = "5 a jump hides the store",
       .category = kExec,
       .subcmd = 5,
       .bytecode = true,
       .follow = [](MesAssembler& a) { stores_result(a.jmp("x").label("x")); }},
      {.name = "340 stored",
       .category = kExec,
       .subcmd = 340,
       .stack_after = {I(0)},
       .bytecode = true,
       .follow = stores_result},
      {.name = "310 not stored",
       .stack = {I(3)},
       .category = kExec,
       .subcmd = 310,
       .stack_after = {I(3)},
       .bytecode = true},
      {.name = "22 stored pops nothing",
       .stack = {I(7)},
       .category = kExec,
       .subcmd = 22,
       .stack_after = {I(7), I(0)},
       .bytecode = true,
       .follow = stores_result},
      {.name = "22 not stored pops one",
       .stack = {I(7)},
       .category = kExec,
       .subcmd = 22,
       .bytecode = true},
      {.name = "26 stored, sysvar 15 is 3",
       .stack = {I(4)},
       .category = kExec,
       .subcmd = 26,
       .stack_after = {I(10)},
       .bytecode = true,
       .follow = stores_result,
       .setup = [](Rig& r) { r.vm.state.set_sysvar(15, I(3)); }},
      {.name = "26 stored, sysvar 15 is a text 3",
       .stack = {I(4)},
       .category = kExec,
       .subcmd = 26,
       .stack_after = {I(1)},
       .bytecode = true,
       .follow = stores_result,
       .setup = [](Rig& r) { r.vm.state.set_sysvar(15, S("3")); }},
      {.name = "26 consumed otherwise goes to the host",
       .stack = {I(4)},
       .category = kExec,
       .subcmd = 26,
       .calls = {fallback(26)},
       .stack_after = {I(4)},
       .unhandled = counted(26),
       .bytecode = true,
       .follow = [](MesAssembler& a) { a.push_int(3).op(K::SetGlobal); }},
      {.name = "26 unused pops one",
       .stack = {I(4)},
       .category = kExec,
       .subcmd = 26,
       .bytecode = true},
      {.name = "40 stored with 0 offers the title menu",
       .stack = {I(0)},
       .category = kExec,
       .subcmd = 40,
       .calls = {CallTitleMenu{3}},
       .stack_after = {I(3)},
       .bytecode = true,
       .follow = stores_result},
      {.name = "40 stored with a text offers the title menu",
       .stack = {S("x")},
       .category = kExec,
       .subcmd = 40,
       .calls = {CallTitleMenu{3}},
       .wait = select_wait(),
       .bytecode = true,
       .follow = stores_result,
       .setup = [](Rig& r) { r.host.title_answer = select_wait(); }},
      {.name = "40 stored with 2",
       .stack = {I(2)},
       .category = kExec,
       .subcmd = 40,
       .stack_after = {I(1)},
       .bytecode = true,
       .follow = stores_result},
      {.name = "40 not stored",
       .stack = {I(0)},
       .category = kExec,
       .subcmd = 40,
       .stack_after = {I(0)},
       .bytecode = true},
      {.name = "40 stored on an empty stack",
       .category = kExec,
       .subcmd = 40,
       .calls = {CallTitleMenu{3}},
       .stack_after = {I(3)},
       .bytecode = true,
       .follow = stores_result},
  });
}

// Sub-commands 13 and 18 offer the title menu with the id that the following code compares sysvar
// 18 against, and fall back to 1 when a jump comes before the compare. The library script answers
// 18 itself with that id, or with 1 when there is no compare; its name check ignores case but must
// match the whole name. Without a store, 13 in later generations pops eleven values and sends them
// to the host top first.
TEST(CFuncExec, TitleMenuHooks) {
  // 32 pops two values and offers id 1. 100 pops two values; only when the top one is 1 does it
  // bump the title counter and set sysvar 18 to 1. 110, when its result is stored, offers id 1 and
  // pushes it in place of its argument.
  run_syscall_rows({
      {.name = "13 takes the compared id as the new-game choice",
       .stack = {I(1)},
       .category = kExec,
       .subcmd = 13,
       .calls = {CallTitleMenu{7}},
       .wait = select_wait(),
       .bytecode = true,
       .follow = [](MesAssembler& a) { stores_and_compares(a, 7); },
       .setup = [](Rig& r) { r.host.title_answer = select_wait(); }},
      {.name = "13 with a jump before the compare uses 1",
       .stack = {I(1)},
       .category = kExec,
       .subcmd = 13,
       .calls = {CallTitleMenu{1}},
       .stack_after = {I(1)},
       .bytecode = true,
       .follow =
           [](MesAssembler& a) {
             // The jump before the compare hides the id 7, so the row expects the fallback id 1.
             stores_result(a);
             a.jmp("x").label("x").push_int(18).op(K::GetSysvar).push_int(7).op(K::Eq).jz("x");
           }},
      {.name = "13 in later generations without the store goes to the host with 11",
       .stack = {I(12), I(11), I(10), I(9), I(8), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       .category = kExec,
       .subcmd = 13,
       .calls = {fallback(13,
                          {I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8), I(9), I(10), I(11)})},
       .stack_after = {I(12)},
       .unhandled = counted(13),
       .bytecode = true},
      {.name = "18 stored in a game script",
       .stack = {I(0)},
       .category = kExec,
       .subcmd = 18,
       .calls = {CallTitleMenu{4}},
       .stack_after = {I(4)},
       .bytecode = true,
       .follow = [](MesAssembler& a) { stores_and_compares(a, 4); }},
      {.name = "18 in the library script answers directly",
       .stack = {I(0)},
       .category = kExec,
       .subcmd = 18,
       .script_name = "LibLary.LIB",
       .stack_after = {I(4)},
       .bytecode = true,
       .follow = [](MesAssembler& a) { stores_and_compares(a, 4); }},
      {.name = "18 in the library script without a compare answers 1",
       .stack = {I(0)},
       .category = kExec,
       .subcmd = 18,
       .script_name = "liblary.lib",
       .stack_after = {I(1)},
       .bytecode = true},
      {.name = "18 in a longer name is no library",
       .stack = {I(0)},
       .category = kExec,
       .subcmd = 18,
       .script_name = "liblary.lib2",
       .calls = {fallback(18, {I(0)})},
       .unhandled = counted(18),
       .bytecode = true},
      {.name = "32 pops two and offers 1",
       .stack = {I(8), I(7), I(6)},
       .category = kExec,
       .subcmd = 32,
       .calls = {CallTitleMenu{1}},
       .stack_after = {I(8), I(1)},
       .bytecode = true},
      {.name = "100 with 1 counts a title start",
       .stack = {I(5), I(1)},
       .category = kExec,
       .subcmd = 100,
       .calls = {CallBumpTitleCounter{}},
       .bytecode = true,
       .check = [](Rig& r) { EXPECT_EQ(r.vm.state.get_sysvar(18), I(1)); }},
      {.name = "100 with 2 only pops",
       .stack = {I(5), I(2)},
       .category = kExec,
       .subcmd = 100,
       .bytecode = true,
       .check = [](Rig& r) { EXPECT_EQ(r.vm.state.get_sysvar(18), I(0)); }},
      {.name = "100 on an empty stack", .category = kExec, .subcmd = 100, .bytecode = true},
      {.name = "110 stored offers the title menu",
       .stack = {I(4)},
       .category = kExec,
       .subcmd = 110,
       .calls = {CallTitleMenu{1}},
       .stack_after = {I(1)},
       .bytecode = true,
       .follow = stores_result},
  });
}

// Sub-command 12 sets up the message window from sysvars 42 to 49. Under gen1, mode 0 always
// rewrites the box to defaults that follow a small screen. Under gen23, mode 0 keeps the box 40,
// 300, 600 but replaces one whose right edge equals its left with the same defaults.
TEST(CFuncExec, WindowSetup) {
  // Returns a check that compares sysvars first, first + 1, and onward against the expected Ints,
  // naming the index on a mismatch.
  const auto box = [](std::vector<std::int32_t> expected, std::int32_t first = 42) {
    return [expected, first](Rig& r) {
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.vm.state.get_sysvar(first + static_cast<std::int32_t>(i)), I(expected[i]))
            << "sysvar " << first + static_cast<std::int32_t>(i);
      }
    };
  };
  // Seeds the left, top and right sysvars and marks the page for clearing, so checks can see
  // whether a mode rewrote the box or dropped the flag.
  const auto set_box = [](std::int32_t left, std::int32_t top, std::int32_t right) {
    return [=](Rig& r) {
      r.vm.state.set_sysvar(42, I(left));
      r.vm.state.set_sysvar(43, I(top));
      r.vm.state.set_sysvar(44, I(right));
      r.vm.state.pending_text_clear = true;
    };
  };
  // At the gen1 800x600 size, 42 to 45 become 26, 510, 730 and 600, and left and top are copied
  // into 46 and 47. A 160-wide screen moves 44 to 126; a height under 90 sets 43 to 0 and 45 to
  // the height. Modes 0 and 2 fill the layer held in sysvar 49. Mode 1 shows sprite 1, mode 2
  // hides the sprite of the layer in sysvar 49, and mode 7 touches nothing.
  run_syscall_rows({
      {.name = "gen1 mode 0 at 800x600",
       .profile = kGen1,
       .stack = {I(0)},
       .category = kExec,
       .subcmd = 12,
       .calls = {fill(1)},
       .bytecode = true,
       .setup = set_box(5, 6, 700),
       .check =
           [&](Rig& r) {
             // The seeded 5, 6, 700 box is overwritten, sysvar 49 reads 1 and the clear flag is
             // dropped.
             box({26, 510, 730, 600, 26, 510})(r);
             EXPECT_EQ(r.vm.state.get_sysvar(49), I(1));
             EXPECT_FALSE(r.vm.state.pending_text_clear);
           }},
      {.name = "a screen 160 wide",
       .profile = kGen1,
       .category = kExec,
       .subcmd = 12,
       .calls = {fill(1)},
       .bytecode = true,
       .setup = [](Rig& r) { r.vm.state.screen_width = 160; },
       .check = box({26, 510, 126, 600})},
      {.name = "no screen size",
       .profile = kGen1,
       .category = kExec,
       .subcmd = 12,
       .calls = {fill(3)},
       .bytecode = true,
       .setup =
           [](Rig& r) {
             // A zero screen size still yields the 730 and 600 defaults, writes 0 into sysvar 48,
             // and fills the layer 3 set in sysvar 49.
             r.vm.state.screen_width = 0;
             r.vm.state.screen_height = 0;
             r.vm.state.set_sysvar(49, I(3));
           },
       .check = box({26, 510, 730, 600, 26, 510, 0, 3})},
      {.name = "a screen under 90 high",
       .profile = kGen1,
       .category = kExec,
       .subcmd = 12,
       .calls = {fill(1)},
       .bytecode = true,
       .setup = [](Rig& r) { r.vm.state.screen_height = 60; },
       .check = box({26, 0, 730, 60})},
      {.name = "gen23 mode 0 keeps a valid box",
       .stack = {I(0)},
       .category = kExec,
       .subcmd = 12,
       .calls = {fill(1)},
       .bytecode = true,
       .setup = set_box(40, 300, 600),
       .check = box({40, 300, 600, 0, 40, 300})},
      {.name = "gen23 mode 0 replaces an empty box",
       .stack = {I(0)},
       .category = kExec,
       .subcmd = 12,
       .calls = {fill(1)},
       .bytecode = true,
       .setup = set_box(40, 300, 40),
       .check = box({26, 510, 730, 600, 26, 510})},
      {.name = "mode 1 shows the window",
       .stack = {I(1)},
       .category = kExec,
       .subcmd = 12,
       .calls = {CallSpriteVisible{1, true}},
       .bytecode = true,
       .setup = set_box(40, 300, 600),
       .check = box({40, 300, 600})},
      {.name = "mode 1 with an empty box writes the default",
       .stack = {I(1)},
       .category = kExec,
       .subcmd = 12,
       .calls = {CallSpriteVisible{1, true}},
       .bytecode = true,
       .setup = set_box(0, 0, 0),
       .check = box({26, 510, 730, 600, 26, 510})},
      {.name = "mode 2 hides the window",
       .stack = {I(2)},
       .category = kExec,
       .subcmd = 12,
       .calls = {fill(4), CallSpriteVisible{4, false}},
       .bytecode = true,
       .setup =
           [&](Rig& r) {
             // Layer 4 in sysvar 49 is both the layer filled and the sprite hidden.
             set_box(40, 300, 600)(r);
             r.vm.state.set_sysvar(49, I(4));
           },
       .check =
           [&](Rig& r) {
             // Mode 2 leaves a valid box, writes 0 into 45, copies left and top into 46 and 47,
             // and drops the clear flag.
             box({40, 300, 600, 0, 40, 300})(r);
             EXPECT_FALSE(r.vm.state.pending_text_clear);
           }},
      {.name = "mode 7 does nothing",
       .stack = {I(7)},
       .category = kExec,
       .subcmd = 12,
       .bytecode = true,
       .setup = set_box(40, 300, 600),
       .check = box({40, 300, 600, 0})},
  });
}

// Under the review profile, mode 0 fills the layer from sysvar 53 and copies left and top from 46
// and 47 into 50 and 51. Each index is four above its counterpart in the other profiles. The
// direct call passes category 29 rather than kExec and still gets this handling.
TEST(CFuncExec, WindowSetupUnderTheReviewProfileMovesItsOwnSysvars) {
  Rig r(kReview);
  r.vm.state.set_sysvar(46, I(10));
  r.vm.state.set_sysvar(47, I(20));
  r.vm.state.set_sysvar(48, I(300));
  r.vm.state.set_sysvar(53, I(5));
  r.vm.push_int(0);
  ASSERT_TRUE(cfunc_exec(r.vm, SyscallCall{29, 12, 0}, r.host));
  EXPECT_EQ(r.vm.state.get_sysvar(50), I(10));
  EXPECT_EQ(r.vm.state.get_sysvar(51), I(20));
  EXPECT_EQ(r.host.calls, (std::vector<HostCall>{fill(5)}));
}

// Under gen1, sub-command 10 pops a mode. 0 or a text fills a layer, and 0 takes it from sysvar 49
// and drops the clear flag. 3 pops three more values, 5 one more and 2 none. An empty stack, and
// every later generation, goes to the host. Sub-command 25 clears bit 0x8000 of sysvar 50, so
// 0x18057 becomes 0x10057; a text becomes 0, and a short sysvar vector is grown.
TEST(CFuncExec, TextLayerClearAndModeBit) {
  run_syscall_rows({
      {.name = "10 with 0 clears the text layer",
       .profile = kGen1,
       .stack = {I(0)},
       .category = kExec,
       .subcmd = 10,
       .calls = {fill(6)},
       .bytecode = true,
       .setup =
           [](Rig& r) {
             r.vm.state.set_sysvar(49, I(6));
             r.vm.state.pending_text_clear = true;
           },
       .check = [](Rig& r) { EXPECT_FALSE(r.vm.state.pending_text_clear); }},
      {.name = "10 with a text and layer 1",
       .profile = kGen1,
       .stack = {S("w")},
       .category = kExec,
       .subcmd = 10,
       .calls = {fill(1)},
       .bytecode = true},
      {.name = "10 with 3 pops three more",
       .profile = kGen1,
       .stack = {I(9), I(1), I(2), I(3), I(3)},
       .category = kExec,
       .subcmd = 10,
       .stack_after = {I(9)},
       .bytecode = true},
      {.name = "10 with 5 pops one more",
       .profile = kGen1,
       .stack = {I(9), I(1), I(5)},
       .category = kExec,
       .subcmd = 10,
       .stack_after = {I(9)},
       .bytecode = true},
      {.name = "10 with 2 only pops it",
       .profile = kGen1,
       .stack = {I(9), I(2)},
       .category = kExec,
       .subcmd = 10,
       .stack_after = {I(9)},
       .bytecode = true},
      {.name = "10 on an empty stack goes to the host",
       .profile = kGen1,
       .category = kExec,
       .subcmd = 10,
       .calls = {fallback(10)},
       .unhandled = counted(10),
       .bytecode = true},
      {.name = "10 in later generations goes to the host",
       .stack = {I(0)},
       .category = kExec,
       .subcmd = 10,
       .calls = {fallback(10)},
       .stack_after = {I(0)},
       .unhandled = counted(10),
       .bytecode = true},
      {.name = "25 clears the skip-stop bit",
       .category = kExec,
       .subcmd = 25,
       .bytecode = true,
       .setup = [](Rig& r) { r.vm.state.set_sysvar(50, I(0x18057)); },
       .check = [](Rig& r) { EXPECT_EQ(r.vm.state.get_sysvar(50), I(0x10057)); }},
      {.name = "25 turns a text into 0",
       .category = kExec,
       .subcmd = 25,
       .bytecode = true,
       .setup = [](Rig& r) { r.vm.state.set_sysvar(50, S("x")); },
       .check = [](Rig& r) { EXPECT_EQ(r.vm.state.get_sysvar(50), I(0)); }},
      {.name = "25 grows the sysvars",
       .category = kExec,
       .subcmd = 25,
       .bytecode = true,
       .setup = [](Rig& r) { r.vm.state.sysvars.resize(10); },
       .check =
           [](Rig& r) {
             // Index 50 must exist afterwards, so the vector grows to exactly 51 entries and the
             // new one reads 0.
             ASSERT_EQ(r.vm.state.sysvars.size(), 51u);
             EXPECT_EQ(r.vm.state.sysvars[50], I(0));
           }},
  });
}

// Sub-command 1009 pops width, height and slot, with width on top. It asks the host for a capture
// of that size and saves it as thm followed by the slot padded to three digits. 1234 keeps all
// four digits and a negative slot becomes 0. Nothing is written when the host has no picture or
// when the 160x120 picture comes back for a 161-wide request. A text width and a negative height
// both become 0. The underflow label's 0x3F1 is 1009.
TEST(CFuncExec, Thumbnail) {
  // 76800 = 160 × 120 × 4, the size that the 160x120 rows accept.
  const Bytes picture(76800, 0x5A);
  const auto screen = [picture](Rig& r) { r.host.screen = picture; };
  run_syscall_rows({
      {.name = "160x120 into slot 7",
       .stack = {I(7), I(120), I(160)},
       .category = kExec,
       .subcmd = 1009,
       .calls = {CallCaptureScreen{160, 120}, CallWriteSaveFile{"thm007", picture}},
       .bytecode = true,
       .setup = screen,
       .check = [](Rig& r) { EXPECT_EQ(r.host.save_files.at("thm007").size(), 76800u); }},
      {.name = "a negative slot is 0",
       .stack = {I(-4), I(120), I(160)},
       .category = kExec,
       .subcmd = 1009,
       .calls = {CallCaptureScreen{160, 120}, CallWriteSaveFile{"thm000", picture}},
       .bytecode = true,
       .setup = screen},
      {.name = "a long slot is not cut",
       .stack = {I(1234), I(120), I(160)},
       .category = kExec,
       .subcmd = 1009,
       .calls = {CallCaptureScreen{160, 120}, CallWriteSaveFile{"thm1234", picture}},
       .bytecode = true,
       .setup = screen},
      {.name = "no picture writes nothing",
       .stack = {I(1), I(120), I(3000)},
       .category = kExec,
       .subcmd = 1009,
       .calls = {CallCaptureScreen{3000, 120}},
       .bytecode = true},
      {.name = "a picture of the wrong size writes nothing",
       .stack = {I(1), I(120), I(161)},
       .category = kExec,
       .subcmd = 1009,
       .calls = {CallCaptureScreen{161, 120}},
       .bytecode = true,
       .setup = screen},
      {.name = "a text width and a negative height are 0",
       .stack = {I(1), I(-5), S("160")},
       .category = kExec,
       .subcmd = 1009,
       .calls = {CallCaptureScreen{0, 0}},
       .bytecode = true},
      {.name = "w missing",
       .category = kExec,
       .subcmd = 1009,
       .underflow = "CFuncExec(0x3F1).w",
       .bytecode = true},
      {.name = "h missing",
       .stack = {I(160)},
       .category = kExec,
       .subcmd = 1009,
       .underflow = "CFuncExec(0x3F1).h",
       .bytecode = true},
      {.name = "slot missing",
       .stack = {I(120), I(160)},
       .category = kExec,
       .subcmd = 1009,
       .underflow = "CFuncExec(0x3F1).slot",
       .bytecode = true},
  });
}

// Gen1 sub-command 13 pops a mode for the character portrait. 0 or a text prepares it, and 1 to 4
// show, hide, fade in and fade out. 5 to 8 pop further arguments named in their underflow labels,
// and 9 or an empty stack does nothing. 17 and 20 hide the portrait and then fade. 17 uses 16 when
// the stack is empty, and a text speed gives 1, the same as Int 1. Later generations send 17 to
// the host and leave its argument.
TEST(CFuncExec, CharPortrait) {
  using P = PortraitCommand;
  // Mode 5 pops two texts and then two numbers, first popped first: {3, 2, "an.rmt", "ax", 5}
  // gives Sub5{"ax", "an.rmt", 2, 3}.
  run_syscall_rows({
      {.name = "a text prepares",
       .profile = kGen1,
       .stack = {S("a")},
       .category = kExec,
       .subcmd = 13,
       .calls = {P{P::Prepare{}}},
       .bytecode = true},
      {.name = "0",
       .profile = kGen1,
       .stack = {I(0)},
       .category = kExec,
       .subcmd = 13,
       .calls = {P{P::Prepare{}}},
       .bytecode = true},
      {.name = "1",
       .profile = kGen1,
       .stack = {I(1)},
       .category = kExec,
       .subcmd = 13,
       .calls = {P{P::ShowNow{}}},
       .bytecode = true},
      {.name = "2",
       .profile = kGen1,
       .stack = {I(2)},
       .category = kExec,
       .subcmd = 13,
       .calls = {P{P::HideNow{}}},
       .bytecode = true},
      {.name = "3",
       .profile = kGen1,
       .stack = {I(3)},
       .category = kExec,
       .subcmd = 13,
       .calls = {P{P::FadeIn{}}},
       .bytecode = true},
      {.name = "4",
       .profile = kGen1,
       .stack = {I(4)},
       .category = kExec,
       .subcmd = 13,
       .calls = {P{P::FadeOut{}}},
       .bytecode = true},
      {.name = "5",
       .profile = kGen1,
       .stack = {I(3), I(2), S("an.rmt"), S("ax"), I(5)},
       .category = kExec,
       .subcmd = 13,
       .calls = {P{P::Sub5{"ax", "an.rmt", 2, 3}}},
       .bytecode = true},
      {.name = "6",
       .profile = kGen1,
       .stack = {I(3), I(2), I(6)},
       .category = kExec,
       .subcmd = 13,
       .calls = {P{P::Sub6{2, 3}}},
       .bytecode = true},
      {.name = "7",
       .profile = kGen1,
       .stack = {I(3), I(2), I(7)},
       .category = kExec,
       .subcmd = 13,
       .calls = {P{P::Sub7{2, 3}}},
       .bytecode = true},
      {.name = "8",
       .profile = kGen1,
       .stack = {S("face.rmt"), I(8)},
       .category = kExec,
       .subcmd = 13,
       .calls = {P{P::Load{"face.rmt"}}},
       .bytecode = true},
      {.name = "9 does nothing",
       .profile = kGen1,
       .stack = {I(9)},
       .category = kExec,
       .subcmd = 13,
       .bytecode = true},
      {.name = "empty stack", .profile = kGen1, .category = kExec, .subcmd = 13, .bytecode = true},
      {.name = "5 underflow",
       .profile = kGen1,
       .stack = {I(2), S("an"), S("ax"), I(5)},
       .category = kExec,
       .subcmd = 13,
       .underflow = "CharPortrait(5).expr_idx",
       .bytecode = true},
      {.name = "6 underflow",
       .profile = kGen1,
       .stack = {I(6)},
       .category = kExec,
       .subcmd = 13,
       .underflow = "CharPortrait(6).param",
       .bytecode = true},
      {.name = "7 underflow",
       .profile = kGen1,
       .stack = {I(1), I(7)},
       .category = kExec,
       .subcmd = 13,
       .underflow = "CharPortrait(7).expr_idx",
       .bytecode = true},
      {.name = "8 underflow",
       .profile = kGen1,
       .stack = {I(8)},
       .category = kExec,
       .subcmd = 13,
       .underflow = "CharPortrait(8).filename",
       .bytecode = true},
      {.name = "17 hides with the default speed",
       .profile = kGen1,
       .category = kExec,
       .subcmd = 17,
       .calls = {P{P::HideNow{}}, TransitionCommand{TransitionCommand::Fade{16}}},
       .bytecode = true},
      {.name = "20 hides with the given speed",
       .profile = kGen1,
       .stack = {I(40)},
       .category = kExec,
       .subcmd = 20,
       .calls = {P{P::HideNow{}}, TransitionCommand{TransitionCommand::Fade{40}}},
       .bytecode = true},
      {.name = "17 with a speed under 2",
       .profile = kGen1,
       .stack = {I(1)},
       .category = kExec,
       .subcmd = 17,
       .calls = {P{P::HideNow{}}, TransitionCommand{TransitionCommand::Fade{1}}},
       .bytecode = true},
      {.name = "17 with a text speed",
       .profile = kGen1,
       .stack = {S("9")},
       .category = kExec,
       .subcmd = 17,
       .calls = {P{P::HideNow{}}, TransitionCommand{TransitionCommand::Fade{1}}},
       .bytecode = true},
      {.name = "17 in later generations",
       .stack = {I(4)},
       .category = kExec,
       .subcmd = 17,
       .calls = {fallback(17)},
       .stack_after = {I(4)},
       .unhandled = counted(17),
       .bytecode = true},
  });
}

// Gen1 sub-command 15 pops a map mode and sends a Map3dCommand. Many modes then ask the host for
// the position, and a position that comes back writes its x and y into sysvars 23 and 24. Mode 1
// pushes the host's answer, or waits in Wait3DMap when there is none. Mode 12 pushes the answer or
// 0, and mode 13 the answer or -1. In mode 11, a 0 opens the cell and a 1 closes it.
TEST(CFuncExec, Map3dCommands) {
  using M = Map3dCommand;
  // x 4 and y 5 are the values the placed check reads back from sysvars 23 and 24.
  const Map3dPosition pos{4, 5, 2, 0, 0};
  // Returns a setup that gives the host this position and the answer its map commands report;
  // nullopt leaves them unanswered.
  const auto at = [pos](std::optional<std::int32_t> answer) {
    return [pos, answer](Rig& r) {
      r.host.position = pos;
      r.host.map3d_answer = answer;
    };
  };
  const auto placed = [](Rig& r) {
    EXPECT_EQ(r.vm.state.get_sysvar(23), I(4));
    EXPECT_EQ(r.vm.state.get_sysvar(24), I(5));
  };
  // Clear asks for no position, so sysvar 23 stays 0.
  const auto not_placed = [](Rig& r) { EXPECT_EQ(r.vm.state.get_sysvar(23), I(0)); };
  const CallMap3dPosition ask;
  // Values are popped from the end: {3, 2, 1, 3} is mode 3 on top, then x 1, y 2 and dir 3, giving
  // SetPosition{1, 2, 3}.
  std::vector<SyscallRow> rows = {
      {.name = "0 loads",
       .profile = kGen1,
       .stack = {S("map.dat"), I(0)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::Load{"map.dat"}}, ask},
       .bytecode = true,
       .setup = at(7),
       .check = placed},
      {.name = "a text loads too",
       .profile = kGen1,
       .stack = {S("map.dat"), S("x")},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::Load{"map.dat"}}, ask},
       .bytecode = true},
      {.name = "1 shows and answers",
       .profile = kGen1,
       .stack = {I(1)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::Show{}}, ask},
       .stack_after = {I(7)},
       .bytecode = true,
       .setup = at(7),
       .check = placed},
      {.name = "1 without an answer waits",
       .profile = kGen1,
       .stack = {I(1)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::Show{}}, ask},
       .wait = WaitState{WaitState::Wait3DMap{}},
       .bytecode = true,
       .setup = at(std::nullopt)},
      {.name = "2 clears",
       .profile = kGen1,
       .stack = {I(2)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::Clear{}}},
       .bytecode = true,
       .setup = at(7),
       .check = not_placed},
      {.name = "3 places",
       .profile = kGen1,
       .stack = {I(3), I(2), I(1), I(3)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::SetPosition{1, 2, 3}}, ask},
       .bytecode = true},
      {.name = "4",
       .profile = kGen1,
       .stack = {I(4)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::StepForward{}}, ask},
       .bytecode = true},
      {.name = "5",
       .profile = kGen1,
       .stack = {I(5)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::StepBack{}}, ask},
       .bytecode = true},
      {.name = "6",
       .profile = kGen1,
       .stack = {I(6)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::TurnLeft{}}, ask},
       .bytecode = true},
      {.name = "7",
       .profile = kGen1,
       .stack = {I(7)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::TurnRight{}}, ask},
       .bytecode = true},
      {.name = "8",
       .profile = kGen1,
       .stack = {I(2), I(8)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::SetMoveMode{2}}},
       .bytecode = true},
      {.name = "9",
       .profile = kGen1,
       .stack = {I(15), I(9)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::SetCamera{15}}, ask},
       .bytecode = true},
      {.name = "10",
       .profile = kGen1,
       .stack = {I(3), I(2), I(1), I(10)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::MoveTo{1, 2, 3}}, ask},
       .bytecode = true},
      {.name = "11 with 0 opens the cell",
       .profile = kGen1,
       .stack = {I(0), I(2), I(1), I(11)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::SetCellWalkable{1, 2, true}}},
       .bytecode = true},
      {.name = "11 with 1 closes it",
       .profile = kGen1,
       .stack = {I(1), I(2), I(1), I(11)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::SetCellWalkable{1, 2, false}}},
       .bytecode = true},
      {.name = "12 answers",
       .profile = kGen1,
       .stack = {I(2), I(1), I(12)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::TestCell{1, 2}}},
       .stack_after = {I(7)},
       .bytecode = true,
       .setup = at(7)},
      {.name = "12 without an answer",
       .profile = kGen1,
       .stack = {I(2), I(1), I(12)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::TestCell{1, 2}}},
       .stack_after = {I(0)},
       .bytecode = true},
      {.name = "13 answers",
       .profile = kGen1,
       .stack = {I(13)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::CheckRegion{}}},
       .stack_after = {I(7)},
       .bytecode = true,
       .setup = at(7)},
      {.name = "13 without an answer",
       .profile = kGen1,
       .stack = {I(13)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::CheckRegion{}}},
       .stack_after = {I(-1)},
       .bytecode = true},
      {.name = "14",
       .profile = kGen1,
       .stack = {I(30), I(14)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::SetPitch{30}}, ask},
       .bytecode = true},
      {.name = "15",
       .profile = kGen1,
       .stack = {I(15)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::ResetPitch{}}, ask},
       .bytecode = true},
      {.name = "16",
       .profile = kGen1,
       .stack = {I(2), I(16)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::SetTimeOfDay{2}}},
       .bytecode = true},
      {.name = "17",
       .profile = kGen1,
       .stack = {I(17)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::EnableView{}}},
       .bytecode = true},
      {.name = "18",
       .profile = kGen1,
       .stack = {I(18)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::DisableView{}}},
       .bytecode = true},
      {.name = "19",
       .profile = kGen1,
       .stack = {I(5), I(19)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::Nop{5}}},
       .bytecode = true},
      {.name = "20",
       .profile = kGen1,
       .stack = {I(5), I(20)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::SetSpeed{5}}},
       .bytecode = true},
      {.name = "21",
       .profile = kGen1,
       .stack = {I(50), I(21)},
       .category = kExec,
       .subcmd = 15,
       .calls = {M{M::SetPitchPercent{50}}, ask},
       .bytecode = true},
      {.name = "23 does nothing",
       .profile = kGen1,
       .stack = {I(23)},
       .category = kExec,
       .subcmd = 15,
       .bytecode = true},
      {.name = "-1 does nothing",
       .profile = kGen1,
       .stack = {I(-1)},
       .category = kExec,
       .subcmd = 15,
       .bytecode = true},
      {.name = "empty stack", .profile = kGen1, .category = kExec, .subcmd = 15, .bytecode = true},
      {.name = "later generations go to the host with one value",
       .stack = {I(9), I(4)},
       .category = kExec,
       .subcmd = 15,
       .calls = {fallback(15, {I(4)})},
       .stack_after = {I(9)},
       .unhandled = counted(15),
       .bytecode = true},
  };
  // Every labelled pop fails on an empty stack with its own label.
  const std::pair<std::int32_t, const char*> labels[] = {
      {0, "C3DMap(0).filename"}, {3, "C3DMap(3).x"},           {8, "C3DMap(8).mode"},
      {9, "C3DMap(9).height"},   {10, "C3DMap(10).x"},         {11, "C3DMap(11).x"},
      {12, "C3DMap(12).x"},      {14, "C3DMap(14).pitch_deg"}, {16, "C3DMap(16).tod"},
      {19, "C3DMap(19).arg"},    {20, "C3DMap(20).speed"},     {21, "C3DMap(21).pitch"},
  };
  // Each row holds only the mode, so the first argument pop fails and must carry the mode's own
  // label.
  for (const auto& [sub, label] : labels) {
    rows.push_back({.name = label,
                    .profile = kGen1,
                    .stack = {I(sub)},
                    .category = kExec,
                    .subcmd = 15,
                    .underflow = label,
                    .bytecode = true});
  }
  // With x and y present, mode 3's failure moves to its third argument, dir.
  rows.push_back({.name = "3 underflow on dir",
                  .profile = kGen1,
                  .stack = {I(2), I(1), I(3)},
                  .category = kExec,
                  .subcmd = 15,
                  .underflow = "C3DMap(3).dir",
                  .bytecode = true});
  // In the same way, mode 11 gets both coordinates and then fails on val.
  rows.push_back({.name = "11 underflow on val",
                  .profile = kGen1,
                  .stack = {I(2), I(1), I(11)},
                  .category = kExec,
                  .subcmd = 15,
                  .underflow = "C3DMap(11).val",
                  .bytecode = true});
  run_syscall_rows(rows);
}

// Mode 22 opens one door cell for each of flag8 800, 801 and 802 that is set, in that order. Flags
// past the end of flag8 count as unset instead of failing.
TEST(CFuncExec, DoorCellsFollowTheStoryFlags) {
  using M = Map3dCommand;
  // Resizes flag8 to size, all zero, and sets the listed indexes to 1.
  const auto flags = [](std::size_t size, std::vector<std::size_t> set) {
    return [size, set](Rig& r) {
      r.vm.state.flag8.assign(size, 0);
      for (std::size_t i : set) r.vm.state.flag8[i] = 1;
    };
  };
  // Flag 800 opens cell 12,25, 801 opens 2,19 and 802 opens 1,17.
  const HostCall d1 = M{M::SetCellWalkable{12, 25, true}};
  const HostCall d2 = M{M::SetCellWalkable{2, 19, true}};
  const HostCall d3 = M{M::SetCellWalkable{1, 17, true}};
  run_syscall_rows({
      {.name = "all three",
       .profile = kGen1,
       .stack = {I(22)},
       .category = kExec,
       .subcmd = 15,
       .calls = {d1, d2, d3},
       .bytecode = true,
       .setup = flags(803, {800, 801, 802})},
      {.name = "the first and third",
       .profile = kGen1,
       .stack = {I(22)},
       .category = kExec,
       .subcmd = 15,
       .calls = {d1, d3},
       .bytecode = true,
       .setup = flags(900, {800, 802})},
      {.name = "flags end after 801",
       .profile = kGen1,
       .stack = {I(22)},
       .category = kExec,
       .subcmd = 15,
       .calls = {d1, d2},
       .bytecode = true,
       .setup = flags(802, {800, 801})},
      {.name = "flags end at 800",
       .profile = kGen1,
       .stack = {I(22)},
       .category = kExec,
       .subcmd = 15,
       .bytecode = true,
       .setup = flags(800, {})},
  });
}

// Unhandled sub-commands go to the host with the arguments they are known to take, popped top
// first, and are counted only when the host leaves them unanswered. A Handled answer pushes its
// value if it has one, and a Wait answer becomes the VM's wait state. Sub-command 11 also passes
// the active menu group and its entries as id and text pairs.
TEST(CFuncExec, HostFallback) {
  // Makes group 3 active with two entries, so the host call for 11 carries group 3 and both
  // choices.
  const auto group = [](Rig& r) {
    r.vm.state.active_menu_group = 3;
    r.vm.state.menu_groups[3] = {MenuEntry{5, "main.mes", 0, 0, "Go left"},
                                 MenuEntry{6, "main.mes", 0, 0, "Go right"}};
  };
  const std::vector<MenuChoiceInfo> choices = {{5, "Go left"}, {6, "Go right"}};
  // The wait the host returns; the VM is expected to adopt it unchanged.
  WaitState select{WaitState::WaitSelect{3, choices}};
  run_syscall_rows({
      {.name = "341 unanswered is counted",
       .stack = {I(1)},
       .category = kExec,
       .subcmd = 341,
       .calls = {fallback(341)},
       .stack_after = {I(1)},
       .unhandled = counted(341),
       .bytecode = true},
      {.name = "a negative sub-command",
       .category = kExec,
       .subcmd = -2,
       .calls = {fallback(-2)},
       .unhandled = counted(-2),
       .bytecode = true},
      {.name = "a handled value is pushed",
       .category = kExec,
       .subcmd = 2,
       .calls = {fallback(2)},
       .stack_after = {S("ok")},
       .bytecode = true,
       .setup =
           [](Rig& r) { r.host.exec_answers.push_back({HostSyscallResult::Handled{S("ok")}}); }},
      {.name = "handled without a value",
       .category = kExec,
       .subcmd = 2,
       .calls = {fallback(2)},
       .bytecode = true,
       .setup = [](Rig& r) { r.host.exec_answers.push_back({HostSyscallResult::Handled{}}); }},
      {.name = "a choice menu waits with the active group's choices",
       .category = kExec,
       .subcmd = 11,
       .calls = {CallExecSyscall{11, {}, 3, choices}},
       .wait = select,
       .bytecode = true,
       .setup =
           [group, select](Rig& r) {
             group(r);
             r.host.exec_answers.push_back({HostSyscallResult::Wait{select}});
           }},
      {.name = "23 takes three values top first",
       .stack = {I(4), I(3), I(2), I(1)},
       .category = kExec,
       .subcmd = 23,
       .calls = {fallback(23, {I(1), I(2), I(3)})},
       .stack_after = {I(4)},
       .unhandled = counted(23),
       .bytecode = true},
      {.name = "27 takes one",
       .stack = {I(4), I(3)},
       .category = kExec,
       .subcmd = 27,
       .calls = {fallback(27, {I(3)})},
       .stack_after = {I(4)},
       .unhandled = counted(27),
       .bytecode = true},
      {.name = "214 on an empty stack takes none",
       .category = kExec,
       .subcmd = 214,
       .calls = {fallback(214)},
       .unhandled = counted(214),
       .bytecode = true},
  });
}

// Sub-commands that the family consumes without any host call, popping a fixed or mode-driven
// number of values. Counts include the mode. 528 with 0 or 9 pops five and with 7 pops only the
// mode. 612 with a text pops six. 511, 525 and 612 with 1 push 0 after popping. An empty stack is
// left alone.
TEST(CFuncExec, ArgumentConsumers) {
  struct Case {
    std::int32_t sub;
    std::vector<VmValue> stack;  // bottom first
    std::vector<VmValue> after;
  };
  // For 110, modes 0 and 13 pop three values, 10 pops four, 26 two and 11 only the mode. 1011 with
  // 10 pops two and with 11 one.
  const Case cases[] = {
      {6, {I(1)}, {I(1)}},
      {500, {I(1)}, {I(1)}},
      {37, {I(1), I(2)}, {I(1)}},
      {1010, {I(1), I(2)}, {I(1)}},
      {511, {I(1), I(2)}, {I(1), I(0)}},
      {524, {I(1), I(2), I(3), I(4)}, {I(1)}},
      {525, {I(1), I(2), I(3)}, {I(1), I(0)}},
      {528, {I(1), I(2), I(3), I(4), I(5), I(0)}, {I(1)}},
      {528, {I(1), I(2), I(3), I(4), I(5), I(9)}, {I(1)}},
      {528, {I(1), I(2), I(3), I(4), I(5), I(7)}, {I(1), I(2), I(3), I(4), I(5)}},
      {528, {}, {}},
      {612, {I(1), I(2), I(3), I(4), I(5), I(6), S("a")}, {I(1)}},
      {612, {I(7), I(1)}, {I(7), I(0)}},
      {612, {I(7), I(2)}, {I(7)}},
      {1011, {I(1), I(2), I(10)}, {I(1)}},
      {1011, {I(1), I(2), I(11)}, {I(1), I(2)}},
      {110, {I(1), I(2), I(3), I(0)}, {I(1)}},
      {110, {I(1), I(2), I(3), I(13)}, {I(1)}},
      {110, {I(1), I(2), I(3), I(4), I(10)}, {I(1)}},
      {110, {I(1), I(2), I(26)}, {I(1)}},
      {110, {I(1), I(2), I(11)}, {I(1), I(2)}},
      {110, {}, {}},
  };
  for (const Case& c : cases) {
    // The trace names the sub-command and stack size, since several cases share a sub-command.
    SCOPED_TRACE(::testing::Message() << "sub " << c.sub << " with " << c.stack.size());
    run_syscall_row({.name = "consumer",
                     .stack = c.stack,
                     .category = kExec,
                     .subcmd = c.sub,
                     .stack_after = c.after,
                     .bytecode = true});
  }
}

// Sub-command 510 pops mode, start, end and value, with the mode on top. It fills from start up to
// but not including end. Mode 0 writes the low byte into flag8, 1 the low 16 bits into flag16 and
// 2 the whole value into globals, while 3 writes nothing. End is cut to the array's size without
// growing it, a negative start becomes 0, a missing value fills 0, and end before start changes
// nothing.
TEST(CFuncExec, FlagRangeFill) {
  // Every array starts as 15 entries of 1, so untouched indexes still read 1 and any growth would
  // show in the size.
  const auto sized = [](Rig& r) {
    r.vm.state.flag8.assign(15, 1);
    r.vm.state.flag16.assign(15, 1);
    r.vm.state.globals.assign(15, I(1));
  };
  const auto expect_flag8 = [](std::vector<std::uint8_t> expected) {
    return [expected](Rig& r) {
      EXPECT_EQ(r.vm.state.flag8, Bytes(expected.begin(), expected.end()));
    };
  };
  // Expected flag8 for the 10-to-20 fill: the low byte 0x34 of 0x1234 in indexes 10 to 14, the
  // last five of the 15.
  std::vector<std::uint8_t> filled(15, 1);
  for (std::size_t i = 10; i < 15; ++i) filled[i] = 0x34;
  run_syscall_rows({
      {.name = "end before start changes nothing",
       .stack = {I(7), I(3), I(5), I(0)},
       .category = kExec,
       .subcmd = 510,
       .bytecode = true,
       .setup = sized,
       .check = expect_flag8(std::vector<std::uint8_t>(15, 1))},
      {.name = "fills up to the end of flag8 without growing it",
       .stack = {I(0x1234), I(20), I(10), I(0)},
       .category = kExec,
       .subcmd = 510,
       .bytecode = true,
       .setup = sized,
       .check = expect_flag8(filled)},
      {.name = "three values fill with 0",
       .stack = {I(3), I(1), I(0)},
       .category = kExec,
       .subcmd = 510,
       .bytecode = true,
       .setup = sized,
       .check =
           [](Rig& r) {
             // The value is missing, so indexes 1 and 2 get 0, and index 3, the end, keeps its 1.
             EXPECT_EQ(r.vm.state.flag8[0], 1);
             EXPECT_EQ(r.vm.state.flag8[1], 0);
             EXPECT_EQ(r.vm.state.flag8[2], 0);
             EXPECT_EQ(r.vm.state.flag8[3], 1);
           }},
      {.name = "flag16 takes the low 16 bits",
       .stack = {I(0x12345), I(3), I(2), I(1)},
       .category = kExec,
       .subcmd = 510,
       .bytecode = true,
       .setup = sized,
       .check =
           [](Rig& r) {
             EXPECT_EQ(r.vm.state.flag16[2], 0x2345);
             EXPECT_EQ(r.vm.state.flag16[3], 1);
           }},
      {.name = "globals take the whole value",
       .stack = {I(-9), I(100), I(14), I(2)},
       .category = kExec,
       .subcmd = 510,
       .bytecode = true,
       .setup = sized,
       .check =
           [](Rig& r) {
             ASSERT_EQ(r.vm.state.globals.size(), 15u);
             EXPECT_EQ(r.vm.state.globals[14], I(-9));
             EXPECT_EQ(r.vm.state.globals[13], I(1));
           }},
      {.name = "a negative start is 0",
       .stack = {I(0), I(2), I(-5), I(0)},
       .category = kExec,
       .subcmd = 510,
       .bytecode = true,
       .setup = sized,
       .check =
           [](Rig& r) {
             EXPECT_EQ(r.vm.state.flag8[0], 0);
             EXPECT_EQ(r.vm.state.flag8[2], 1);
           }},
      {.name = "mode 3 does nothing",
       .stack = {I(0), I(5), I(0), I(3)},
       .category = kExec,
       .subcmd = 510,
       .bytecode = true,
       .setup = sized,
       .check = expect_flag8(std::vector<std::uint8_t>(15, 1))},
      {.name = "mode only",
       .stack = {I(0)},
       .category = kExec,
       .subcmd = 510,
       .bytecode = true,
       .setup = sized,
       .check = expect_flag8(std::vector<std::uint8_t>(15, 1))},
  });
}

// Mode 4 of 110 steps through a per-script cycle of answers 3, 9 and 9999, so the fourth call
// returns to 3. The step is kept under the lowercased script name and ends at 1 after four calls.
TEST(CFuncExec, PanelStepsCyclePerScript) {
  Rig r(kGen23);
  MesAssembler a;
  // Each iteration pushes mode 4 and calls 110, leaving one answer on the stack.
  for (int i = 0; i < 4; ++i) a.push_int(4).syscall(kExec, 110);
  a.op(K::Ret);
  r.start(a, "Panel.MES");
  ASSERT_TRUE(r.run());
  EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(3), I(9), I(9999), I(3)}));
  EXPECT_EQ(r.vm.state.movepanel_step.at("panel.mes"), 1u);
}

// A restored step outside the cycle still lands in it: 7 reads as step 1, answers 9 and moves on
// to 2.
TEST(CFuncExec, PanelStepRestoredOutOfRangeStaysInTheCycle) {
  run_syscall_rows(
      {{.name = "step 7 reads as 1",
        .stack = {I(4)},
        .category = kExec,
        .subcmd = 110,
        .stack_after = {I(9)},
        .bytecode = true,
        .setup = [](Rig& r) { r.vm.state.movepanel_step["main.mes"] = 7; },
        .check = [](Rig& r) { EXPECT_EQ(r.vm.state.movepanel_step.at("main.mes"), 2u); }}});
}

// Sub-command 160 replaces its argument with the next script's name, matching names in any case.
// pro_am.mes leads to pro_pm.mes, and the ending scripts lead to main.mes without touching the
// step. main.mes uses fob_schedule_step: step 0 gives Tal00.mes, later steps give oru_end.mes, and
// the step advances. An unknown name at step 5 also gives oru_end.mes and advances. A step at
// UINT64_MAX stays there instead of wrapping.
TEST(CFuncExec, NextScenarioName) {
  struct Case {
    const char* script;
    std::uint64_t step;
    const char* next;
    std::uint64_t step_after;
  };
  const Case cases[] = {
      {"PRO_AM.MES", 0, "pro_pm.mes", 0},
      {"ed01.mes", 0, "main.mes", 0},
      {"the_end.mes", 3, "main.mes", 3},
      {"main.mes", 0, "Tal00.mes", 1},
      {"main.mes", 1, "oru_end.mes", 2},
      {"pro_am.mes2", 5, "oru_end.mes", 6},
      {"main.mes", UINT64_MAX, "oru_end.mes", UINT64_MAX},
  };
  for (const Case& c : cases) {
    run_syscall_row(
        {.name = c.script,
         .stack = {I(1)},
         .category = kExec,
         .subcmd = 160,
         .script_name = c.script,
         .stack_after = {S(c.next)},
         .bytecode = true,
         .setup = [c](Rig& r) { r.vm.state.fob_schedule_step = c.step; },
         .check = [c](Rig& r) { EXPECT_EQ(r.vm.state.fob_schedule_step, c.step_after); }});
  }
}

// The library name matches liblary.lib in any case, but only as the whole name. Another spelling,
// a trailing space or a missing extension does not match.
TEST(CFuncExec, LibraryScriptName) {
  EXPECT_TRUE(is_library_script_name("liblary.lib"));
  EXPECT_TRUE(is_library_script_name("LIBLARY.Lib"));
  EXPECT_FALSE(is_library_script_name("library.lib"));
  EXPECT_FALSE(is_library_script_name("liblary.lib "));
  EXPECT_FALSE(is_library_script_name("liblary"));
}

}  // namespace
}  // namespace quorel::testing
