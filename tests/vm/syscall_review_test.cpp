/*
 * Table-driven tests of the VarneEngineReview syscall table. Each SyscallRow names a category and
 * sub-command, the starting stack (bottom first), and the host calls, remaining stack, unhandled
 * counts, wait state or underflow label expected after it. run_rows forces every row onto the
 * review profile, and run_syscall_row executes it, running bytecode when the row asks for it. Rows
 * adjust the rig through setup before the call, assert on it afterwards through check, and use
 * follow to append instructions after the syscall for the cases whose answer depends on the code
 * that comes next.
 */
#include <gtest/gtest.h>

#include "vm/families.h"
#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using K = OpKind;
using fixtures::CallCurtainVisible;
using fixtures::CallExecSyscall;
using fixtures::CallFallbackSyscall;
using fixtures::CallIniGet;
using fixtures::CallIniSet;
using fixtures::CallKeyState;
using fixtures::CallRequestRedraw;
using fixtures::CallSetFont;
using fixtures::CallSpriteVisible;
using fixtures::CallTitleMenu;

// The review category that sends sub-commands it does not handle to the host's exec call and
// counts them under 29.
constexpr std::int32_t kExecVariant = 29;

// Taken by value so that each row's profile can be overwritten without the callers naming it.
void run_rows(std::vector<SyscallRow> rows) {
  for (SyscallRow& row : rows) {
    row.profile = kReview;
    run_syscall_row(row);
  }
}

// Appended after a syscall as a push of 18 and a SetSysvar, so the code following the call stores
// its result. Look-ahead sub-commands answer differently when it is there.
void stores_result(MesAssembler& a) { a.push_int(18).op(K::SetSysvar); }

// The page clear the window and sprite rows expect: a 4096 x 4096 fill from the origin, in colour
// 0 unless given, with the final flag set.
LayerCommand fill(std::int32_t layer, std::int32_t color = 0) {
  return LayerCommand{LayerCommand::FillRect{0, 0, 4096, 4096, layer, color, true}};
}
LayerCommand load(std::int32_t layer, std::string name) {
  return LayerCommand{LayerCommand::LoadImage{layer, std::move(name)}};
}
// An unhandled-count map holding a single pair with a count of 1.
Counts one(std::int32_t category, std::int32_t sub) { return {{{category, sub}, 1}}; }

// The loaded picture's rectangle lands in sysvars 38..41.
void answers_rect(Rig& r) { r.host.layer_answer = LayerRect{1, 2, 30, 40}; }
// Only the first and last of the four sysvars are checked: 1 from x and 40 from the height.
void expect_rect(Rig& r) {
  EXPECT_EQ(r.vm.state.get_sysvar(38), I(1));
  EXPECT_EQ(r.vm.state.get_sysvar(41), I(40));
}

// An unknown sub-command, -7, is counted under the family's own number, which from category 21
// onward can differ from the category: 21 counts as 22, 27 as 28, and both 24 and 25 count as 25.
// The value under the call stays where it was. Only category 29 also asks the host first.
TEST(ReviewTable, FamiliesCountWhatTheyLackUnderTheirReviewNumber) {
  // Category of the table, and the number its family counts under.
  const std::pair<std::int32_t, std::int32_t> routes[] = {
      {1, 1},   {2, 2},   {3, 3},   {10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14},
      {15, 15}, {16, 16}, {17, 17}, {18, 18}, {19, 19}, {20, 20}, {21, 22}, {22, 23},
      {23, 24}, {24, 25}, {25, 25}, {26, 26}, {27, 28}, {28, 29}, {29, 29},
  };
  for (const auto& [category, counted] : routes) {
    SCOPED_TRACE(category);
    run_rows(
        {{.name = "unknown sub-command",
          .stack = {I(5)},
          .category = category,
          .subcmd = -7,
          .calls = category == kExecVariant ? std::vector<HostCall>{CallExecSyscall{-7, {}, 0, {}}}
                                            : std::vector<HostCall>{},
          .stack_after = {I(5)},
          .unhandled = one(counted, -7),
          .bytecode = true}});
  }
}

// Categories outside the table go to the host fallback, which sees the stack values without
// popping them. An Unhandled answer (the default) is counted under the raw category. A Handled
// answer pushes its value and counts nothing, and a Wait answer becomes the VM's wait state.
TEST(ReviewTable, HostFallbackForUnknownCategories) {
  run_rows({
      {.name = "30 unanswered is counted",
       .stack = {I(8)},
       .category = 30,
       .subcmd = 4,
       .calls = {CallFallbackSyscall{30, 4, {I(8)}}},
       .stack_after = {I(8)},
       .unhandled = one(30, 4),
       .bytecode = true},
      {.name = "0",
       .category = 0,
       .subcmd = 1,
       .calls = {CallFallbackSyscall{0, 1, {}}},
       .unhandled = one(0, 1),
       .bytecode = true},
      {.name = "-3",
       .category = -3,
       .subcmd = 1,
       .calls = {CallFallbackSyscall{-3, 1, {}}},
       .unhandled = one(-3, 1),
       .bytecode = true},
      {.name = "7 handled with a value",
       .category = 7,
       .subcmd = 2,
       .calls = {CallFallbackSyscall{7, 2, {}}},
       .stack_after = {I(42)},
       .bytecode = true,
       .setup =
           [](Rig& r) { r.host.fallback_answers.push_back({HostSyscallResult::Handled{I(42)}}); }},
      {.name = "4 answered with a wait",
       .category = 4,
       .subcmd = 0,
       .calls = {CallFallbackSyscall{4, 0, {}}},
       .wait = WaitState{WaitState::WaitKey{}},
       .bytecode = true,
       .setup =
           [](Rig& r) {
             r.host.fallback_answers.push_back(
                 {HostSyscallResult::Wait{WaitState{WaitState::WaitKey{}}}});
           }},
  });
}

// Categories the review engine shares with the other profiles. For 10/0 the top Str is the font
// name and the 1 under it the second argument, and 10/1 pops size and weight without a host call.
// Categories 15 to 18 pick the music, effect, H-effect and voice buses, and only music plays
// looped. 26/1 pushes the host's key answer, 0 by default.
TEST(ReviewTable, SharedFamilies) {
  run_rows({
      {.name = "1 selects a menu group",
       .stack = {I(4)},
       .category = 1,
       .subcmd = 0,
       .bytecode = true,
       .check = [](Rig& r) { EXPECT_EQ(r.vm.state.active_menu_group, 4); }},
      {.name = "10/0 sets the font",
       .stack = {I(1), S("Gothic")},
       .category = 10,
       .subcmd = 0,
       .calls = {CallSetFont{"Gothic", 1}},
       .bytecode = true},
      {.name = "10/1 drops size and weight",
       .stack = {I(9), I(400), I(24)},
       .category = 10,
       .subcmd = 1,
       .stack_after = {I(9)},
       .bytecode = true},
      {.name = "10/1 underflow",
       .stack = {I(24)},
       .category = 10,
       .subcmd = 1,
       .underflow = "CFuncFont(1).weight",
       .bytecode = true},
      {.name = "15 plays music",
       .stack = {I(0), S("bgm.ogg")},
       .category = 15,
       .subcmd = 1,
       .calls = {CallAudio{AudioBus::Music, AudioCommand{AudioCommand::Play{"bgm.ogg", 0, true}}}},
       .bytecode = true},
      {.name = "16 plays an effect",
       .stack = {I(0), S("se.wav")},
       .category = 16,
       .subcmd = 1,
       .calls = {CallAudio{AudioBus::Effect, AudioCommand{AudioCommand::Play{"se.wav", 0, false}}}},
       .bytecode = true},
      {.name = "17 plays on the H effect bus",
       .stack = {I(0), S("h.wav")},
       .category = 17,
       .subcmd = 1,
       .calls = {CallAudio{AudioBus::HEffect, AudioCommand{AudioCommand::Play{"h.wav", 0, false}}}},
       .bytecode = true},
      {.name = "18 plays a voice",
       .stack = {I(0), S("v.ogg")},
       .category = 18,
       .subcmd = 1,
       .calls = {CallAudio{AudioBus::Voice, AudioCommand{AudioCommand::Play{"v.ogg", 0, false}}}},
       .bytecode = true},
      {.name = "26/1 asks a key",
       .stack = {I(32)},
       .category = 26,
       .subcmd = 1,
       .calls = {CallKeyState{32}},
       .stack_after = {I(0)},
       .bytecode = true},
      {.name = "26/4 redraws",
       .category = 26,
       .subcmd = 4,
       .calls = {CallRequestRedraw{}},
       .bytecode = true},
  });
}

TEST(ReviewTable, MessageWindow) {
  // Sysvars 46 and 47 hold the window box position, and 53 holds the window's layer.
  const auto window = [](std::int32_t layer) {
    return [layer](Rig& r) {
      r.vm.state.set_sysvar(46, I(30));
      r.vm.state.set_sysvar(47, I(400));
      r.vm.state.set_sysvar(53, I(layer));
    };
  };
  // A page clear moves the cursor sysvars 50 and 51 to the box position held in 46 and 47.
  const auto cursor_at_box = [](Rig& r) {
    EXPECT_EQ(r.vm.state.get_sysvar(50), I(30));
    EXPECT_EQ(r.vm.state.get_sysvar(51), I(400));
  };
  // Sub-command 2 shows the window only for Int 1: Int 0 and the text "1" both hide it. With layer
  // 0 the page clear skips the fill and only moves the cursor.
  run_rows({
      {.name = "0 hides",
       .category = 2,
       .subcmd = 0,
       .calls = {CallSpriteVisible{3, false}},
       .bytecode = true,
       .setup = window(3)},
      {.name = "1 clears the page",
       .category = 2,
       .subcmd = 1,
       .calls = {fill(3)},
       .bytecode = true,
       .setup = window(3),
       .check = cursor_at_box},
      {.name = "1 with layer 0 only moves the cursor",
       .category = 2,
       .subcmd = 1,
       .bytecode = true,
       .setup = window(0),
       .check = cursor_at_box},
      {.name = "2 shows",
       .stack = {I(1)},
       .category = 2,
       .subcmd = 2,
       .calls = {CallSpriteVisible{3, true}},
       .bytecode = true,
       .setup = window(3)},
      {.name = "2 with 0 hides",
       .stack = {I(0)},
       .category = 2,
       .subcmd = 2,
       .calls = {CallSpriteVisible{3, false}},
       .bytecode = true,
       .setup = window(3)},
      {.name = "2 with a text hides",
       .stack = {S("1")},
       .category = 2,
       .subcmd = 2,
       .calls = {CallSpriteVisible{3, false}},
       .bytecode = true,
       .setup = window(3)},
      {.name = "2 underflow",
       .category = 2,
       .subcmd = 2,
       .underflow = "CFuncMesWnd(2).visible",
       .bytecode = true},
  });
}

TEST(ReviewTable, ShakeRequestDropsTheAnswer) {
  // Every category 3 call sends the host exec call 2, with the active menu group, 6 here, as its
  // third value.
  const HostCall shake = CallExecSyscall{2, {}, 6, {}};
  const auto group_and = [](HostSyscallResult answer) {
    return [answer](Rig& r) {
      r.vm.state.active_menu_group = 6;
      r.host.exec_answers.push_back(answer);
    };
  };
  // The host's answer is dropped: Handled 5 pushes nothing, and the Wait answer leaves the VM
  // running. How many values a row removes depends on the sub-command, and sub-command 3 drops
  // what there is without underflowing.
  run_rows({
      {.name = "0 pops nothing",
       .stack = {I(1), I(2), I(3)},
       .category = 3,
       .subcmd = 0,
       .calls = {shake},
       .stack_after = {I(1), I(2), I(3)},
       .bytecode = true,
       .setup = group_and({HostSyscallResult::Unhandled{}})},
      {.name = "1 drops two",
       .stack = {I(1), I(2), I(3)},
       .category = 3,
       .subcmd = 1,
       .calls = {shake},
       .stack_after = {I(1)},
       .bytecode = true,
       .setup = group_and({HostSyscallResult::Handled{I(5)}})},
      {.name = "3 drops what there is",
       .stack = {I(1)},
       .category = 3,
       .subcmd = 3,
       .calls = {shake},
       .bytecode = true,
       .setup = group_and({HostSyscallResult::Wait{WaitState{WaitState::WaitKey{}}}})},
  });
}

TEST(ReviewTable, Sprites) {
  // Sub-command 0 pops five values but passes only the first three to NewLayer: 7, then width 640
  // and height 480. With three values it fails on the z row.
  run_rows({
      {.name = "0 makes a layer",
       .stack = {I(1), I(2), I(480), I(640), I(7)},
       .category = 19,
       .subcmd = 0,
       .calls = {LayerCommand{LayerCommand::NewLayer{640, 480, 7}}},
       .bytecode = true},
      {.name = "0 underflow",
       .stack = {I(480), I(640), I(7)},
       .category = 19,
       .subcmd = 0,
       .underflow = "CFuncSprite(0).z",
       .bytecode = true},
      {.name = "1 loads and keeps the rectangle",
       .stack = {I(4), S("ch.akb")},
       .category = 19,
       .subcmd = 1,
       .calls = {load(4, "ch.akb")},
       .bytecode = true,
       .setup = answers_rect,
       .check = expect_rect},
      {.name = "1 underflow",
       .stack = {S("ch.akb")},
       .category = 19,
       .subcmd = 1,
       .underflow = "CFuncSprite(1).id",
       .bytecode = true},
      {.name = "2 fills opaque black",
       .stack = {I(4)},
       .category = 19,
       .subcmd = 2,
       .calls = {fill(4, static_cast<std::int32_t>(0xFF000000u))},
       .bytecode = true},
      {.name = "3 is the layer family's",
       .stack = {I(1), I(0), I(5), I(6), I(7), I(8), I(9), I(10), I(11)},
       .category = 19,
       .subcmd = 3,
       .calls = {LayerCommand{LayerCommand::CopyRect{11, 10, 9, 8, 7, 6, 5, 0, true}}},
       .bytecode = true},
      {.name = "10 shows",
       .stack = {I(4)},
       .category = 19,
       .subcmd = 10,
       .calls = {CallSpriteVisible{4, true}},
       .bytecode = true},
      {.name = "11 hides",
       .stack = {I(4)},
       .category = 19,
       .subcmd = 11,
       .calls = {CallSpriteVisible{4, false}},
       .bytecode = true},
      {.name = "28 hides",
       .stack = {I(4)},
       .category = 19,
       .subcmd = 28,
       .calls = {CallSpriteVisible{4, false}},
       .bytecode = true},
      {.name = "28 underflow",
       .category = 19,
       .subcmd = 28,
       .underflow = "CFuncSprite(28).id",
       .bytecode = true},
      {.name = "16 drops one",
       .stack = {I(1), I(2)},
       .category = 19,
       .subcmd = 16,
       .stack_after = {I(1)},
       .bytecode = true},
      {.name = "16 underflow",
       .category = 19,
       .subcmd = 16,
       .underflow = "CFuncSprite(16).id",
       .bytecode = true},
      {.name = "13 drops two",
       .stack = {I(1), I(2), I(3)},
       .category = 19,
       .subcmd = 13,
       .stack_after = {I(1)},
       .bytecode = true},
      {.name = "21 drops three",
       .stack = {I(1), I(2), I(3), I(4)},
       .category = 19,
       .subcmd = 21,
       .stack_after = {I(1)},
       .bytecode = true},
      {.name = "24 drops four",
       .stack = {I(1), I(2), I(3), I(4), I(5)},
       .category = 19,
       .subcmd = 24,
       .stack_after = {I(1)},
       .bytecode = true},
      {.name = "25 answers the curtain",
       .category = 19,
       .subcmd = 25,
       .calls = {CallCurtainVisible{}},
       .stack_after = {I(1)},
       .bytecode = true,
       .setup = [](Rig& r) { r.host.curtain_visible = true; }},
      {.name = "25 without a curtain",
       .category = 19,
       .subcmd = 25,
       .calls = {CallCurtainVisible{}},
       .stack_after = {I(0)},
       .bytecode = true},
      {.name = "12 is counted",
       .stack = {I(1)},
       .category = 19,
       .subcmd = 12,
       .stack_after = {I(1)},
       .unhandled = one(19, 12),
       .bytecode = true},
  });
}

TEST(ReviewTable, XmlSettings) {
  // XML settings go through the host's ini store under the section "XML". A read pushes the stored
  // value if there is one and otherwise the default popped with the key.
  run_rows({
      {.name = "0 reads with a default",
       .stack = {I(3), S("cfg/volume")},
       .category = 25,
       .subcmd = 0,
       .calls = {CallIniGet{"XML", "cfg/volume", I(3)}},
       .stack_after = {I(3)},
       .bytecode = true},
      {.name = "0 reads a stored value",
       .stack = {I(3), S("cfg/volume")},
       .category = 25,
       .subcmd = 0,
       .calls = {CallIniGet{"XML", "cfg/volume", I(3)}},
       .stack_after = {S("8")},
       .bytecode = true,
       .setup =
           [](Rig& r) {
             r.host.ini[{"XML", "cfg/volume"}] = S("8");
           }},
      {.name = "1 writes",
       .stack = {I(7), S("cfg/volume")},
       .category = 25,
       .subcmd = 1,
       .calls = {CallIniSet{"XML", "cfg/volume", I(7)}},
       .bytecode = true},
      {.name = "1 underflow",
       .stack = {S("cfg/volume")},
       .category = 25,
       .subcmd = 1,
       .underflow = "CFuncXML(1).value",
       .bytecode = true},
  });
}

TEST(ReviewTable, ExecVariantWindowPageOrImage) {
  // Sub-command 12 reads the top as a layer and the value under it as a file: a top of Int 0 loads
  // into layer 2, and any other Int loads into that layer. With an Int under the top, or an empty
  // stack, only the top is popped and the window layer from sysvar 53 is cleared.
  run_rows({
      {.name = "a file under an Int 0 loads into layer 2",
       .stack = {S("win.akb"), I(0)},
       .category = kExecVariant,
       .subcmd = 12,
       .calls = {load(2, "win.akb")},
       .bytecode = true,
       .setup = answers_rect,
       .check = expect_rect},
      {.name = "a file under a layer number",
       .stack = {S("win.akb"), I(6)},
       .category = kExecVariant,
       .subcmd = 12,
       .calls = {load(6, "win.akb")},
       .bytecode = true},
      {.name = "an Int under the top clears the window",
       .stack = {I(5), I(0)},
       .category = kExecVariant,
       .subcmd = 12,
       .calls = {fill(3)},
       .stack_after = {I(5)},
       .bytecode = true,
       .setup = [](Rig& r) { r.vm.state.set_sysvar(53, I(3)); }},
      {.name = "an empty stack clears too",
       .category = kExecVariant,
       .subcmd = 12,
       .calls = {fill(3)},
       .bytecode = true,
       .setup = [](Rig& r) { r.vm.state.set_sysvar(53, I(3)); }},
  });
}

TEST(ReviewTable, ExecVariantArgumentConsumption) {
  struct Case {
    std::int32_t sub;
    std::vector<VmValue> stack;  // bottom first
    std::vector<VmValue> after;
    std::vector<HostCall> calls = {};
  };
  // five is {1..5}, and with_top adds a sixth value on top of it for sub-command 13.
  const std::vector<VmValue> five = {I(1), I(2), I(3), I(4), I(5)};
  const auto with_top = [five](VmValue top) {
    std::vector<VmValue> s = five;
    s.push_back(std::move(top));
    return s;
  };
  // The top value decides how much sub-command 13 removes: with a top of 5 it takes four values,
  // with 0 or a text it takes five, and with 13, -1 or 40 only the top. For sub-command 14 a file
  // with layer 3 and 14 loads into layer 3 whichever Int is on top. Sub-command 999 loads into
  // layer 0 when an Int 3 or 1 sits next to the file, and 810 can push a 0 after popping.
  const Case cases[] = {
      {13, with_top(I(5)), {I(1), I(2)}},
      {13, with_top(I(13)), five},
      {13, with_top(I(0)), {I(1)}},
      {13, with_top(S("x")), {I(1)}},
      {13, with_top(I(-1)), five},
      {13, with_top(I(40)), five},
      {13, {}, {}},
      {14, {I(9), S("face.akb"), I(3), I(14)}, {I(9)}, {load(3, "face.akb")}},
      {14, {I(9), S("face.akb"), I(14), I(3)}, {I(9)}, {load(3, "face.akb")}},
      {14, {I(9), I(8), I(7), I(2)}, {I(9)}},
      {14, {I(0)}, {}},
      {14, {I(5), S("t"), I(3)}, {I(5)}},
      {14, {I(5), I(4), I(20)}, {I(5), I(4)}},
      {14, {I(1), I(2), I(3), I(1), I(5)}, {I(1)}},
      {14, {}, {}},
      {22, {I(1), I(2), I(3)}, {I(1)}},
      {2012, {I(1), I(2), I(3)}, {I(1)}},
      {41, {I(1), I(2)}, {I(1)}},
      {1010, {I(1), I(2)}, {I(1)}},
      {1003, {I(1), I(2), I(3), I(4)}, {I(1)}},
      {1006, five, {I(1)}},
      {114, {I(1)}, {I(1)}},
      {810, {I(1), I(2), I(3), I(4), S("m")}, {I(1), I(0)}},
      {810, {I(1), I(2), I(10)}, {I(1)}},
      {810, {I(1), I(2), I(7)}, {I(1), I(2)}},
      {999, {I(3), S("bg.png")}, {}, {load(0, "bg.png")}},
      {999, {S("a.png"), I(1)}, {}, {load(0, "a.png")}},
      {999, {S("b.png"), S("abc")}, {}},
      {999, {I(1), I(2), I(3)}, {I(1)}},
      {1009, {I(1), I(2), I(3)}, {}},
      {2029, {I(5)}, {I(5), I(1)}},
      {19, {I(1), I(2), I(3), I(4)}, {I(1)}},
  };
  for (const Case& c : cases) {
    // The trace names the sub-command and stack size because several cases share a sub-command.
    SCOPED_TRACE(::testing::Message() << "sub " << c.sub << " with " << c.stack.size());
    run_rows({{.name = "consumer",
               .stack = c.stack,
               .category = kExecVariant,
               .subcmd = c.sub,
               .calls = c.calls,
               .stack_after = c.after,
               .bytecode = true}});
  }
}

TEST(ReviewTable, ExecVariantLookAheadAnswers) {
  // These answers depend on the following code. With a store after it, 18 calls the title menu and
  // pushes its answer, and without one it pushes 0. 113 pushes 1 only when stored, and 991 drops
  // its argument before pushing 1. A following SetGlobal makes 1009 leave {1} rather than an empty
  // stack.
  run_rows({
      {.name = "18 stored offers the title menu",
       .stack = {I(7)},
       .category = kExecVariant,
       .subcmd = 18,
       .calls = {CallTitleMenu{1}},
       .stack_after = {I(1)},
       .bytecode = true,
       .follow = stores_result},
      {.name = "18 otherwise answers 0",
       .stack = {I(7)},
       .category = kExecVariant,
       .subcmd = 18,
       .stack_after = {I(0)},
       .bytecode = true},
      {.name = "113 stored answers 1",
       .category = kExecVariant,
       .subcmd = 113,
       .stack_after = {I(1)},
       .bytecode = true,
       .follow = stores_result},
      {.name = "113 otherwise nothing", .category = kExecVariant, .subcmd = 113, .bytecode = true},
      {.name = "991 drops one first",
       .stack = {I(7)},
       .category = kExecVariant,
       .subcmd = 991,
       .stack_after = {I(1)},
       .bytecode = true,
       .follow = stores_result},
      {.name = "1009 answers a consumer",
       .stack = {I(1), I(2), I(3)},
       .category = kExecVariant,
       .subcmd = 1009,
       .stack_after = {I(1)},
       .bytecode = true,
       .follow = [](MesAssembler& a) { a.push_int(4).op(K::SetGlobal); }},
  });
}

TEST(ReviewTable, ExecVariantHandsTheRestToCFuncExec) {
  // Sub-commands not handled in the review table go to the CFuncExec family. 0 pops its value,
  // pushes 0 and waits for a key. 500 is handled with no host call. 341 is asked of the host, and
  // if unanswered it is counted under 29 only, leaving the existing 0x1F count at 2.
  run_rows({
      {.name = "0 is the click wait",
       .stack = {I(1)},
       .category = kExecVariant,
       .subcmd = 0,
       .stack_after = {I(0)},
       .wait = WaitState{WaitState::WaitKey{}},
       .bytecode = true},
      {.name = "500 is handled there and counts nothing",
       .category = kExecVariant,
       .subcmd = 500,
       .bytecode = true},
      {.name = "341 is recounted under 29",
       .category = kExecVariant,
       .subcmd = 341,
       .calls = {CallExecSyscall{341, {}, 0, {}}},
       .unhandled = {{{0x1F, 341}, 2}, {{29, 341}, 1}},
       .bytecode = true,
       .setup =
           [](Rig& r) {
             r.vm.state.unhandled_syscalls[{0x1F, 341}] = 2;
           }},
      {.name = "an answered call is not counted",
       .category = kExecVariant,
       .subcmd = 341,
       .calls = {CallExecSyscall{341, {}, 0, {}}},
       .stack_after = {I(3)},
       .bytecode = true,
       .setup = [](Rig& r) { r.host.exec_answers.push_back({HostSyscallResult::Handled{I(3)}}); }},
      {.name = "19 with choices is CFuncExec's menu",
       .stack = {I(1)},
       .category = kExecVariant,
       .subcmd = 19,
       .calls = {CallExecSyscall{19, {}, 2, {{4, "Yes"}}}},
       .stack_after = {I(1)},
       .wait = WaitState{WaitState::WaitSelect{2, {{4, "Yes"}}}},
       .bytecode = true,
       .setup =
           [](Rig& r) {
             // With active menu group 2, the host exec call receives that group's entries as
             // choices, here {4, "Yes"}, and its Wait answer becomes the VM's select wait.
             r.vm.state.active_menu_group = 2;
             r.vm.state.menu_groups[2] = {MenuEntry{4, "main.mes", 0, 0, "Yes"}};
             r.host.exec_answers.push_back(
                 {HostSyscallResult::Wait{WaitState{WaitState::WaitSelect{2, {{4, "Yes"}}}}}});
           }},
  });
}

TEST(ReviewTable, ExecVariantStepCounter) {
  // stored is the counter kept before the call, group and pair are the expected sysvars 13 and 21,
  // and stored_after is the counter afterwards.
  struct Case {
    std::optional<std::int32_t> stored;
    std::int32_t group, pair;  // sysvars 13 and 21
    std::int32_t stored_after;
  };
  // The counter runs in a cycle of 228, wrapping from 227 to 0. A value outside the cycle is
  // reduced into it first: 228 acts as 0, 500 as 44 (next 45), -5 as 223 (next 224), and INT32_MIN
  // as 16 (next 17).
  const Case cases[] = {
      {std::nullopt, 0, 0, 1},
      {13, 1, 0, 14},
      {227, 18, 5, 0},
      // Restored from a save outside the cycle.
      {228, 0, 0, 1},
      {500, 3, 4, 45},
      {-5, 18, 3, 224},
      {INT32_MIN, 1, 2, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or(-1));
    run_rows({{.name = "step",
               .stack = {I(4)},
               .category = kExecVariant,
               .subcmd = 111,
               .script_name = "Town.MES",
               .bytecode = true,
               .setup =
                   [c](Rig& r) {
                     // The counter is keyed by the lower-cased script name, so "Town.MES" stores
                     // under "town.mes".
                     if (c.stored) r.vm.state.varne_111_step["town.mes"] = *c.stored;
                     r.vm.state.set_sysvar(17, I(9));
                   },
               .check =
                   [c](Rig& r) {
                     EXPECT_EQ(r.vm.state.get_sysvar(13), I(c.group));
                     // Each step also resets sysvar 17, set to 9 beforehand, to 0.
                     EXPECT_EQ(r.vm.state.get_sysvar(17), I(0));
                     EXPECT_EQ(r.vm.state.get_sysvar(21), I(c.pair));
                     EXPECT_EQ(r.vm.state.varne_111_step.at("town.mes"), c.stored_after);
                   }}});
  }
  // Only a top value of 4 drives the counter; with 3 no entry is created.
  run_rows({{.name = "another value leaves the counter",
             .stack = {I(3)},
             .category = kExecVariant,
             .subcmd = 111,
             .bytecode = true,
             .check = [](Rig& r) { EXPECT_TRUE(r.vm.state.varne_111_step.empty()); }}});
}

TEST(ReviewTable, StepCounterComesBackAfter228Calls) {
  Rig r(kReview);
  MesAssembler a;
  // The loop calls 29/111 with 4 forever, so each round advances the counter for "main.mes" by
  // one.
  a.label("loop").push_int(4).syscall(kExecVariant, 111).jmp("loop");
  r.start(a);
  // Each round is three instructions plus the SYSCALL's two pushes.
  for (int call = 0; call < 229; ++call) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(r.vm.step(r.host));
    // Call 0 and call 228 both find the counter at the start of the cycle, so both give 0 in
    // sysvars 13 and 21.
    if (call == 0 || call == 228) {
      EXPECT_EQ(r.vm.state.get_sysvar(13), I(0)) << call;
      EXPECT_EQ(r.vm.state.get_sysvar(21), I(0)) << call;
    }
    ASSERT_TRUE(r.vm.step(r.host));  // JMP
  }
  // 229 calls leave the counter at 229 mod 228 = 1.
  EXPECT_EQ(r.vm.state.varne_111_step.at("main.mes"), 1);
}

}  // namespace
}  // namespace quorel::testing
