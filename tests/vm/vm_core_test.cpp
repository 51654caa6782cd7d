/*
 * Exercises the interpreter through the Rig helper: step budgets and the wait states that end a
 * run, the 64-entry instruction trace, script registration and lookup, library runs, and the calls
 * that end waits. Scripts are built with MesAssembler and started with Rig::start. run() and
 * run_error() pass the rig's RecordingHost to run_steps, and each test then inspects vm.state, the
 * trace or the host's recorded calls. A test resumes a stopped run either by setting wait_state
 * back to Running or through the Vm's acknowledge_input, choose, count_timer_wait, end_wait or
 * finish_map3d.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "vm/vm_rig.h"

namespace quorel::testing {
namespace {

// Never waits or ends, so the step budget is the only thing that stops a run of it.
MesAssembler endless_loop() {
  MesAssembler a;
  a.label("top").push_int(1).push_int(2).op(OpKind::Add).op(OpKind::SetLine).jmp("top");
  return a;
}

TEST(VmRun, BudgetSpentEndsInYield) {
  Rig r;
  r.start(endless_loop());
  // run answers the number of steps executed; here it spends the whole budget and leaves the Vm in
  // Yield rather than Halted.
  auto n = r.run(1024);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 1024u);
  EXPECT_TRUE(r.vm.state.wait_state.is<WaitState::Yield>());
  EXPECT_EQ(r.vm.executed_count, 1024u);
}

// Even a zero budget sets Yield, and nothing runs.
TEST(VmRun, ZeroBudgetYieldsWithoutExecuting) {
  Rig r;
  r.start(endless_loop());
  auto n = r.run(0);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
  EXPECT_TRUE(r.vm.state.wait_state.is<WaitState::Yield>());
  EXPECT_EQ(r.vm.executed_count, 0u);
}

// The count covers the instructions up to and including the one that enters WaitSelect;
// push_int(4) and Ret after it are not run.
TEST(VmRun, StopsAtWaitAfterCountedSteps) {
  Rig r;
  MesAssembler a(MesLayout::TwoTable);  // the review profile's menu waits
  a.push_int(1).push_int(2).push_int(3);
  a.push_int(5).syscall(0x01, 0);  // select group 5
  a.syscall(0x01, 2);              // offer it: WaitSelect
  a.push_int(4).op(OpKind::Ret);
  r.start(a);
  auto n = r.run(1024);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 10u);
  // The wait carries group 5 and an empty choice list, because this script defines no menu
  // entries.
  EXPECT_EQ(r.vm.state.wait_state, (WaitState{WaitState::WaitSelect{5, {}}}));
}

// The script shows a message line, defines two menu entries numbered 0 and 1 under group 2, waits
// for a choice, stores the answer in global 0, shows "Done" and exits.
TEST(VmRun, ScriptRunsThroughEachWaitToTheEnd) {
  Rig r;
  MesAssembler a(MesLayout::TwoTable);
  a.msg_id(1)
      .text("\x82\xa0")
      .newline()
      .push_int(2)
      .syscall(0x01, 0)
      .push_int(0)
      .def_menu("m0")
      .ascii("Yes")
      .label("m0")
      .push_int(1)
      .def_menu("m1")
      .ascii("No")
      .label("m1")
      .syscall(0x01, 2)  // wait for a choice
      .push_int(0)
      .op(OpKind::SetGlobal)
      .ascii("Done")
      .op(OpKind::Exit);
  r.start(a);
  // With recording on, the shown text collects into one backlog entry, which is checked at the
  // end.
  r.vm.state.sysvars[55] = I(0x80);  // recording on
  ASSERT_EQ(r.run_error(), "");
  ASSERT_TRUE(r.vm.state.wait_state.is<WaitState::WaitSelect>());
  // The choices come from the def_menu entries, in the order they were defined, each with its
  // number and text.
  EXPECT_EQ(std::get<WaitState::WaitSelect>(r.vm.state.wait_state.value).choices,
            (std::vector<MenuChoiceInfo>{{0, "Yes"}, {1, "No"}}));
  // The runtime answers the menu.
  r.vm.push_int(1);
  // Resuming only needs Running again; the 1 pushed above is the value the script's SetGlobal
  // stores into global 0.
  r.vm.state.wait_state = WaitState::Running{};
  ASSERT_EQ(r.run_error(), "");
  EXPECT_TRUE(r.vm.state.wait_state.is<WaitState::Halted>());
  EXPECT_TRUE(r.vm.state.halted_by_exit);
  EXPECT_EQ(r.vm.state.get_global(0), I(1));
  std::vector<std::string> shown;
  for (const TextEvent& e : r.host.calls_of<TextEvent>()) shown.push_back(e.text);
  // The Shift_JIS text reaches the host already decoded to UTF-8, and the newline arrives as an
  // event of its own.
  EXPECT_EQ(shown, (std::vector<std::string>{"\xe3\x81\x82", "\n", "Done"}));
  EXPECT_EQ(r.host.calls_of<fixtures::CallNotifyMsgId>().size(), 1u);
  ASSERT_EQ(r.vm.state.backlog.size(), 1u);
  EXPECT_EQ(r.vm.state.backlog[0].text, "\xe3\x81\x82\nDone");
}

// Running off the end counts as a step and halts like a RET. It is not traced and not added to
// executed_count, so n is 2 while executed_count is 1.
TEST(VmRun, OffEndActsAsReturnAndIsAStep) {
  Rig r;
  MesAssembler a;
  a.push_int(1);
  r.start(a);
  auto n = r.run(10);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 2u);  // PUSH_INT, then the off-end return
  EXPECT_TRUE(r.vm.state.wait_state.is<WaitState::Halted>());
  EXPECT_FALSE(r.vm.state.halted_by_exit);
  EXPECT_EQ(r.vm.trace.size(), 1u);  // the off-end return is not traced
  EXPECT_EQ(r.vm.executed_count, 1u);
}

// Procedure 9 spans from def_proc to body_end. The Exit inside it only returns, so main goes on to
// push 42; the final Exit at top level halts and sets halted_by_exit.
TEST(VmRun, ExitHaltsAtTopLevelAndReturnsInsideProcedure) {
  Rig r;
  MesAssembler a;
  a.push_int(0)
      .push_int(9)
      .def_proc("body_end")
      .op(OpKind::Exit)
      .label("body_end")
      .push_int(9)
      .op(OpKind::CallProc)
      .push_int(42)
      .op(OpKind::Exit);
  r.start(a);
  ASSERT_EQ(r.run_error(), "");
  EXPECT_TRUE(r.vm.state.halted_by_exit);
  EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(42)}));
}

// step answers the current wait unchanged and leaves pc, the trace and the count alone.
TEST(VmRun, StepOutsideRunningDoesNothing) {
  Rig r;
  r.start(endless_loop());
  r.vm.state.wait_state = WaitState::WaitKey{};
  auto w = r.vm.step(r.host);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->is<WaitState::WaitKey>());
  EXPECT_EQ(r.vm.state.pc, 0u);
  EXPECT_EQ(r.vm.trace.size(), 0u);
  EXPECT_EQ(r.vm.executed_count, 0u);
}

// Seventy pushes run, the last 64 are kept, so the oldest kept is push number 6 at offset 6 × 5 =
// 30 and the newest is at 69 × 5.
TEST(VmRun, TraceKeepsLast64OldestFirst) {
  Rig r;
  MesAssembler a;
  for (int i = 0; i < 70; ++i) a.push_int(i);
  a.op(OpKind::Ret);
  r.start(a);
  ASSERT_TRUE(r.run(70));
  ASSERT_EQ(r.vm.trace.size(), 64u);
  // PUSH_INT is 5 bytes: entry 0 is instruction 6.
  EXPECT_EQ(r.vm.trace.at(0).pc, 30u);
  EXPECT_EQ(r.vm.trace.at(63).pc, 69u * 5);
  EXPECT_EQ(r.vm.trace.at(63).op, "PUSH_INT");
  EXPECT_EQ(r.vm.trace.at(63).script_name, "main.mes");
  EXPECT_EQ(r.vm.trace.entries().front().pc, 30u);
}

// Each of 300 scripts runs one step. The kept entries must still name scripts s236 to s299
// correctly after later registrations.
TEST(VmRun, TraceNamesStayRightAcrossManyScripts) {
  Rig r;
  MesAssembler a;
  a.push_int(1).op(OpKind::Ret);
  for (int i = 0; i < 300; ++i) {
    r.vm.start_script(make_script(a, "s" + std::to_string(i) + ".mes"));
    ASSERT_TRUE(r.run(1));
  }
  ASSERT_EQ(r.vm.trace.size(), 64u);
  for (std::size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(r.vm.trace.at(i).script_name, "s" + std::to_string(236 + i) + ".mes");
  }
}

// The counter stays at its maximum instead of wrapping to zero.
TEST(VmRun, ExecutedCountSaturates) {
  Rig r;
  r.start(endless_loop());
  r.vm.executed_count = std::numeric_limits<std::uint64_t>::max();
  ASSERT_TRUE(r.run(3));
  EXPECT_EQ(r.vm.executed_count, std::numeric_limits<std::uint64_t>::max());
}

// Pointing script_name at an unregistered name makes the run fail with a lookup error, not a
// decode error.
TEST(VmRun, MissingScriptAndDecodeErrors) {
  Rig r;
  r.start(endless_loop());
  r.vm.state.script_name = "gone.mes";
  EXPECT_EQ(r.run_error(), "script 'gone.mes' is not loaded");

  Rig bad;
  MesAssembler a;
  a.raw(std::string_view("\x44", 1));  // no opcode
  bad.start(a);
  EXPECT_EQ(bad.run_error(), "script error: unknown opcode 0x44 at offset 0x0");
}

// Scripts are keyed by the lowercased name, so "Start.MES" is found as "start.mes". A later
// "START.mes" replaces it under the same key, leaving one entry.
TEST(VmScripts, LookupIgnoresAsciiCaseAndReplaces) {
  Rig r;
  MesAssembler one;
  one.push_int(1).op(OpKind::Ret);
  MesAssembler two;
  two.push_int(2).op(OpKind::Ret);
  r.vm.register_script(make_script(one, "Start.MES"));
  r.vm.state.script_name = "start.mes";
  r.vm.state.wait_state = WaitState::Running{};
  ASSERT_EQ(r.run_error(), "");
  EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(1)}));

  r.vm.register_script(make_script(two, "START.mes"));
  EXPECT_EQ(r.vm.scripts().size(), 1u);
  EXPECT_EQ(r.vm.scripts().begin()->first, "start.mes");
  // A rerun of the replaced script needs an empty stack, pc back at 0 and a Running state.
  r.stack().clear();
  r.vm.state.pc = 0;
  r.vm.state.wait_state = WaitState::Running{};
  ASSERT_EQ(r.run_error(), "");
  EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(2)}));
}

// The copy owns its scripts. After the original Rig is destroyed it still runs, and its trace
// names still resolve. The trace holds four entries because the first push ran before the copy was
// made.
TEST(VmScripts, CopiedVmRunsOnItsOwnScripts) {
  auto original = std::make_unique<Rig>();
  MesAssembler a;
  a.push_int(1).push_int(2).push_int(3).op(OpKind::Ret);
  original->start(a);
  ASSERT_TRUE(original->run(1));
  Vm copy = original->vm;
  original.reset();
  copy.state.wait_state = WaitState::Running{};  // the first run yielded
  RecordingHost host;
  ASSERT_TRUE(copy.run_steps(host, 100));
  EXPECT_EQ(copy.state.eval_stack, (std::vector<VmValue>{I(1), I(2), I(3)}));
  EXPECT_EQ(copy.trace.size(), 4u);  // three pushes and the RET
  EXPECT_EQ(copy.trace.at(3).script_name, "main.mes");
}

// The host is asked only when no registered script matches. The second, differently cased lookup
// finds the loaded script and answers the name it was loaded under.
TEST(VmScripts, FindOrLoadAsksHostOnlyOnce) {
  Rig r;
  MesAssembler a;
  a.op(OpKind::Ret);
  r.host.scripts["Sub.mes"] = make_script(a, "Sub.mes");
  auto first = r.vm.find_or_load_script(as_bytes("Sub.mes"), r.host);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "Sub.mes");
  auto again = r.vm.find_or_load_script(as_bytes("SUB.MES"), r.host);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "Sub.mes");
  EXPECT_EQ(r.host.calls.size(), 1u);
  auto missing = r.vm.find_or_load_script(as_bytes("none.mes"), r.host);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "script 'none.mes' is not loaded");
}

// Starting a TwoTable script under Gen23 switches to the review profile. sysvars grow to 64 and
// keep earlier values, and sysvar 55 gets 87. A second start keeps the value the script set.
TEST(VmScripts, TwoTableStartSwitchesProfileOnce) {
  Rig r(EngineProfile::QuorelGen23);
  r.vm.state.sysvars[50] = I(123);
  MesAssembler a(MesLayout::TwoTable);
  a.op(OpKind::Ret);
  r.start(a);
  EXPECT_EQ(r.vm.state.profile, EngineProfile::VarneEngineReview);
  EXPECT_EQ(r.vm.state.sysvars.size(), 64u);
  EXPECT_EQ(r.vm.state.sysvars[55], I(87));
  EXPECT_EQ(r.vm.state.sysvars[50], I(123));
  r.vm.state.sysvars[55] = I(5);
  r.start(a);
  EXPECT_EQ(r.vm.state.sysvars[55], I(5));
}

// Everything belonging to the run is cleared, and the state is set to Running, while globals
// survive.
TEST(VmScripts, StartScriptResetsRunStateOnly) {
  Rig r;
  r.vm.state.eval_stack = {I(1)};
  r.vm.state.locals = {I(2)};
  r.vm.state.call_stack.push_back({});
  r.vm.state.halted_by_exit = true;
  r.vm.state.wait_state = WaitState::Halted{};
  r.vm.state.globals = {I(3)};
  MesAssembler a;
  a.op(OpKind::Ret);
  r.start(a);
  EXPECT_TRUE(r.vm.state.eval_stack.empty());
  EXPECT_TRUE(r.vm.state.locals.empty());
  EXPECT_TRUE(r.vm.state.call_stack.empty());
  EXPECT_FALSE(r.vm.state.halted_by_exit);
  EXPECT_TRUE(r.vm.state.wait_state.running());
  EXPECT_EQ(r.vm.state.globals, (std::vector<VmValue>{I(3)}));
}

// A library of `procs` procedure definitions, then `tail`.
MesScript library(int procs, bool wait_key_tail, bool fail_tail) {
  // Each loop pass defines procedure 100 + i with a body of just Ret. The tail stores 77 in global
  // 5. fail_tail adds an Add with nothing to pop, and wait_key_tail issues syscall 1 with argument
  // 1.
  MesAssembler a;
  for (int i = 0; i < procs; ++i) {
    const std::string end = "end" + std::to_string(i);
    a.push_int(0).push_int(100 + i).def_proc(end).op(OpKind::Ret).label(end);
  }
  a.push_int(77).push_int(5).op(OpKind::SetGlobal);
  if (fail_tail) a.op(OpKind::Add);
  if (wait_key_tail) a.push_int(1).push_int(0x01).op(OpKind::Syscall);
  a.op(OpKind::Ret);
  return make_script(a, "liblary.lib");
}

// Whether the library halts, waits or fails, run_library restores the caller's place, stack,
// frames and wait. The procedures it defined and the globals it set remain, and the library is
// registered under a case-insensitive name.
TEST(VmLibrary, RestoresCallerOnEveryExit) {
  struct Case {
    const char* name;
    bool wait;
    bool fail;
    std::string error;
  };
  const Case cases[] = {
      {"halts", false, false, ""},
      {"waits", true, false, ""},
      {"fails", false, true, "evaluation stack underflow at liblary.lib+0x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r(EngineProfile::VarneEngineReview);
    MesAssembler main;
    main.push_int(1).push_int(2).op(OpKind::Ret);
    r.start(main);
    // One step moves pc past the start and puts 1 on the stack, so restoring an untouched initial
    // state could not pass by chance.
    ASSERT_TRUE(r.vm.step(r.host));
    r.vm.state.locals = {I(9)};
    r.vm.state.call_stack.push_back(CallFrame{CallKind::ScriptCall, "x.mes", 3, {}});
    r.vm.state.wait_state = WaitState::WaitKey{};
    r.vm.state.halted_by_exit = true;
    const VmState before = r.vm.state;

    auto added = r.vm.run_library(library(5, c.wait, c.fail), r.host);
    if (c.error.empty()) {
      ASSERT_TRUE(added);
      EXPECT_EQ(*added, 5u);
    } else {
      ASSERT_FALSE(added);
      // rfind with position 0 tests for a prefix, because the offset at the end of the message
      // varies.
      EXPECT_EQ(added.error().message().rfind(c.error, 0), 0u) << added.error().message();
    }
    EXPECT_EQ(r.vm.state.script_name, before.script_name);
    EXPECT_EQ(r.vm.state.pc, before.pc);
    EXPECT_EQ(r.vm.state.locals, before.locals);
    EXPECT_EQ(r.vm.state.eval_stack, before.eval_stack);
    EXPECT_EQ(r.vm.state.call_stack, before.call_stack);
    EXPECT_EQ(r.vm.state.wait_state, before.wait_state);
    EXPECT_EQ(r.vm.state.halted_by_exit, true);
    EXPECT_EQ(r.vm.state.procs.size(), 5u);
    EXPECT_EQ(r.vm.state.get_global(5), I(77));
    EXPECT_NE(r.vm.find_script("LIBLARY.LIB"), nullptr);
  }
}

// Only WaitKey and a timer wait whose third field is set end on input; every other state is left
// as it was.
TEST(VmWaits, AcknowledgeInputEndsOnlyClickWaits) {
  struct Case {
    WaitState before;
    WaitState after;
  };
  const Case cases[] = {
      {WaitState::WaitKey{}, WaitState::Running{}},
      {WaitState::WaitTimer{100, 0, true, false}, WaitState::Running{}},
      {WaitState::WaitTimer{100, 0, false, false}, WaitState::WaitTimer{100, 0, false, false}},
      {WaitState::WaitEffect{}, WaitState::WaitEffect{}},
      {WaitState::WaitSelect{1, {}}, WaitState::WaitSelect{1, {}}},
      {WaitState::Halted{}, WaitState::Halted{}},
  };
  for (const Case& c : cases) {
    Rig r;
    r.vm.state.wait_state = c.before;
    r.vm.acknowledge_input();
    EXPECT_EQ(r.vm.state.wait_state, c.after);
  }
}

// choose pushes the choice and resumes only during WaitSelect; in any other state it neither
// pushes nor changes the state.
TEST(VmWaits, ChooseOnlyWhileChoicesWait) {
  struct Case {
    WaitState before;
    WaitState after;
    bool pushed;
  };
  const Case cases[] = {
      {WaitState::WaitSelect{1, {}}, WaitState::Running{}, true},
      {WaitState::WaitKey{}, WaitState::WaitKey{}, false},
      {WaitState::Running{}, WaitState::Running{}, false},
      {WaitState::Halted{}, WaitState::Halted{}, false},
  };
  for (const Case& c : cases) {
    Rig r;
    r.vm.state.wait_state = c.before;
    r.vm.choose(7);
    EXPECT_EQ(r.vm.state.wait_state, c.after);
    EXPECT_EQ(r.stack(), c.pushed ? std::vector<VmValue>{I(7)} : std::vector<VmValue>{});
  }
}

// count_timer_wait adds ms to the elapsed time and answers true once it reaches the limit: 40 + 60
// reaches 100. The sum clamps at UINT32_MAX instead of wrapping. A skip ends the wait at once only
// when the timer's third field is set. Other waits are untouched and answer false.
TEST(VmWaits, TimerWaitsCountAndEnd) {
  struct Case {
    WaitState before;
    std::uint32_t ms;
    bool skip;
    bool over;
    std::uint32_t elapsed_after;  // of the timer, when the wait is one
  };
  const Case cases[] = {
      {WaitState::WaitTimer{100, 40, false, false}, 50, false, false, 90},
      {WaitState::WaitTimer{100, 40, false, false}, 60, false, true, 100},
      {WaitState::WaitTimer{100, 0, true, false}, 1, true, true, 1},
      {WaitState::WaitTimer{100, 0, false, false}, 1, true, false, 1},
      {WaitState::WaitTimer{100, UINT32_MAX - 1, false, false}, 5, false, true, UINT32_MAX},
      {WaitState::WaitKey{}, 500, true, false, 0},
  };
  for (const Case& c : cases) {
    Rig r;
    r.vm.state.wait_state = c.before;
    EXPECT_EQ(r.vm.count_timer_wait(c.ms, c.skip), c.over);
    if (const auto* t = std::get_if<WaitState::WaitTimer>(&r.vm.state.wait_state.value)) {
      EXPECT_EQ(t->elapsed_ms, c.elapsed_after);
    } else {
      EXPECT_EQ(r.vm.state.wait_state, c.before);
    }
  }
}

// end_wait resumes from any wait, and halt sets Halted.
TEST(VmWaits, EndWaitAndHalt) {
  Rig r;
  r.vm.state.wait_state = WaitState::WaitEffect{};
  r.vm.end_wait();
  EXPECT_EQ(r.vm.state.wait_state, WaitState(WaitState::Running{}));
  r.vm.halt();
  EXPECT_EQ(r.vm.state.wait_state, WaitState(WaitState::Halted{}));
}

// Growing from 10 sysvars to 56 keeps the old values, fills new slots with 0, and sets 55 to 87
// only while switching profiles.
TEST(VmProfile, ReviewProfileGrowsSysvarsAndSetsTheTextMode) {
  Rig r;
  r.vm.state.profile = EngineProfile::QuorelGen23;
  r.vm.state.sysvars.assign(10, I(3));
  r.vm.use_review_profile();
  EXPECT_EQ(r.vm.state.profile, EngineProfile::VarneEngineReview);
  ASSERT_EQ(r.vm.state.sysvars.size(), 56u);
  EXPECT_EQ(r.vm.state.sysvars[9], I(3));
  EXPECT_EQ(r.vm.state.sysvars[20], I(0));
  EXPECT_EQ(r.vm.state.sysvars[55], I(87));
  // Already the review profile: the text mode the script set stays.
  r.vm.state.sysvars[55] = I(1);
  r.vm.use_review_profile();
  EXPECT_EQ(r.vm.state.sysvars[55], I(1));
}

// Outside Wait3DMap, finish_map3d does nothing. Inside it, it pushes the result, resumes, and
// stores the position: the first three fields go to sysvars 23 to 25, and fields three to five go
// to sysvars 3, 7 and 10.
TEST(VmWaits, FinishMap3dOnlyInMapWait) {
  Rig r;
  const Map3dPosition pos{4, 5, 2, 15, -300};
  r.vm.finish_map3d(9, pos);
  EXPECT_TRUE(r.stack().empty());
  EXPECT_EQ(r.vm.state.sysvars[23], I(0));

  r.vm.state.wait_state = WaitState::Wait3DMap{};
  r.vm.finish_map3d(9, pos);
  EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(9)}));
  EXPECT_TRUE(r.vm.state.wait_state.running());
  EXPECT_EQ(r.vm.state.sysvars[3], I(2));
  EXPECT_EQ(r.vm.state.sysvars[7], I(15));
  EXPECT_EQ(r.vm.state.sysvars[10], I(-300));
  EXPECT_EQ(r.vm.state.sysvars[23], I(4));
  EXPECT_EQ(r.vm.state.sysvars[24], I(5));
  EXPECT_EQ(r.vm.state.sysvars[25], I(2));
}

// Copies the host's position into sysvars without pushing. The recording host's default position
// leaves sysvar 23 at 0.
TEST(VmWaits, StoreMap3dPositionCopiesHostAnswer) {
  Rig r;
  r.vm.store_map3d_position(r.host);
  EXPECT_EQ(r.vm.state.sysvars[23], I(0));
  r.host.position = Map3dPosition{7, 8, 1, 0, 0};
  r.vm.store_map3d_position(r.host);
  EXPECT_EQ(r.vm.state.sysvars[23], I(7));
  EXPECT_EQ(r.vm.state.sysvars[24], I(8));
  EXPECT_TRUE(r.stack().empty());
}

// With no title menu from the host, the argument is pushed. Otherwise the host's WaitSelect is
// installed and nothing more is pushed.
TEST(VmWaits, TitleMenuWaitInstallsOrPushes) {
  Rig r;
  r.vm.title_menu_wait(r.host, 3);
  EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(3)}));
  const WaitState menu = WaitState::WaitSelect{-100, {{3, "New Game"}, {-1001, "Load"}}};
  r.host.title_answer = menu;
  r.vm.title_menu_wait(r.host, 3);
  EXPECT_EQ(r.vm.state.wait_state, menu);
  EXPECT_EQ(r.stack().size(), 1u);
}

// The default ini answer is I(0), not the given default S("d").
TEST(VmHost, NullHostAnswersEmpty) {
  NullHost h;
  EXPECT_EQ(h.load_script(as_bytes("a.mes")).error().message(), "script 'a.mes' is not loaded");
  EXPECT_FALSE(h.read_data_file("x"));
  EXPECT_EQ(h.ini_get("s", "k", S("d")), I(0));
  EXPECT_EQ(h.title_menu(1), std::nullopt);
  std::vector<VmValue> stack;
  EXPECT_EQ(h.fallback_syscall(4, 0, stack), HostSyscallResult{HostSyscallResult::Unhandled{}});
}

}  // namespace
}  // namespace quorel::testing
