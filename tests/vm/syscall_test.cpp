/*
 * Tests how the VM runs SYSCALL. Pairs with no handler are counted and traced, str operands pop as
 * zero, each failed pop is reported with its label, and the menu-group family selects groups and
 * offers choices. It also covers how host results are applied and the helpers for sub-command
 * tables and labelled argument pops. Each test builds a fresh Rig, usually runs a short assembled
 * script, and then checks VmState, the recorded host calls or the trace.
 */
#include <gtest/gtest.h>

#include "vm/syscall_args.h"
#include "vm/vm_rig.h"

namespace quorel::testing {
namespace {

using Counts = std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t>;

// Each case pushes 11 and runs the same SYSCALL twice, so the count must reach 2 and the 11 must
// survive. The category is traced in hex as a 32-bit value, so -1 prints as 0xffffffff, while the
// sub-command stays in signed decimal.
TEST(Syscall, UnhandledCategoriesAreCountedAndTraced) {
  struct Case {
    std::int32_t category;
    std::int32_t subcmd;
    const char* trace;
  };
  const Case cases[] = {
      {0x0A, 3, "SYSCALL(0x0a:3)"},  // a family not built here
      {0x20, 6, "SYSCALL(0x20:6)"}, {2, 1, "SYSCALL(0x02:1)"},  {9, -4, "SYSCALL(0x09:-4)"},
      {0, 0, "SYSCALL(0x00:0)"},    {33, 7, "SYSCALL(0x21:7)"}, {-1, 5, "SYSCALL(0xffffffff:5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    Rig r;
    MesAssembler a;
    a.push_int(11).syscall(c.category, c.subcmd).syscall(c.category, c.subcmd).op(OpKind::Ret);
    r.start(a);
    ASSERT_EQ(r.run_error(), "");
    EXPECT_EQ(r.vm.state.unhandled_syscalls, (Counts{{{c.category, c.subcmd}, 2}}));
    EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(11)}));
    EXPECT_TRUE(r.host.calls.empty());
    // The last trace entry is the Ret, so size() - 2 is the second SYSCALL.
    const TraceEntry& e = r.vm.trace.at(r.vm.trace.size() - 2);
    EXPECT_EQ(e.op, c.trace);
    EXPECT_TRUE(e.syscall);
    EXPECT_EQ(e.syscall_category, c.category);
    EXPECT_EQ(e.syscall_subcmd, c.subcmd);
    EXPECT_EQ(e.opcode, 0x18);
  }
}

// Neither str converts, not even "7", so the call is counted under (0, 0) and does not fail.
TEST(Syscall, StrOperandsPopAsZero) {
  Rig r;
  MesAssembler a;
  a.push_str("7").push_str("x").op(OpKind::Syscall).op(OpKind::Ret);
  r.start(a);
  ASSERT_EQ(r.run_error(), "");
  EXPECT_EQ(r.vm.state.unhandled_syscalls, (Counts{{{0, 0}, 1}}));
}

// SYSCALL pops the category first. In the first block the 0x0A becomes the category and the
// sub-command pop fails at the SYSCALL's pc, 0x5, just after the 5-byte push. Nothing is counted.
// The third block fails inside MenuGroupSelect at 0xa, after two pushes, and leaves the active
// group at 4.
TEST(Syscall, UnderflowLabels) {
  {
    Rig r;
    MesAssembler a;
    a.push_int(0x0A).op(OpKind::Syscall);
    r.start(a);
    EXPECT_EQ(r.run_error(), "evaluation stack underflow at main.mes+0x5 (SYSCALL.subcmd)");
    EXPECT_TRUE(r.stack().empty());
    EXPECT_EQ(r.vm.trace.at(r.vm.trace.size() - 1).op, "SYSCALL");
    EXPECT_TRUE(r.vm.state.unhandled_syscalls.empty());
  }
  {
    Rig r;
    MesAssembler a;
    a.op(OpKind::Syscall);
    r.start(a);
    EXPECT_EQ(r.run_error(), "evaluation stack underflow at main.mes+0x0 (SYSCALL.category)");
  }
  {
    Rig r;
    MesAssembler a;
    a.syscall(0x01, 0);
    r.start(a);
    r.vm.state.active_menu_group = 4;
    EXPECT_EQ(r.run_error(), "evaluation stack underflow at main.mes+0xa (MenuGroupSelect(0))");
    EXPECT_EQ(r.vm.state.active_menu_group, 4);
  }
}

// Selecting group 5 a second time keeps the group but drops the two entries defined after the
// first select.
TEST(Syscall, MenuGroupSelectEmptiesTheGroup) {
  Rig r;
  MesAssembler a;
  a.push_int(5)
      .syscall(0x01, 0)
      .push_int(1)
      .def_menu("e1")
      .ascii("A")
      .label("e1")
      .push_int(2)
      .def_menu("e2")
      .ascii("B")
      .label("e2")
      .push_int(5)
      .syscall(0x01, 0)
      .op(OpKind::Ret);
  r.start(a);
  ASSERT_EQ(r.run_error(), "");
  EXPECT_EQ(r.vm.state.active_menu_group, 5);
  ASSERT_EQ(r.vm.state.menu_groups.count(5), 1u);
  EXPECT_TRUE(r.vm.state.menu_groups.at(5).empty());
}

// The offer installs WaitSelect with the group and its entries. With group -3 the pushed ids 0 and
// 1 become 1 and 2, while group 3 keeps 0 and 1.
TEST(Syscall, MenuOfferUnderReviewProfile) {
  struct Case {
    std::int32_t group;
    std::vector<MenuChoiceInfo> choices;
  };
  const Case cases[] = {
      {-3, {{1, "A"}, {2, "B"}}},
      {3, {{0, "A"}, {1, "B"}}},
  };
  for (const Case& c : cases) {
    Rig r;
    MesAssembler a(MesLayout::TwoTable);
    a.push_int(c.group)
        .syscall(0x01, 0)
        .push_int(0)
        .def_menu("e1")
        .ascii("A")
        .label("e1")
        .push_int(1)
        .def_menu("e2")
        .ascii("B")
        .label("e2")
        .syscall(0x01, 2)
        .op(OpKind::Ret);
    r.start(a);
    ASSERT_EQ(r.run_error(), "");
    EXPECT_EQ(r.vm.state.wait_state, (WaitState{WaitState::WaitSelect{c.group, c.choices}}));
  }
}

// Group 8 is active but was never defined, so the offer waits with an empty choice list.
TEST(Syscall, MenuOfferOfMissingGroupHasNoChoices) {
  Rig r(EngineProfile::VarneEngineReview);
  r.vm.state.active_menu_group = 8;
  ASSERT_TRUE(r.vm.menu_group_select(2, 0));
  EXPECT_EQ(r.vm.state.wait_state, (WaitState{WaitState::WaitSelect{8, {}}}));
}

// Under QuorelGen1 both 1:2 and 1:9 are only counted, once each, and the script runs on to Ret and
// halts.
TEST(Syscall, MenuOfferOnlyCountsOutsideReviewProfile) {
  Rig r(EngineProfile::QuorelGen1);
  MesAssembler a;
  a.syscall(0x01, 2).syscall(0x01, 9).op(OpKind::Ret);
  r.start(a);
  ASSERT_EQ(r.run_error(), "");
  EXPECT_TRUE(r.vm.state.wait_state.is<WaitState::Halted>());
  EXPECT_EQ(r.vm.state.unhandled_syscalls, (Counts{{{1, 2}, 1}, {{1, 9}, 1}}));
}

// Handled with a value pushes it, and Handled without one pushes nothing. Unhandled counts under
// the given pair, and Wait replaces any wait already installed.
TEST(Syscall, HostResultsAreApplied) {
  Rig r;
  r.vm.apply_host_result({HostSyscallResult::Handled{I(4)}}, 0x1F, 26);
  r.vm.apply_host_result({HostSyscallResult::Handled{}}, 0x1F, 2);
  EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(4)}));
  r.vm.apply_host_result({HostSyscallResult::Unhandled{}}, 0x1F, 99);
  EXPECT_EQ(r.vm.state.unhandled_syscalls, (Counts{{{0x1F, 99}, 1}}));
  r.vm.state.wait_state = WaitState::WaitSelect{1, {{2, "old"}}};
  r.vm.apply_host_result({HostSyscallResult::Wait{WaitState::WaitMovie{}}}, 0x1F, 5);
  EXPECT_EQ(r.vm.state.wait_state, WaitState{WaitState::WaitMovie{}});
}

// Pushing 7 lets the test see that table entry 4 ran.
Result<void, VmError> push_seven(Vm& vm, const SyscallCall&, Host&) {
  vm.push_int(7);
  return {};
}

struct FontForm {
  std::string name;
  std::int32_t style = 0;
};

// Rows are popped in order. The top of the stack fills name and the value below it fills style,
// and each label becomes the underflow detail.
constexpr ArgRow<FontForm> kFontRows[] = {
    {"CFuncFont(0).name", into<&FontForm::name>},
    {"CFuncFont(0).style", into<&FontForm::style>},
};
constexpr ArgRow<FontForm> kStyleRow[] = {{"CFuncFont(0).style", into<&FontForm::style>}};

TEST(SyscallArgs, SubcommandTableAndLabelledPops) {
  Rig r;
  const SubcommandHandler table[] = {{4, push_seven}};
  ASSERT_TRUE(run_subcommand(r.vm, {0x15, 4, 0}, r.host, table));
  EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(7)}));
  ASSERT_TRUE(run_subcommand(r.vm, {20, 9, 0}, r.host, table));
  EXPECT_EQ(r.vm.state.unhandled_syscalls, (Counts{{{20, 9}, 1}}));

  r.vm.state.script_name = "s.mes";
  r.stack() = {I(1), S("name")};
  FontForm form;
  ASSERT_TRUE(take_args(r.vm, 0x20, std::span<const ArgRow<FontForm>>(kFontRows), form));
  EXPECT_EQ(form.name, "name");
  EXPECT_EQ(form.style, 1);
  // kFontRows emptied the stack, so the style pop fails. The 0x20 passed to take_args appears as
  // the offset in the message.
  auto missing = take_args(r.vm, 0x20, std::span<const ArgRow<FontForm>>(kStyleRow), form);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "evaluation stack underflow at s.mes+0x20 (CFuncFont(0).style)");
  r.stack() = {I(1), I(2)};
  // Asking for five values from a stack of two returns both, top first, without an error.
  EXPECT_EQ(r.vm.pop_args(5), (std::vector<VmValue>{I(2), I(1)}));
}

}  // namespace
}  // namespace quorel::testing
