/*
 * Tests of the save family numbered 0x1C, which keeps a table of value records keyed by group and
 * slot. The family writes and reads that table as SaveDataNNN.dat files, copies records to and
 * from globals, and stores and restores the call stack through group 0xFFFF. Each test builds a
 * rig with flag_family_rig for a profile and stack and calls one subcommand through the save
 * helper. It then checks the returned error text, the stack, globals, table and recorded host
 * calls. Failures are expected to leave the table unchanged, and for restores the whole VM state.
 */
#include <gtest/gtest.h>

#include "vm/flag_rig.h"

namespace quorel::testing {
namespace {

using fixtures::CallLoadScript;
using fixtures::CallReadSaveFile;
using fixtures::CallWriteSaveFile;

// Runs one save subcommand under category 0x1C and returns its error text, which is empty on
// success.
std::string save(Rig& r, std::int32_t sub) { return call_flag_family(r, cfunc_save, 0x1C, sub); }

// Each case gives `given` Int arguments, and the label names the argument the subcommand pops
// next; sub 2, for example, pops start_global, then group, then slot. An underflow must still
// leave the stack consumed, make no host call and add no record.
TEST(CFuncSave, UnderflowNamesTheMissingArgument) {
  struct Case {
    std::int32_t sub;
    std::size_t given;
    const char* label;
  };
  const Case cases[] = {
      {0, 0, "CFuncSave(0).idx"},          {1, 0, "CFuncSave(1).idx"},
      {2, 0, "CFuncSave(2).start_global"}, {2, 1, "CFuncSave(2).group"},
      {2, 2, "CFuncSave(2).slot"},         {3, 1, "CFuncSave(3).group"},
      {4, 1, "CFuncSave(4).count"},        {4, 3, "CFuncSave(4).slot"},
      {5, 1, "CFuncSave(5).slot"},         {6, 0, "CFuncSave(6).group"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig r = flag_family_rig(kGen23, Values(c.given, I(1)));
    EXPECT_EQ(save(r, c.sub), flag_underflow(c.label));
    EXPECT_TRUE(r.stack().empty());
    EXPECT_TRUE(r.host.calls.empty());
    EXPECT_TRUE(r.vm.state.save_metadata.records.empty());
  }
}

// Sub 0 pops the file index and writes SaveData007.dat, with the index padded to three digits. The
// file starts with a le32 record count. Each record then has a le32 key with the group in the high
// 16 bits and the slot in the low, (1 << 16) | 2 = 0x10002, followed by a le32 value count and the
// values. Sub 1 reads the file back into the cleared table.
TEST(CFuncSave, WriteIsExactAndReadsBack) {
  Rig r = flag_family_rig(kGen23, {I(7)});
  r.vm.state.save_metadata.put(1, 2, {I(5), S("ab")});
  ASSERT_EQ(save(r, 0), "");
  const Bytes expected =
      ByteBuilder().le32(1).le32(0x10002).le32(2).int_value(5).str_value("ab").build();
  EXPECT_EQ(r.host.calls, (std::vector<HostCall>{CallWriteSaveFile{"SaveData007.dat", expected}}));
  r.vm.state.save_metadata.records.clear();
  r.stack().push_back(I(7));
  ASSERT_EQ(save(r, 1), "");
  EXPECT_EQ(*r.vm.state.save_metadata.get(1, 2), (Values{I(5), S("ab")}));
}

// Index -4 reads SaveData000.dat. A missing file is not an error and changes nothing. A file that
// claims two records but ends after the count fails with an invalid save data message and leaves
// the table as before.
TEST(CFuncSave, ReadFailuresKeepTheTable) {
  Rig r = flag_family_rig(kGen23, {I(-4)});
  r.vm.state.save_metadata.put(0, 0, {I(1)});
  const SaveMetadataTable before = r.vm.state.save_metadata;
  ASSERT_EQ(save(r, 1), "");  // no file
  EXPECT_EQ(r.host.calls, (std::vector<HostCall>{CallReadSaveFile{"SaveData000.dat"}}));
  r.host.save_files["SaveData000.dat"] = ByteBuilder().le32(2).build();
  r.stack().push_back(I(0));
  EXPECT_EQ(save(r, 1).rfind("invalid save data: ", 0), 0u);
  EXPECT_EQ(r.vm.state.save_metadata, before);
}

// Stack vectors list the value popped first at the end, so sub 2 here pops start_global, then
// group, then slot. It pushes 1 when the record exists and 0 when it does not. No table edit in
// this test makes a host call.
TEST(CFuncSave, TableOperations) {
  Rig r = flag_family_rig(kGen23);
  SaveMetadataTable& t = r.vm.state.save_metadata;
  t.put(0xFFFF, 3, {I(10), I(11), S("z")});
  // Group -1 addresses group 0xFFFF; start -2 drops the first two values.
  r.stack() = {I(3), I(-1), I(-2)};
  ASSERT_EQ(save(r, 2), "");
  EXPECT_EQ(r.stack(), Values{I(1)});
  EXPECT_EQ(r.vm.state.globals.at(0), S("z"));
  r.stack() = {I(4), I(-1), I(0)};
  ASSERT_EQ(save(r, 2), "");
  EXPECT_EQ(r.stack(), Values{I(0)});
  // Group entries land in globals 5.. and their count is pushed.
  t.put(2, 9, {});
  t.put(2, 1, {I(1)});
  // Sub 3 pops start global 5 and then group 2, writes the group's slot numbers in ascending
  // order, 1 before 9, and pushes how many there were.
  r.stack() = {I(2), I(5)};
  ASSERT_EQ(save(r, 3), "");
  EXPECT_EQ(r.stack(), Values{I(2)});
  EXPECT_EQ(r.vm.state.globals.at(5), I(1));
  EXPECT_EQ(r.vm.state.globals.at(6), I(9));
  // Globals to a record: out-of-range indices give Int 0, 5000 is cut to 4096.
  r.vm.state.globals = {I(7), I(8)};
  // Sub 4 pops first global -1, count 3, group 2 and slot 6, so it reads globals -1, 0 and 1 into
  // record (2, 6).
  r.stack() = {I(6), I(2), I(3), I(-1)};
  ASSERT_EQ(save(r, 4), "");
  EXPECT_EQ(*t.get(2, 6), (Values{I(0), I(7), I(8)}));
  r.stack() = {I(7), I(2), I(5000), I(0)};
  ASSERT_EQ(save(r, 4), "");
  EXPECT_EQ(t.get(2, 7)->size(), 4096u);
  // Sub 5 pops group 2, then slot 7, and deletes that record.
  r.stack() = {I(7), I(2)};
  ASSERT_EQ(save(r, 5), "");
  EXPECT_EQ(t.get(2, 7), nullptr);
  ASSERT_EQ(save(r, 11), "");  // drops the empty record of slot 9
  EXPECT_EQ(t.get(2, 9), nullptr);
  r.stack() = {I(0x10002)};  // only the low 16 bits of a group count
  // Sub 6 removes every record of group 2, which by now means slots 1 and 6.
  ASSERT_EQ(save(r, 6), "");
  EXPECT_EQ(t.group_entries(2).size(), 0u);
  // Sub 7 empties the whole table.
  ASSERT_EQ(save(r, 7), "");
  EXPECT_TRUE(t.records.empty());
  EXPECT_TRUE(r.host.calls.empty());
}

// Under the gen1 profile, sub 11 is only counted as unhandled and keeps the empty record. A call
// that reaches the family as 0x40 is still counted under 28, the family's own number. Neither call
// touches the stack.
TEST(CFuncSave, ProfileAndUnknownSubcommands) {
  Rig r = flag_family_rig(kGen1, {I(1)});
  r.vm.state.save_metadata.put(1, 1, {});
  ASSERT_EQ(save(r, 11), "");
  ASSERT_EQ(call_flag_family(r, cfunc_save, 0x40, 12), "");
  EXPECT_EQ(r.vm.state.unhandled_syscalls, (Counts{{{28, 11}, 1}, {{28, 12}, 1}}));
  EXPECT_NE(r.vm.state.save_metadata.get(1, 1), nullptr);
  EXPECT_EQ(r.stack(), Values{I(1)});
}

// store_call_stack writes one record per frame into group 0xFFFF and returns how many it wrote. A
// record holds a script name, a number and a flag. Earlier frames store their return pc cut to 32
// bits with flag 0, while the last stores system variable 48, here 12, with flag 1. Sub 9
// restores: the last record's script starts at pc 0, the earlier records become ScriptCall frames,
// and the stack, locals and wait are cleared.
TEST(CallStack, StoreAndRestoreRoundTrip) {
  Rig r = flag_family_rig(kGen23, {I(99)});
  r.vm.state.sysvars[48] = I(12);
  r.vm.state.call_stack = {CallFrame{CallKind::ScriptCall, "a.mes", 0x1'0000'0005, {}},
                           CallFrame{CallKind::Procedure, "b.mes", 7, {I(1)}}};
  EXPECT_EQ(store_call_stack(r.vm), 2u);
  const SaveMetadataTable& t = r.vm.state.save_metadata;
  EXPECT_EQ(*t.get(0xFFFF, 0), (Values{S("a.mes"), I(5), I(0)}));
  EXPECT_EQ(*t.get(0xFFFF, 1), (Values{S("b.mes"), I(12), I(1)}));
  for (const char* name : {"a.mes", "b.mes"}) {
    r.host.scripts[name] = make_script(MesAssembler().op(OpKind::Ret), name);
  }
  r.vm.state.wait_state = WaitState::WaitKey{};
  r.vm.state.locals = {I(3)};
  ASSERT_EQ(save(r, 9), "");
  EXPECT_EQ(r.vm.state.script_name, "b.mes");
  EXPECT_EQ(r.vm.state.pc, 0u);
  EXPECT_EQ(r.vm.state.call_stack,
            (std::vector<CallFrame>{CallFrame{CallKind::ScriptCall, "a.mes", 5, {}}}));
  EXPECT_TRUE(r.stack().empty());
  EXPECT_TRUE(r.vm.state.locals.empty());
  EXPECT_TRUE(r.vm.state.wait_state.running());
}

// With no frames, sub 8 stores the current script alone as the flag-1 record. Restoring it returns
// a value holding true and makes no host call, since main.mes is already registered.
TEST(CallStack, EmptyStackStoresTheCurrentScript) {
  Rig r = flag_family_rig(kGen23);
  r.vm.register_script(make_script(MesAssembler().op(OpKind::Ret), "main.mes"));
  r.vm.state.sysvars[48] = I(0);
  ASSERT_EQ(save(r, 8), "");
  EXPECT_EQ(*r.vm.state.save_metadata.get(0xFFFF, 0), (Values{S("main.mes"), I(0), I(1)}));
  r.vm.state.pc = 9;
  auto restored = restore_call_stack(r.vm, r.host);
  ASSERT_TRUE(restored);
  EXPECT_TRUE(*restored);
  EXPECT_EQ(r.vm.state.pc, 0u);
  EXPECT_TRUE(r.host.calls.empty());
}

// An empty table restores nothing and yields false without an error. If any record names a script
// that is neither registered nor offered by the host, the restore fails before changing anything:
// the whole VmState still equals its copy, even though a.mes could have been loaded.
TEST(CallStack, RestoreIsAllOrNothing) {
  Rig r = flag_family_rig(kGen23, {I(1)});
  auto nothing = restore_call_stack(r.vm, r.host);
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing);
  r.vm.state.save_metadata.put(0xFFFF, 0, {S("a.mes"), I(4), I(0)});
  r.vm.state.save_metadata.put(0xFFFF, 1, {S("gone.mes"), I(0), I(1)});
  r.host.scripts["a.mes"] = make_script(MesAssembler().op(OpKind::Ret), "a.mes");
  r.vm.state.call_stack = {CallFrame{CallKind::Procedure, "x", 1, {}}};
  const VmState before = r.vm.state;
  EXPECT_EQ(save(r, 9), "script 'gone.mes' is not loaded");
  EXPECT_EQ(r.vm.state, before);
}

// Sub 10 resumes at a message: the number in the flag-1 record indexes the script's message table,
// which table1 builds here from m0 and m1. Index 1 moves pc to m1's offset. An index past the
// table, a negative index, a flag-0 record and a two-value record all leave pc at 0x40.
TEST(CFuncSave, ResumeAtTheSavedMessage) {
  MesAssembler a;
  a.op(OpKind::Ret).label("m0").op(OpKind::Ret).label("m1").op(OpKind::Ret);
  a.table1("m0").table1("m1");
  struct Case {
    const char* what;
    Values record;
    std::uint64_t pc;
  };
  const Case cases[] = {
      {"message 1", {S("main.mes"), I(1), I(1)}, a.offset_of("m1")},
      {"past the table", {S("main.mes"), I(2), I(1)}, 0x40},
      {"negative", {S("main.mes"), I(-1), I(1)}, 0x40},
      {"frame record", {S("main.mes"), I(0), I(0)}, 0x40},
      {"short record", {S("main.mes"), I(0)}, 0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r = flag_family_rig(kGen23);
    r.vm.register_script(make_script(a, "main.mes"));
    r.vm.state.save_metadata.put(0xFFFF, 0, c.record);
    ASSERT_EQ(save(r, 10), "");
    EXPECT_EQ(r.vm.state.pc, c.pc);
    EXPECT_TRUE(r.stack().empty());
  }
}

}  // namespace
}  // namespace quorel::testing
