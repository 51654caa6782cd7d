/*
 * Checks single VM instructions by assembling small scripts with MesAssembler, running them on a
 * fresh Rig and comparing the final stack, sysvars, VM state or error text. Table tests cover
 * arithmetic, comparison, stores and loads. The remaining tests trace branch targets, procedure
 * definitions and calls, the random generator, message ids, menu definitions and newline text
 * events. Offsets in the expected errors follow from the encoding used here: each push_int, jump
 * and definition takes five bytes, and RET takes one.
 */
#include <gtest/gtest.h>

#include <functional>

#include "vm/vm_rig.h"

namespace quorel::testing {
namespace {

using Build = std::function<void(MesAssembler&)>;

// Runs the instructions followed by RET and answers the final stack.
std::vector<VmValue> run_stack(const Build& build, Rig& r) {
  MesAssembler a;
  build(a);
  // The appended RET gives every table case the same ending after its own instructions.
  a.op(OpKind::Ret);
  r.start(a);
  auto n = r.run();
  // A failed run is reported but not fatal, and the stack is still returned, so the case's own
  // comparison shows what was left behind.
  EXPECT_TRUE(n) << (n ? "" : n.error().message());
  return r.stack();
}

struct StackCase {
  const char* name;
  Build build;
  std::vector<VmValue> expect;
};

TEST(Instructions, ArithmeticAndComparisonTable) {
  // Pushes the left operand first and the right one on top, then applies the op. Str operands go
  // in as their raw bytes.
  const auto bin = [](VmValue l, VmValue r, OpKind k) -> Build {
    return [=](MesAssembler& a) {
      for (const VmValue& v : {l, r}) {
        if (v.is_int()) {
          a.push_int(v.to_int());
        } else {
          a.push_str(std::string(v.str_bytes().begin(), v.str_bytes().end()));
        }
      }
      a.op(k);
    };
  };
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // Division truncates toward zero (-7/2 = -3, -7%2 = -1), and a zero divisor yields 0 instead of
  // failing. kMin / -1 stays kMin, with remainder 0. Add, Sub and Mul wrap at 32 bits, so 0x10000
  // * 0x10000 = 2^32 leaves 0. Land and Lor treat only 1 as true, so 2 && 1 gives 0. Eq finds Str
  // "12" equal to Int 12, and Add with a Str joins decimal text. Sub and Lt count a Str as 0: "12"
  // - 3 = -3, and "9" < 1 gives 1.
  const StackCase cases[] = {
      {"sub", bin(I(7), I(2), OpKind::Sub), {I(5)}},
      {"div", bin(I(7), I(2), OpKind::Div), {I(3)}},
      {"div truncates", bin(I(-7), I(2), OpKind::Div), {I(-3)}},
      {"mod sign of left", bin(I(-7), I(2), OpKind::Mod), {I(-1)}},
      {"div by zero", bin(I(5), I(0), OpKind::Div), {I(0)}},
      {"mod by zero", bin(I(5), I(0), OpKind::Mod), {I(0)}},
      {"min div -1", bin(I(kMin), I(-1), OpKind::Div), {I(kMin)}},
      {"min mod -1", bin(I(kMin), I(-1), OpKind::Mod), {I(0)}},
      {"add wraps", bin(I(kMax), I(1), OpKind::Add), {I(kMin)}},
      {"sub wraps", bin(I(kMin), I(1), OpKind::Sub), {I(kMax)}},
      {"mul wraps", bin(I(0x10000), I(0x10000), OpKind::Mul), {I(0)}},
      {"mul", bin(I(-6), I(7), OpKind::Mul), {I(-42)}},
      {"land 2 is false", bin(I(2), I(1), OpKind::Land), {I(0)}},
      {"land", bin(I(1), I(1), OpKind::Land), {I(1)}},
      {"lor", bin(I(0), I(1), OpKind::Lor), {I(1)}},
      {"lor 2 is false", bin(I(2), I(0), OpKind::Lor), {I(0)}},
      {"band", bin(I(0xC), I(0xA), OpKind::Band), {I(8)}},
      {"bor", bin(I(0xC), I(0xA), OpKind::Bor), {I(0xE)}},
      {"lt", bin(I(1), I(2), OpKind::Lt), {I(1)}},
      {"gt", bin(I(1), I(2), OpKind::Gt), {I(0)}},
      {"le equal", bin(I(2), I(2), OpKind::Le), {I(1)}},
      {"ge", bin(I(-1), I(0), OpKind::Ge), {I(0)}},
      {"eq str int", bin(S("12"), I(12), OpKind::Eq), {I(1)}},
      {"ne str int", bin(S("12"), I(12), OpKind::Ne), {I(0)}},
      {"eq strs", bin(S("ab"), S("ab"), OpKind::Eq), {I(1)}},
      {"eq ints", bin(I(3), I(4), OpKind::Eq), {I(0)}},
      {"add str int", bin(S("12"), I(3), OpKind::Add), {S("123")}},
      {"add int str", bin(I(-4), S("x"), OpKind::Add), {S("-4x")}},
      {"sub str counts 0", bin(S("12"), I(3), OpKind::Sub), {I(-3)}},
      {"lt str counts 0", bin(S("9"), I(1), OpKind::Lt), {I(1)}},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Rig per case, so stored values and rng state never carry over between cases.
    Rig r;
    EXPECT_EQ(run_stack(c.build, r), c.expect);
  }
}

TEST(Instructions, StoresAndLoadsTable) {
  // Stores take the index on top and the value beneath it. Flag8 keeps the low byte (0x1FF gives
  // 0xFF), and flag16 stores a negative as 0. Memory is little-endian: -2 stored as 32 bits reads
  // back as 0xFFFE at 16 bits and 0xFE at 8, and byte 1 of 0x1234 is 0x12. set_line emits its own
  // push for SetLine to pop, so the earlier 1 survives. DebugBreak removes three of the four
  // values.
  const StackCase cases[] = {
      {"sysvar index on top",
       [](MesAssembler& a) {
         a.push_int(3).push_int(9).op(OpKind::SetSysvar).push_int(9).op(OpKind::GetSysvar);
       },
       {I(3)}},
      {"global keeps str",
       [](MesAssembler& a) {
         a.push_str("hi").push_int(2).op(OpKind::SetGlobal).push_int(2).op(OpKind::GetGlobal);
       },
       {S("hi")}},
      {"local",
       [](MesAssembler& a) {
         a.push_int(8).push_int(0).op(OpKind::SetLocal).push_int(0).op(OpKind::GetLocal);
       },
       {I(8)}},
      {"flag8 keeps low byte",
       [](MesAssembler& a) {
         a.push_int(0x1FF).push_int(4).op(OpKind::SetFlag8).push_int(4).op(OpKind::GetFlag8);
       },
       {I(0xFF)}},
      {"flag16 negative is 0",
       [](MesAssembler& a) {
         a.push_int(-5).push_int(1).op(OpKind::SetFlag16).push_int(1).op(OpKind::GetFlag16);
       },
       {I(0)}},
      {"mem32 round trip",
       [](MesAssembler& a) {
         a.push_int(-2)
             .push_int(8)
             .op(OpKind::SetMem32)
             .push_int(8)
             .op(OpKind::GetMem32)
             .push_int(8)
             .op(OpKind::GetMem16)
             .push_int(8)
             .op(OpKind::GetMem8);
       },
       {I(-2), I(0xFFFE), I(0xFE)}},
      {"mem16",
       [](MesAssembler& a) {
         a.push_int(0x1234).push_int(0).op(OpKind::SetMem16).push_int(1).op(OpKind::GetMem8);
       },
       {I(0x12)}},
      {"mem8",
       [](MesAssembler& a) {
         a.push_int(0x1AB).push_int(3).op(OpKind::SetMem8).push_int(3).op(OpKind::GetMem8);
       },
       {I(0xAB)}},
      {"negative index reads 0",
       [](MesAssembler& a) { a.push_int(-1).op(OpKind::GetSysvar); },
       {I(0)}},
      {"debug nop does nothing", [](MesAssembler& a) { a.push_int(1).debug_nop(0xFC); }, {I(1)}},
      {"set line pops", [](MesAssembler& a) { a.push_int(1).set_line(40); }, {I(1)}},
      {"debug break drops three",
       [](MesAssembler& a) {
         a.push_int(1).push_int(2).push_int(3).push_int(4).op(OpKind::DebugBreak);
       },
       {I(1)}},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    EXPECT_EQ(run_stack(c.build, r), c.expect);
  }
}

TEST(Instructions, SetLineAndSaveId) {
  // Under the review profile with the two-table layout, SetLine fills current_line and save_id
  // writes its value, -4 here, to sysvar 52.
  Rig r(EngineProfile::VarneEngineReview);
  MesAssembler a(MesLayout::TwoTable);
  a.set_line(77).save_id(-4).op(OpKind::Ret);
  r.start(a);
  ASSERT_EQ(r.run_error(), "");
  EXPECT_EQ(r.vm.state.current_line, 77);
  EXPECT_EQ(r.vm.state.sysvars[52], I(-4));
}

TEST(Instructions, UnderflowNamesMnemonicAndOffset) {
  struct Case {
    Build build;
    std::string error;
  };
  // Offsets point at the failing instruction. Sub sits at 0x5 after one five-byte push. DebugBreak
  // sits at 0xa after two pushes and still lacks a third value. Jz fails at 0 on an empty stack.
  const Case cases[] = {
      {[](MesAssembler& a) { a.push_int(1).op(OpKind::Sub); },
       "evaluation stack underflow at main.mes+0x5 (SUB)"},
      {[](MesAssembler& a) { a.push_int(1).push_int(2).op(OpKind::DebugBreak); },
       "evaluation stack underflow at main.mes+0xa (DEBUG_BREAK)"},
      {[](MesAssembler& a) { a.op(OpKind::Jz, 0); },
       "evaluation stack underflow at main.mes+0x0 (JZ)"},
      {[](MesAssembler& a) { a.push_int(0).op(OpKind::SetGlobal); },
       "evaluation stack underflow at main.mes+0x5 (SET_GLOBAL)"},
  };
  for (const Case& c : cases) {
    Rig r;
    MesAssembler a;
    c.build(a);
    r.start(a);
    EXPECT_EQ(r.run_error(), c.error);
  }
}

TEST(Instructions, DebugBreakLosesPoppedValues) {
  Rig r;
  MesAssembler a;
  // Two values are popped before the missing third is noticed, and neither is put back.
  a.push_int(1).push_int(2).op(OpKind::DebugBreak);
  r.start(a);
  EXPECT_NE(r.run_error(), "");
  EXPECT_TRUE(r.stack().empty());
}

TEST(Instructions, BranchTargets) {
  // The bytecode length itself is a valid target.
  {
    Rig r;
    MesAssembler a;
    // There is no RET. The jump lands exactly on the bytecode length, which counts as a valid end,
    // so the run finishes without ever pushing 9.
    a.push_int(0).jz("end").push_int(9).label("end");
    r.start(a);
    ASSERT_EQ(r.run_error(), "");
    EXPECT_TRUE(r.stack().empty());
  }
  // JZ with a non-zero condition never checks its target.
  {
    Rig r;
    MesAssembler a;
    a.push_int(1).op(OpKind::Jz, 0x1000).push_int(9).op(OpKind::Ret);
    r.start(a);
    ASSERT_EQ(r.run_error(), "");
    EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(9)}));
  }
  struct Case {
    Build build;
    std::string error;
    std::uint64_t pc_after;
  };
  // In every case pc_after equals the bytecode length: the target check comes after pc has moved
  // past the five-byte instruction at the reported offset.
  const Case cases[] = {
      {[](MesAssembler& a) { a.op(OpKind::Jmp, 0x1000); },
       "script error: invalid branch/block target 0x1000 for opcode 0x15 at offset 0x0 "
       "(bytecode len 0x5)",
       5},
      {[](MesAssembler& a) { a.push_int(0).op(OpKind::Jz, 0x1000); },
       "script error: invalid branch/block target 0x1000 for opcode 0x14 at offset 0x5 "
       "(bytecode len 0xa)",
       10},
      {[](MesAssembler& a) { a.push_int(0).push_int(3).op(OpKind::DefProc, 0x1000); },
       "script error: invalid branch/block target 0x1000 for opcode 0x16 at offset 0xa "
       "(bytecode len 0xf)",
       15},
      {[](MesAssembler& a) { a.push_int(2).op(OpKind::DefMenu, 0x1000); },
       "script error: invalid branch/block target 0x1000 for opcode 0x1a at offset 0x5 "
       "(bytecode len 0xa)",
       10},
  };
  for (const Case& c : cases) {
    Rig r;
    MesAssembler a;
    c.build(a);
    r.start(a);
    EXPECT_EQ(r.run_error(), c.error);
    EXPECT_EQ(r.vm.state.pc, c.pc_after);
  }
}

TEST(Instructions, FailedDefinitionsStayRecorded) {
  Rig r;
  MesAssembler a;
  // The definition of proc 3, with its out-of-range end_pc, is stored before the target check
  // fails.
  a.push_int(0).push_int(3).op(OpKind::DefProc, 0x1000);
  r.start(a);
  EXPECT_NE(r.run_error(), "");
  ASSERT_EQ(r.vm.state.procs.count(3), 1u);
  EXPECT_EQ(r.vm.state.procs.at(3).end_pc, 0x1000u);
}

TEST(Instructions, ProcedureArgumentsAndLocals) {
  Rig r;
  MesAssembler a;
  // proc 4 (2 args): globals 0, 1 := local 0, local 1; local 5 := 1
  a.push_int(2)
      .push_int(4)
      .def_proc("end")
      .push_int(0)
      .op(OpKind::GetLocal)
      .push_int(0)
      .op(OpKind::SetGlobal)
      .push_int(1)
      .op(OpKind::GetLocal)
      .push_int(1)
      .op(OpKind::SetGlobal)
      .push_int(1)
      .push_int(5)
      .op(OpKind::SetLocal)
      .op(OpKind::Ret)
      .label("end")
      .push_int(99)
      .push_int(0)
      .op(OpKind::SetLocal)  // the caller's local
      .push_int(10)
      .push_int(20)
      .push_int(4)
      .op(OpKind::CallProc)
      .push_int(0)
      .op(OpKind::GetLocal)
      .op(OpKind::Ret);
  // The arguments 10 and 20 become locals, with the top value 20 as local 0, so globals 0 and 1
  // end up holding 20 and 10. The proc's local writes do not reach the caller's local 0, so 99 is
  // read back after the return. start_pc is 15, just past the two pushes and the five-byte
  // DefProc.
  r.start(a);
  ASSERT_EQ(r.run_error(), "");
  EXPECT_EQ(r.vm.state.get_global(0), I(20));
  EXPECT_EQ(r.vm.state.get_global(1), I(10));
  EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(99)}));
  const ProcDescriptor& p = r.vm.state.procs.at(4);
  EXPECT_EQ(p.arg_count, 2u);
  EXPECT_EQ(p.script_name, "main.mes");
  EXPECT_EQ(p.start_pc, 15u);
}

TEST(Instructions, NegativeArgCountIsZero) {
  Rig r;
  MesAssembler a;
  // A negative arg count is stored as 0 rather than rejected.
  a.push_int(-3).push_int(1).def_proc("end").op(OpKind::Ret).label("end").op(OpKind::Ret);
  r.start(a);
  ASSERT_EQ(r.run_error(), "");
  EXPECT_EQ(r.vm.state.procs.at(1).arg_count, 0u);
}

TEST(Instructions, CallProcFailures) {
  {
    Rig r;
    MesAssembler a;
    a.push_int(7).op(OpKind::CallProc);
    r.start(a);
    EXPECT_EQ(r.run_error(), "undefined procedure id 7 called at main.mes+0x5");
  }
  {
    Rig r;
    MesAssembler a;
    a.push_int(0)
        .push_int(1)
        .def_proc("end")
        .op(OpKind::Ret)
        .label("end")
        .push_int(5)
        .push_int(1)
        .op(OpKind::CallProc);
    r.start(a);
    // Filling the call stack to 1024 frames makes the next call fail the depth check.
    r.vm.state.call_stack.resize(1024);
    EXPECT_EQ(r.run_error(),
              "runtime VM fault: call stack overflow (depth >= 1024) calling proc 1");
    EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(5)}));  // only the id was popped
  }
  {
    Rig r;
    MesAssembler a;
    a.push_int(3)
        .push_int(1)
        .def_proc("end")
        .op(OpKind::Ret)
        .label("end")
        .push_int(5)
        .push_int(1)
        .op(OpKind::CallProc);
    // Proc 1 wants three arguments, but only 5 lies below its id. The check happens before any
    // argument is taken, so 5 stays on the stack. CallProc sits at 0x1a: the pushes 5 + 5, DefProc
    // 5, RET 1, then two more pushes 5 + 5 = 26.
    r.start(a);
    const std::string e = r.run_error();
    EXPECT_EQ(e, "evaluation stack underflow at main.mes+0x1a (CALL_PROC)");
    EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(5)}));
  }
}

TEST(Instructions, RandSequence) {
  Rig r;
  MesAssembler a;
  a.push_int(100)
      .op(OpKind::Rand)
      .push_int(100)
      .op(OpKind::Rand)
      .push_int(1000000)
      .op(OpKind::Rand)
      .push_int(1)
      .op(OpKind::Rand)
      .push_int(0)
      .op(OpKind::Rand)
      .op(OpKind::Ret);
  // The values start from the default rng state and depend on the order of calls. Bounds of 1 and
  // 0 both push 0.
  r.start(a);
  ASSERT_EQ(r.run_error(), "");
  EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(74), I(77), I(156546), I(0), I(0)}));
}

TEST(Instructions, RandStateRules) {
  struct Case {
    std::int32_t n;
    std::uint64_t before;
    std::uint64_t after;
  };
  const Case cases[] = {
      {0, 5, 5},  // n < 1 leaves it alone
      {-3, 5, 5},
      {1, kRngInitialState, 0x3f721dffe39b342ull},  // n = 1 still advances
      {1, 0, 0x3f721dffe39b342ull},                 // 0 starts from the seed
  };
  for (const Case& c : cases) {
    Rig r;
    MesAssembler a;
    a.push_int(c.n).op(OpKind::Rand).op(OpKind::Ret);
    r.start(a);
    r.vm.state.rng_state = c.before;
    ASSERT_EQ(r.run_error(), "");
    // Every case pushes 0: a bound of 1 can only give 0, and a bound below 1 gives 0 without
    // touching the state.
    EXPECT_EQ(r.vm.state.rng_state, c.after);
    EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(0)}));
  }
}

TEST(Instructions, MsgIdByProfile) {
  struct Case {
    EngineProfile profile;
    MesLayout layout;
    std::size_t written;
    std::size_t untouched;
  };
  // The profile picks which of sysvars 48 and 54 receives the message id; the other stays 0.
  const Case cases[] = {
      {EngineProfile::QuorelGen23, MesLayout::OneTable, 48, 54},
      {EngineProfile::VarneEngineReview, MesLayout::TwoTable, 54, 48},
  };
  for (const Case& c : cases) {
    Rig r(c.profile);
    MesAssembler a(c.layout);
    // With two ids, the host hears both and the sysvar keeps the last one, -2. Only 19 sets a
    // one_mes bit.
    a.msg_id(19).msg_id(-2).op(OpKind::Ret);
    r.start(a);
    ASSERT_EQ(r.run_error(), "");
    EXPECT_EQ(r.vm.state.sysvars[c.written], I(-2));
    EXPECT_EQ(r.vm.state.sysvars[c.untouched], I(0));
    EXPECT_EQ(r.host.calls_of<fixtures::CallNotifyMsgId>(),
              (std::vector<fixtures::CallNotifyMsgId>{{19}, {-2}}));
    OneMesBitset expected;
    expected.set(19);
    EXPECT_EQ(r.vm.state.one_mes, expected);
  }
}

TEST(Instructions, DefMenuAppendsLabelledEntryToActiveGroup) {
  Rig r;
  MesAssembler a;
  a.push_int(6)
      .syscall(0x01, 0)
      .push_int(1)
      .def_menu("end1")
      .ascii("Yes")
      .raw_text("\x82\xa0")
      .push_int(3)
      .label("end1")
      .push_int(2)
      .def_menu("end2")
      .text("\x82\xa2")
      .label("end2")
      .op(OpKind::Ret);
  // The syscall with 6 pushed makes group 6 the target of the DefMenu entries that follow. Each
  // DefMenu pops a choice id, skips its body to the label, and takes the body's text as the entry
  // label, with its ASCII and CP932 parts joined in UTF-8. The push_int 3 inside the body never
  // runs, and no TextEvent is sent.
  r.start(a);
  ASSERT_EQ(r.run_error(), "");
  ASSERT_EQ(r.vm.state.menu_groups.count(6), 1u);
  const auto& group = r.vm.state.menu_groups.at(6);
  ASSERT_EQ(group.size(), 2u);
  EXPECT_EQ(group[0].choice_id, 1);
  EXPECT_EQ(group[0].label, "Yes\xe3\x81\x82");
  EXPECT_EQ(group[0].end_pc, a.offset_of("end1"));
  EXPECT_EQ(group[1].label, "\xe3\x81\x84");
  EXPECT_TRUE(r.stack().empty());  // the bodies were skipped
  EXPECT_TRUE(r.host.calls_of<TextEvent>().empty());
}

TEST(Instructions, NewlineMovesCursorAndEmitsEvent) {
  Rig r;
  MesAssembler a;
  a.newline(0).newline(1).op(OpKind::Ret);
  r.start(a);
  // Sysvars 42 to 49 feed the event: 42 to 45 become the box edges, 46 and 47 the cursor, 48 the
  // msg_id and 49 the target layer.
  auto& sv = r.vm.state.sysvars;
  sv[42] = I(40);
  sv[43] = I(400);
  sv[44] = I(760);
  sv[45] = I(580);
  sv[46] = I(300);
  sv[47] = I(410);
  sv[48] = I(12);
  sv[49] = I(3);
  ASSERT_EQ(r.run_error(), "");
  // The cursor returns to the left edge, and y ends at 432, which is 22 past its 410 and equal to
  // the font_size both events report. Both newlines leave identical events, in the host calls and
  // in text_events alike.
  EXPECT_EQ(sv[46], I(40));
  EXPECT_EQ(sv[47], I(432));
  TextEvent e;
  e.text = "\n";
  e.raw_cp932 = {0x0A};
  e.is_newline = true;
  e.msg_id = 12;
  e.target_layer = 3;
  e.cursor_x = 40;
  e.cursor_y = 432;
  e.font_size = 22;
  e.color_rgb = 0xFFFFFF;
  e.box_left = 40;
  e.box_top = 400;
  e.box_right = 760;
  e.box_bottom = 580;
  EXPECT_EQ(r.host.calls_of<TextEvent>(), (std::vector<TextEvent>{e, e}));
  EXPECT_EQ(r.vm.state.text_events, (std::vector<TextEvent>{e, e}));
}

TEST(Instructions, NewlineMeasureOnlyAndWrap) {
  Rig r;
  MesAssembler a;
  a.newline(0).op(OpKind::Ret);
  r.start(a);
  // With sysvar 50 at -1 and sysvar 31 at 1, the newline reaches neither the host nor text_events,
  // yet y still moves: from the int32 maximum it wraps to the minimum.
  r.vm.state.sysvars[50] = I(-1);
  r.vm.state.sysvars[47] = I(std::numeric_limits<std::int32_t>::max());
  r.vm.state.sysvars[31] = I(1);
  ASSERT_EQ(r.run_error(), "");
  EXPECT_EQ(r.vm.state.sysvars[47], I(std::numeric_limits<std::int32_t>::min()));
  EXPECT_TRUE(r.host.calls.empty());
  EXPECT_TRUE(r.vm.state.text_events.empty());
}

}  // namespace
}  // namespace quorel::testing
