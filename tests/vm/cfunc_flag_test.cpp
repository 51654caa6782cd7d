/*
 * Tests of the flag-save syscall category 0x0E, whose misses are counted under 14. Subcommand 0
 * resizes the four state arrays, 1 and 2 load and store a whole save slot, and 3 to 10 load or
 * store a start/count range of one array. Subcommands 11 to 14 fill or clear arrays depending on
 * the engine profile, and the rest are counted as unhandled. Slots map to host save files named
 * FLAG plus the number padded to three digits, with negatives giving 000. The FlagState tests
 * cover the helpers underneath: text-mode bits, reading a slot with a fallback, and the script
 * name put into a save.
 */
#include <gtest/gtest.h>

#include "vm/flag_rig.h"

namespace quorel::testing {
namespace {

using fixtures::CallLoadScript;
using fixtures::CallReadSaveFile;
using fixtures::CallWriteSaveFile;

// Always passes category 0x0E, so only the subcommand picks the behaviour; returns the error text,
// empty on success.
std::string flag(Rig& r, std::int32_t sub) { return call_flag_family(r, cfunc_flag, 0x0E, sub); }

// given is how many arguments are on the stack, so each label names the first missing one.
// Subcommand 0 pops flag8, flag16, globals, then mem, and the range subcommands pop slot, start,
// then count. After an underflow the popped values stay gone, the host is not called and the rest
// of VmState is unchanged.
TEST(CFuncFlag, UnderflowNamesTheMissingArgument) {
  struct Case {
    std::int32_t sub;
    std::size_t given;  // arguments on the stack
    std::string label;
  };
  std::vector<Case> cases = {
      {0, 0, "CFuncFlag(0).flag8"}, {0, 1, "CFuncFlag(0).flag16"}, {0, 2, "CFuncFlag(0).globals"},
      {0, 3, "CFuncFlag(0).mem"},   {1, 0, "CFuncFlag(1).slot"},   {2, 0, "CFuncFlag(2).slot"},
      {11, 0, "CFuncFlag(11)"},     {12, 0, "CFuncFlag(12)"},
  };
  // Subcommands 3 to 10 all take slot, start and count, so each gets one case per missing
  // argument.
  for (std::int32_t sub = 3; sub <= 10; ++sub) {
    const std::string prefix = "CFuncFlag(" + std::to_string(sub) + ").";
    cases.push_back({sub, 0, prefix + "slot"});
    cases.push_back({sub, 1, prefix + "start"});
    cases.push_back({sub, 2, prefix + "count"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig r = flag_family_rig(kGen23, Values(c.given, I(3)));
    r.vm.state.flag8 = {1, 2};
    const VmState before = r.vm.state;
    EXPECT_EQ(flag(r, c.sub), flag_underflow(c.label));
    EXPECT_TRUE(r.stack().empty());  // what was popped stays popped
    EXPECT_TRUE(r.host.calls.empty());
    VmState after = r.vm.state;
    after.eval_stack = before.eval_stack;
    EXPECT_EQ(after, before);
  }
}

// Sizes are popped flag8 first, then flag16, globals and mem, so I(9) is left behind. Each array
// keeps its leading contents and pads with zeros. Negatives give 0, and flag8 2000000 or mem
// 0x7FFFFFFF both end at 0x100000 entries.
TEST(CFuncFlag, SizesClampAndKeepContents) {
  struct Case {
    const char* what;
    std::int32_t flag8, flag16, globals, mem;
    std::size_t n8, n16, nglobals, nmem;
  };
  const Case cases[] = {
      {"grow", 4, 3, 2, 5, 4, 3, 2, 5},
      {"shrink", 1, 0, 1, 1, 1, 0, 1, 1},
      {"negative empties", -5, -5, -5, -5, 0, 0, 0, 0},
      {"beyond the limit", 2000000, 0, 0, 0x7FFFFFFF, 0x100000, 0, 0, 0x100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first listed argument is the top of the stack.
    Rig r = flag_family_rig(kGen23, {I(9), I(c.mem), I(c.globals), I(c.flag16), I(c.flag8)});
    r.vm.state.flag8 = {7, 8};
    r.vm.state.flag16 = {700, 800};
    r.vm.state.globals = {S("g"), I(5)};
    r.vm.state.mem_buf = {1, 2};
    ASSERT_EQ(flag(r, 0), "");
    EXPECT_EQ(r.stack(), Values{I(9)});
    const VmState& s = r.vm.state;
    ASSERT_EQ(s.flag8.size(), c.n8);
    ASSERT_EQ(s.flag16.size(), c.n16);
    ASSERT_EQ(s.globals.size(), c.nglobals);
    ASSERT_EQ(s.mem_buf.size(), c.nmem);
    if (c.n8 >= 1) {
      EXPECT_EQ(s.flag8[0], 7);
    }
    if (c.n8 >= 3) {
      EXPECT_EQ(s.flag8[2], 0);
    }
    if (c.n16 >= 3) {
      EXPECT_EQ(s.flag16[2], 0);
    }
    if (c.nglobals >= 1) {
      EXPECT_EQ(s.globals[0], S("g"));
    }
    if (c.nmem >= 3) {
      EXPECT_EQ(s.mem_buf.back(), 0);
    }
    EXPECT_TRUE(r.host.calls.empty());
  }
}

// Slot 7 gives FLAG007, -3 gives FLAG000 and 1234 keeps all four digits. The file holds the
// script-level name (main.mes with no frames), then sysvars, flag8, flag16, globals and mem, in
// the layout flag_file_bytes builds.
TEST(CFuncFlag, WholeStoreWritesTheExactFile) {
  struct Case {
    std::int32_t slot;
    std::string file;
  };
  const Case cases[] = {{7, "FLAG007"}, {-3, "FLAG000"}, {1234, "FLAG1234"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Rig r = flag_family_rig(kGen23, {I(c.slot)});
    r.vm.state.sysvars = {I(1), S("ab")};
    r.vm.state.flag8 = {0xFF, 0};
    r.vm.state.flag16 = {0x1234};
    r.vm.state.globals = {I(-2)};
    r.vm.state.mem_buf = {9};
    ASSERT_EQ(flag(r, 2), "");
    const Bytes expected =
        flag_file_bytes({"main.mes", {I(1), S("ab")}, {0xFF, 0}, {0x1234}, {I(-2)}, {9}});
    EXPECT_EQ(r.host.calls, (std::vector<HostCall>{CallWriteSaveFile{c.file, expected}}));
    EXPECT_TRUE(r.stack().empty());
  }
}

// After slot 4 is saved every array is changed and sysvars[50] zeroed. main.mes is registered so
// the load can switch to the saved script without a host load, and the slot is pushed again
// because the store popped it.
TEST(CFuncFlag, StoreThenLoadRestoresTheArrays) {
  Rig r = flag_family_rig(kGen23, {I(4)});
  r.vm.state.flag8 = {1, 2, 3};
  r.vm.state.flag16 = {65535};
  r.vm.state.globals = {S("x"), I(6)};
  r.vm.state.mem_buf = {5, 5};
  ASSERT_EQ(flag(r, 2), "");
  const VmState saved = r.vm.state;
  r.vm.state.flag8.clear();
  r.vm.state.flag16 = {1, 2};
  r.vm.state.globals.clear();
  r.vm.state.mem_buf = {0};
  r.vm.state.sysvars[50] = I(0);
  r.vm.register_script(make_script(MesAssembler().op(OpKind::Ret), "main.mes"));
  r.stack().push_back(I(4));
  ASSERT_EQ(flag(r, 1), "");
  EXPECT_EQ(r.vm.state.flag8, saved.flag8);
  EXPECT_EQ(r.vm.state.flag16, saved.flag16);
  EXPECT_EQ(r.vm.state.globals, saved.globals);
  EXPECT_EQ(r.vm.state.mem_buf, saved.mem_buf);
  // The stored text mode (87) comes back with the loaded bit.
  EXPECT_EQ(r.vm.state.sysvars[50], I(87 | 0x1000));
}

// Without a file, or with one cut to 270 bytes, nothing changes; the cut file also gives an error
// starting with invalid save data. A readable file replaces sysvars and the four arrays, and sets
// 0x1000 at the text-mode index (50, or 55 for review), growing sysvars to reach it. If the named
// script is found or loaded, execution moves to its start with empty stacks and locals. If it is
// not, or the name is empty, the current script stays.
TEST(CFuncFlag, WholeLoad) {
  MesAssembler sub_code;
  sub_code.op(OpKind::Ret);
  struct Case {
    const char* what;
    EngineProfile profile;
    std::optional<Bytes> file;
    bool script_available;
    std::string error;
    bool arrays_loaded;
    bool switched;
    std::vector<HostCall> calls;
  };
  const Bytes good = flag_file_bytes({"sub.mes", {I(3), I(4)}, {9}, {10}, {S("q")}, {11, 12}});
  const Bytes unnamed = flag_file_bytes({"", {I(3), I(4)}, {9}, {10}, {S("q")}, {11, 12}});
  Bytes truncated = good;
  truncated.resize(270);
  const std::vector<HostCall> read = {CallReadSaveFile{"FLAG002"}};
  std::vector<HostCall> read_load = read;
  read_load.push_back(CallLoadScript{Bytes{'s', 'u', 'b', '.', 'm', 'e', 's'}});
  const Case cases[] = {
      {"no file", kGen23, std::nullopt, true, "", false, false, read},
      {"broken file", kGen23, truncated, true, "", false, false, read},
      {"loadable script", kGen23, good, true, "", true, true, read_load},
      {"review profile", kReview, good, true, "", true, true, read_load},
      {"unloadable script", kGen23, good, false, "", true, false, read_load},
      {"no name", kGen1, unnamed, true, "", true, false, read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r = flag_family_rig(c.profile, {I(5), I(2)});
    r.vm.state.call_stack.push_back(CallFrame{CallKind::ScriptCall, "top.mes", 3, {}});
    r.vm.state.locals = {I(1)};
    r.vm.state.wait_state = WaitState::WaitKey{};
    if (c.file) r.host.save_files["FLAG002"] = *c.file;
    if (c.script_available) r.host.scripts["sub.mes"] = make_script(sub_code, "sub.mes");
    VmState before = r.vm.state;
    // Only the slot is popped, so I(5) stays unless the script switches; the wait state is
    // expected unchanged in every case.
    before.eval_stack = {I(5)};
    const std::string error = flag(r, 1);
    if (std::string_view(c.what) == "broken file") {
      EXPECT_EQ(error.rfind("invalid save data: ", 0), 0u) << error;
    } else {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(r.host.calls, c.calls);
    VmState expected = before;
    if (c.arrays_loaded) {
      // sysvars become the file's two values, zeros up to the text-mode index, and 0x1000 there
      // because the file held nothing at that index.
      const std::size_t mode = c.profile == kReview ? 55 : 50;
      expected.sysvars = Values(mode + 1, I(0));
      expected.sysvars[0] = I(3);
      expected.sysvars[1] = I(4);
      expected.sysvars[mode] = I(0x1000);
      expected.flag8 = {9};
      expected.flag16 = {10};
      expected.globals = {S("q")};
      expected.mem_buf = {11, 12};
    }
    if (c.switched) {
      expected.script_name = "sub.mes";
      expected.pc = 0;
      expected.eval_stack.clear();
      expected.call_stack.clear();
      expected.locals.clear();
      // Lookup ignores case: the script was registered as sub.mes.
      EXPECT_NE(r.vm.find_script("SUB.MES"), nullptr);
    }
    EXPECT_EQ(r.vm.state, expected);
  }
}

// The file names Sub.MES and sub.mes is already registered, so no host load is made; execution
// starts at pc 0 and script_name keeps the file's spelling.
TEST(CFuncFlag, WholeLoadUsesAnAlreadyLoadedScript) {
  Rig r = flag_family_rig(kGen23, {I(0)});
  r.host.save_files["FLAG000"] = flag_file_bytes({"Sub.MES", {}, {}, {}, {}, {}});
  r.vm.register_script(make_script(MesAssembler().op(OpKind::Ret), "sub.mes"));
  ASSERT_EQ(flag(r, 1), "");
  EXPECT_EQ(r.host.calls, (std::vector<HostCall>{CallReadSaveFile{"FLAG000"}}));
  EXPECT_EQ(r.vm.state.script_name, "Sub.MES");
  EXPECT_EQ(r.vm.state.pc, 0u);
}

// One flag8 range-load case; the slot is pushed on top of start and count.
struct RangeCase {
  const char* what;
  std::int32_t start, count;
  std::optional<Bytes> file_flag8;  // none: no file
  Bytes before;
  Bytes after;
  bool reads;  // whether the file is consulted at all
};

// Subcommand 3 copies file flag8[start, start + count) into the VM's flag8. With a readable file
// the array grows with zeros to start + count, capped at 0x100000, even where the file is shorter:
// start 2, count 2 on {1} gives {1, 0, 12, 13}. A negative start is read as 0, and a negative
// count neither copies nor grows. Without a file nothing changes, though the host is still asked.
TEST(CFuncFlag, RangeLoadOfFlag8) {
  // {1} grown to the array limit: the end of a range past it.
  Bytes to_limit(0x100000, 0);
  to_limit[0] = 1;
  const RangeCase cases[] = {
      {"inside", 1, 2, Bytes{10, 11, 12, 13}, {1, 2, 3, 4}, {1, 11, 12, 4}, true},
      {"grows the array", 2, 2, Bytes{10, 11, 12, 13}, {1}, {1, 0, 12, 13}, true},
      {"file shorter than the range", 0, 4, Bytes{10, 11}, {1, 2, 3, 4}, {10, 11, 3, 4}, true},
      {"negative start counts from 0", -4, 1, Bytes{10}, {1, 2}, {10, 2}, true},
      {"no file grows nothing", 0, 3, std::nullopt, {1}, {1}, true},
      {"empty range grows to its start", 10, 0, Bytes{10}, {}, Bytes(10, 0), true},
      {"empty range without a file grows nothing", 10, 0, std::nullopt, {}, {}, true},
      {"negative count", 0, -1, Bytes{10}, {1}, {1}, true},
      {"start beyond the limit grows to the limit", 0x100001, 5, Bytes{10}, {1}, to_limit, true},
      {"start + count summed in 64 bits", 0x7FFFFFFF, 0x7FFFFFFF, Bytes{10}, {1}, to_limit, true},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r = flag_family_rig(kGen23, {I(c.count), I(c.start), I(12)});
    r.vm.state.flag8 = c.before;
    if (c.file_flag8)
      r.host.save_files["FLAG012"] = flag_file_bytes({"f", {}, *c.file_flag8, {}, {}, {}});
    ASSERT_EQ(flag(r, 3), "");
    EXPECT_EQ(r.vm.state.flag8, c.after);
    EXPECT_EQ(r.host.calls.size(), c.reads ? 1u : 0u);
    EXPECT_TRUE(r.stack().empty());
  }
}

// Start 0xFFFFE leaves two entries below the limit: those two take the file's 7s, the entry before
// stays 0, and the rest of the huge count is cut.
TEST(CFuncFlag, RangeLoadToTheLimit) {
  Rig r = flag_family_rig(kGen23, {I(0x7FFFFFFF), I(0xFFFFE), I(1)});
  r.host.save_files["FLAG001"] = flag_file_bytes({"f", {}, Bytes(0x100000, 7), {}, {}, {}});
  ASSERT_EQ(flag(r, 3), "");
  ASSERT_EQ(r.vm.state.flag8.size(), 0x100000u);
  EXPECT_EQ(r.vm.state.flag8[0xFFFFD], 0);
  EXPECT_EQ(r.vm.state.flag8[0xFFFFE], 7);
  EXPECT_EQ(r.vm.state.flag8[0xFFFFF], 7);
}

// 100 zero bytes do not parse as a save, so the range load leaves flag8 alone and reports no
// error.
TEST(CFuncFlag, RangeLoadIgnoresABrokenFile) {
  Rig r = flag_family_rig(kGen23, {I(3), I(0), I(1)});
  r.host.save_files["FLAG001"] = Bytes(100, 0);
  r.vm.state.flag8 = {1};
  ASSERT_EQ(flag(r, 3), "");
  EXPECT_EQ(r.vm.state.flag8, Bytes{1});
}

// Subcommands 5, 7 and 9 load ranges of flag16, globals and mem. For flag16, index 0 ends as 0.
// The globals range 1 to 3 copies only the two entries the file has and leaves index 3 alone. For
// mem, start 2 and count 5 copies the file's one byte at index 2 and pads to 7 entries.
TEST(CFuncFlag, RangeLoadsOfTheOtherArrays) {
  const FlagFileSpec file{"f", {I(1)}, {1, 2}, {500, 600, 700}, {S("a"), I(8), S("c")}, {4, 5, 6}};
  {
    Rig r = flag_family_rig(kGen23, {I(2), I(1), I(0)});
    r.host.save_files["FLAG000"] = flag_file_bytes(file);
    ASSERT_EQ(flag(r, 5), "");
    EXPECT_EQ(r.vm.state.flag16, (std::vector<std::uint16_t>{0, 600, 700}));
  }
  {
    Rig r = flag_family_rig(kGen23, {I(3), I(1), I(0)});
    r.vm.state.globals = {I(-1), I(-1), I(-1), I(-1), I(-1)};
    r.host.save_files["FLAG000"] = flag_file_bytes(file);
    ASSERT_EQ(flag(r, 7), "");
    EXPECT_EQ(r.vm.state.globals, (Values{I(-1), I(8), S("c"), I(-1), I(-1)}));
  }
  {
    Rig r = flag_family_rig(kGen23, {I(5), I(2), I(0)});
    r.host.save_files["FLAG000"] = flag_file_bytes(file);
    ASSERT_EQ(flag(r, 9), "");
    EXPECT_EQ(r.vm.state.mem_buf, (Bytes{0, 0, 6, 0, 0, 0, 0}));
  }
  {  // untouched arrays stay as they were
    Rig r = flag_family_rig(kGen23, {I(5), I(0), I(0)});
    r.vm.state.flag8 = {9};
    r.host.save_files["FLAG000"] = flag_file_bytes(file);
    ASSERT_EQ(flag(r, 9), "");
    EXPECT_EQ(r.vm.state.flag8, Bytes{9});
  }
}

// The even subcommands 4 to 10 read the slot file as a base and overwrite the range from the VM.
// Entries past the VM's array are written as zeros (I(0) for globals), and the base grows to start
// + count. With no file the base is the current state, named main.mes. An empty range only grows
// the base to its start, and a negative count writes the base unchanged. Slot -1 maps to FLAG000.
TEST(CFuncFlag, RangeStores) {
  const FlagFileSpec stored{"keep.mes", {I(1)}, {1, 2, 3}, {100}, {I(7)}, {4}};
  struct Case {
    const char* what;
    std::int32_t sub, start, count;
    bool file_exists;
    FlagFileSpec written;
  };
  // The VM: flag8 {50, 51}, flag16 {900, 901, 902}, globals {S("v")}, mem {60}.
  const Case cases[] = {
      {"flag8 inside", 4, 1, 1, true, {"keep.mes", {I(1)}, {1, 51, 3}, {100}, {I(7)}, {4}}},
      {"flag8 past the VM writes zeros",
       4,
       1,
       3,
       true,
       {"keep.mes", {I(1)}, {1, 51, 0, 0}, {100}, {I(7)}, {4}}},
      {"flag16 grows the base",
       6,
       1,
       2,
       true,
       {"keep.mes", {I(1)}, {1, 2, 3}, {100, 901, 902}, {I(7)}, {4}}},
      {"globals", 8, 0, 2, true, {"keep.mes", {I(1)}, {1, 2, 3}, {100}, {S("v"), I(0)}, {4}}},
      {"mem", 10, 0, 1, true, {"keep.mes", {I(1)}, {1, 2, 3}, {100}, {I(7)}, {60}}},
      {"no file: the current state",
       4,
       0,
       1,
       false,
       {"main.mes", {I(2)}, {50, 51}, {900, 901, 902}, {S("v")}, {60}}},
      {"empty range writes the base grown to its start",
       4,
       4,
       0,
       true,
       {"keep.mes", {I(1)}, {1, 2, 3, 0}, {100}, {I(7)}, {4}}},
      {"empty range without a file writes the current state",
       4,
       0,
       0,
       false,
       {"main.mes", {I(2)}, {50, 51}, {900, 901, 902}, {S("v")}, {60}}},
      {"negative count writes the base unchanged",
       6,
       0,
       -3,
       true,
       {"keep.mes", {I(1)}, {1, 2, 3}, {100}, {I(7)}, {4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r = flag_family_rig(kGen23, {I(c.count), I(c.start), I(-1)});
    r.vm.state.sysvars = {I(2)};
    r.vm.state.flag8 = {50, 51};
    r.vm.state.flag16 = {900, 901, 902};
    r.vm.state.globals = {S("v")};
    r.vm.state.mem_buf = {60};
    if (c.file_exists) r.host.save_files["FLAG000"] = flag_file_bytes(stored);
    ASSERT_EQ(flag(r, c.sub), "");
    EXPECT_EQ(r.host.calls,
              (std::vector<HostCall>{CallReadSaveFile{"FLAG000"},
                                     CallWriteSaveFile{"FLAG000", flag_file_bytes(c.written)}}));
  }
}

// The base mem {4} grows to the 0x100000 limit with zeros; the range starts past the limit, so the
// VM's 60 is never copied.
TEST(CFuncFlag, RangeStoreSumsStartAndCountIn64Bits) {
  // 0x7FFFFFFF + 0x7FFFFFFF wraps to -2 in 32 bits; the end is the limit.
  Rig r = flag_family_rig(kGen23, {I(0x7FFFFFFF), I(0x7FFFFFFF), I(0)});
  r.vm.state.mem_buf = {60};
  r.host.save_files["FLAG000"] = flag_file_bytes({"keep.mes", {}, {}, {}, {}, {4}});
  ASSERT_EQ(flag(r, 10), "");
  Bytes mem(0x100000, 0);
  mem[0] = 4;
  EXPECT_EQ(r.host.calls,
            (std::vector<HostCall>{
                CallReadSaveFile{"FLAG000"},
                CallWriteSaveFile{"FLAG000", flag_file_bytes({"keep.mes", {}, {}, {}, {}, mem})}}));
}

// 11 fills every flag8 entry with the popped value's low byte (0x1234 gives 0x34), and 12 fills
// flag16 (0x12345 gives 0x2345); both keep the array's size. 13 zeroes all four arrays in place
// without popping in gen23 and review, and is unhandled in gen1. 14 pops up to three values in
// review only, emptying a shorter stack without error. Unhandled subcommands leave the stack alone
// and are counted under {14, sub}.
TEST(CFuncFlag, FillsAndProfileSubcommands) {
  struct Case {
    const char* what;
    EngineProfile profile;
    std::int32_t sub;
    Values stack;
    Values stack_after;
    Bytes flag8;
    std::vector<std::uint16_t> flag16;
    Values globals;
    Bytes mem;
    Counts unhandled;
  };
  // Before: flag8 {1, 2}, flag16 {3}, globals {S("s"), I(4)}, mem {5, 6}.
  const Bytes f8{1, 2};
  const std::vector<std::uint16_t> f16{3};
  const Values g{S("s"), I(4)};
  const Bytes m{5, 6};
  const Case cases[] = {
      {"11 with -1", kGen1, 11, {I(-1)}, {}, {0xFF, 0xFF}, f16, g, m, {}},
      {"11 low byte", kGen23, 11, {I(0x1234)}, {}, {0x34, 0x34}, f16, g, m, {}},
      {"12 with -1", kGen23, 12, {I(-1)}, {}, f8, {0}, g, m, {}},
      {"12 low 16 bits", kGen1, 12, {I(0x12345)}, {}, f8, {0x2345}, g, m, {}},
      {"13 clears", kGen23, 13, {I(9)}, {I(9)}, {0, 0}, {0}, {I(0), I(0)}, {0, 0}, {}},
      {"13 review clears", kReview, 13, {}, {}, {0, 0}, {0}, {I(0), I(0)}, {0, 0}, {}},
      {"13 gen1 unhandled", kGen1, 13, {I(9)}, {I(9)}, f8, f16, g, m, {{{14, 13}, 1}}},
      {"14 review pops three", kReview, 14, {I(1), I(2), I(3), I(4)}, {I(1)}, f8, f16, g, m, {}},
      {"14 review short stack", kReview, 14, {I(1)}, {}, f8, f16, g, m, {}},
      {"14 gen23 unhandled",
       kGen23,
       14,
       {I(1), I(2)},
       {I(1), I(2)},
       f8,
       f16,
       g,
       m,
       {{{14, 14}, 1}}},
      {"15 unhandled", kReview, 15, {I(1)}, {I(1)}, f8, f16, g, m, {{{14, 15}, 1}}},
      {"-1 unhandled", kGen1, -1, {}, {}, f8, f16, g, m, {{{14, -1}, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r = flag_family_rig(c.profile, c.stack);
    r.vm.state.flag8 = f8;
    r.vm.state.flag16 = f16;
    r.vm.state.globals = g;
    r.vm.state.mem_buf = m;
    ASSERT_EQ(flag(r, c.sub), "");
    EXPECT_EQ(r.stack(), c.stack_after);
    EXPECT_EQ(r.vm.state.flag8, c.flag8);
    EXPECT_EQ(r.vm.state.flag16, c.flag16);
    EXPECT_EQ(r.vm.state.globals, c.globals);
    EXPECT_EQ(r.vm.state.mem_buf, c.mem);
    EXPECT_EQ(r.vm.state.unhandled_syscalls, c.unhandled);
    EXPECT_TRUE(r.host.calls.empty());
  }
}

// Called with category 0x33, the miss is still counted under 14, the flag category, not under the
// caller's number.
TEST(CFuncFlag, CountedUnderItsOwnCategoryWhoeverCalls) {
  Rig r = flag_family_rig(kGen1);
  ASSERT_EQ(call_flag_family(r, cfunc_flag, 0x33, 13), "");
  EXPECT_EQ(r.vm.state.unhandled_syscalls, (Counts{{{14, 13}, 1}}));
}

// The script pushes 3 and stores slot 3 as FLAG003. It then hits unknown subcommand 20, which is
// counted but does not stop the run.
TEST(CFuncFlag, ReachedThroughTheSyscallInstruction) {
  Rig r(kGen23);
  MesAssembler a;
  a.args({3}).syscall(0x0E, 2).syscall(0x0E, 20).op(OpKind::Ret);
  r.start(a);
  ASSERT_EQ(r.run_error(), "");
  EXPECT_EQ(r.host.calls_of<CallWriteSaveFile>().size(), 1u);
  EXPECT_EQ(r.host.calls_of<CallWriteSaveFile>()[0].name, "FLAG003");
  EXPECT_EQ(r.vm.state.unhandled_syscalls, (Counts{{{14, 20}, 1}}));
}

// set_text_mode_bits grows sysvars to reach the profile's text-mode index (gen23 ends with 51
// entries, review with 56), reads a Str there as 0, and stores an Int. It returns the old value
// with the bits ORed in, even when clearing: clearing 0x1000 from 0x1021 returns 0x1021 and stores
// 0x21.
TEST(FlagState, TextModeBits) {
  struct Case {
    const char* what;
    EngineProfile profile;
    Values sysvars;
    std::uint32_t bits;
    bool set;
    std::int32_t answer;
    VmValue stored;
    std::size_t size_after;
  };
  const Case cases[] = {
      {"set on a short array", kGen23, {I(1)}, 0x1000, true, 0x1000, I(0x1000), 51},
      {"set keeps other bits", kGen1, Values(64, I(0x21)), 0x1000, true, 0x1021, I(0x1021), 64},
      {"clear", kGen23, Values(64, I(0x1021)), 0x1000, false, 0x1021, I(0x21), 64},
      {"a Str counts as 0", kReview, Values(56, S("x")), 4, true, 4, I(4), 56},
      {"review index", kReview, {}, 1, true, 1, I(1), 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r = flag_family_rig(c.profile);
    r.vm.state.sysvars = c.sysvars;
    EXPECT_EQ(set_text_mode_bits(r.vm, c.bits, c.set), c.answer);
    ASSERT_EQ(r.vm.state.sysvars.size(), c.size_after);
    EXPECT_EQ(r.vm.state.sysvars[static_cast<std::size_t>(r.vm.state.text_mode_index())], c.stored);
  }
}

// read_flag_slot gives back flag_state, the VM's current state, when the slot file is missing or,
// as with three bytes, unreadable; slot -9 reads FLAG000.
TEST(FlagState, ReadFlagSlotFallsBackToTheCurrentState) {
  Rig r = flag_family_rig(kGen23);
  r.vm.state.flag8 = {4};
  const FlagStateFile current = flag_state(r.vm);
  EXPECT_EQ(current.name, "main.mes");
  EXPECT_EQ(current.flag8, Bytes{4});
  EXPECT_EQ(read_flag_slot(r.vm, 1, r.host), current);
  r.host.save_files["FLAG001"] = Bytes{1, 2, 3};
  EXPECT_EQ(read_flag_slot(r.vm, 1, r.host), current);
  r.host.save_files["FLAG000"] = flag_file_bytes({"other.mes", {}, {8}, {}, {}, {}});
  const FlagStateFile read = read_flag_slot(r.vm, -9, r.host);
  EXPECT_EQ(read.name, "other.mes");
  EXPECT_EQ(read.flag8, Bytes{8});
}

// The name is taken from the frame just above the innermost ScriptCall, or from the bottom frame
// when there is no ScriptCall. With no frame to take it from, as with no frames or an innermost
// ScriptCall, the current script main.mes is used. flag_state uses the same name.
TEST(FlagState, ScriptLevelName) {
  using K = CallKind;
  struct Case {
    const char* what;
    std::vector<std::pair<K, const char*>> frames;  // outermost first
    std::string expected;
  };
  const Case cases[] = {
      {"no frames", {}, "main.mes"},
      {"innermost script call", {{K::Procedure, "a"}, {K::ScriptCall, "b"}}, "main.mes"},
      {"procedure in a called script", {{K::ScriptCall, "a"}, {K::Procedure, "b"}}, "b"},
      {"chain of procedures",
       {{K::ScriptCall, "a"}, {K::Procedure, "b"}, {K::Procedure, "c"}},
       "b"},
      {"library in a procedure",
       {{K::ScriptCall, "a"}, {K::Procedure, "b"}, {K::LibraryLoad, "c"}},
       "b"},
      {"no script call at all", {{K::Procedure, "a"}, {K::LibraryLoad, "b"}}, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r = flag_family_rig(kGen23);
    for (const auto& [kind, name] : c.frames) {
      r.vm.state.call_stack.push_back(CallFrame{kind, name, 0, {}});
    }
    EXPECT_EQ(script_level_name(r.vm), c.expected);
    EXPECT_EQ(flag_state(r.vm).name, c.expected);
  }
}

}  // namespace
}  // namespace quorel::testing
