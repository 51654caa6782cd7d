/*
 * Tests the VM's read-ahead helpers, which decode from the current pc without running anything.
 * ask assembles a script, places pc and collects four answers: the kinds lookahead(4) yields,
 * whether the next entries store sysvar 18, whether the next instruction consumes a value, and the
 * value sysvar 18 is compared with. The cases show which instructions lookahead leaves out, where
 * it stops and how much raw decoding it allows.
 */
#include <gtest/gtest.h>

#include <functional>

#include "vm/vm_rig.h"

namespace quorel::testing {
namespace {

using Build = std::function<void(MesAssembler&)>;

struct Answers {
  std::vector<OpKind> kinds;  // of lookahead(4)
  bool stores;
  bool consumes;
  std::optional<std::int32_t> compare;
};

// pc defaults to 0. Any other value places the queries mid-script without running what lies before
// it.
Answers ask(const Build& build, std::uint64_t pc = 0) {
  Rig r;
  MesAssembler a;
  build(a);
  r.start(a);
  r.vm.state.pc = pc;
  Answers out;
  for (const Instr& in : r.vm.lookahead(4)) out.kinds.push_back(in.kind);
  out.stores = r.vm.next_sets_sysvar18();
  out.consumes = r.vm.next_instr_matches();
  out.compare = r.vm.find_sysvar18_compare();
  return out;
}

TEST(Lookahead, EndOfBytecodeAnswersNothing) {
  // pc 5 is just past the only five-byte push, which is the bytecode length.
  const Answers a = ask([](MesAssembler& m) { m.push_int(1); }, 5);
  EXPECT_TRUE(a.kinds.empty());
  EXPECT_FALSE(a.stores);
  EXPECT_FALSE(a.consumes);
  EXPECT_EQ(a.compare, std::nullopt);
}

TEST(Lookahead, FilteringAndStoreTest) {
  using K = OpKind;
  struct Case {
    const char* name;
    Build build;
    std::vector<OpKind> kinds;
    bool stores;
  };
  // Lookahead omits set_line together with its push, DebugBreak together with the values it drops,
  // and NOPs. It stops after a jump or a syscall, or at the last instruction before an undecodable
  // byte, and never returns more entries than the count asked for. In these rows,
  // next_sets_sysvar18 holds where PushInt 18 is directly followed by SetSysvar among the kept
  // entries.
  const Case cases[] = {
      {"plain store",
       [](MesAssembler& m) { m.push_int(18).op(K::SetSysvar).op(K::Ret); },
       {K::PushInt, K::SetSysvar, K::Ret},
       true},
      {"set line drops its push",
       [](MesAssembler& m) { m.set_line(5).push_int(18).op(K::SetSysvar); },
       {K::PushInt, K::SetSysvar},
       true},
      {"debug break drops the pushes",
       [](MesAssembler& m) {
         m.push_str("a").push_int(3).op(K::DebugBreak).push_int(18).op(K::SetSysvar);
       },
       {K::PushInt, K::SetSysvar},
       true},
      {"nop dropped",
       [](MesAssembler& m) { m.debug_nop().push_int(18).debug_nop(0xFD).op(K::SetSysvar); },
       {K::PushInt, K::SetSysvar},
       true},
      {"other sysvar",
       [](MesAssembler& m) { m.push_int(17).op(K::SetSysvar); },
       {K::PushInt, K::SetSysvar},
       false},
      {"single entry", [](MesAssembler& m) { m.push_int(18); }, {K::PushInt}, false},
      {"jump ends it",
       [](MesAssembler& m) { m.jmp("x").label("x").push_int(18).op(K::SetSysvar); },
       {K::Jmp},
       false},
      {"syscall ends it",
       [](MesAssembler& m) { m.op(K::Syscall).push_int(18).op(K::SetSysvar); },
       {K::Syscall},
       false},
      {"bad opcode ends it",
       [](MesAssembler& m) { m.push_int(18).raw(std::string_view("\x44", 1)); },
       {K::PushInt},
       false},
      {"cut at four",
       [](MesAssembler& m) { m.push_int(1).push_int(2).push_int(3).push_int(4).push_int(5); },
       {K::PushInt, K::PushInt, K::PushInt, K::PushInt},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answers a = ask(c.build);
    EXPECT_EQ(a.kinds, c.kinds);
    EXPECT_EQ(a.stores, c.stores);
  }
}

TEST(Lookahead, RawDecodeCapIsThreeTimesCount) {
  // 12 NOPs fill the 3 x 4 raw budget: the push after them is never seen.
  Rig r;
  MesAssembler m;
  for (int i = 0; i < 12; ++i) m.debug_nop();
  m.push_int(18).op(OpKind::SetSysvar);
  r.start(m);
  // An exhausted raw budget yields an empty result rather than an error.
  EXPECT_TRUE(r.vm.lookahead(4).empty());
  EXPECT_FALSE(r.vm.next_sets_sysvar18());
  EXPECT_EQ(r.vm.lookahead(5).size(), 2u);  // 15 raw: both are reached
}

TEST(Lookahead, ConsumerTest) {
  using K = OpKind;
  struct Case {
    const char* name;
    Build build;
    bool consumes;
  };
  // A value counts as consumed when the next instruction is Add or Jz, or when a push is followed
  // by SetGlobal or Eq. A push before Jz, a lone push, GetSysvar and RET do not count.
  const Case cases[] = {
      {"add next", [](MesAssembler& m) { m.op(K::Add); }, true},
      {"jz next", [](MesAssembler& m) { m.op(K::Jz, 0); }, true},
      {"push then set global", [](MesAssembler& m) { m.push_int(1).op(K::SetGlobal); }, true},
      {"str push then eq", [](MesAssembler& m) { m.push_str("a").op(K::Eq); }, true},
      {"push then jz", [](MesAssembler& m) { m.push_int(1).op(K::Jz, 0); }, false},
      {"push alone", [](MesAssembler& m) { m.push_int(1); }, false},
      {"get sysvar next", [](MesAssembler& m) { m.op(K::GetSysvar).op(K::Add); }, false},
      {"ret next", [](MesAssembler& m) { m.op(K::Ret); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ask(c.build).consumes, c.consumes);
  }
}

TEST(Lookahead, CompareSearch) {
  using K = OpKind;
  struct Case {
    const char* name;
    Build build;
    std::optional<std::int32_t> compare;
  };
  // The compare value comes from a run of PushInt 18, SetSysvar, PushInt 18, GetSysvar, push, Eq,
  // Jz. The shorter form starting at PushInt 18, GetSysvar gives nothing when Jz follows Eq at
  // once. It gives -2 when a push comes first and two pushes sit between Eq and Jz. Sysvar 17
  // gives nothing in either form.
  const Case cases[] = {
      {"stored then compared",
       [](MesAssembler& m) {
         m.push_int(18)
             .op(K::SetSysvar)
             .push_int(18)
             .op(K::GetSysvar)
             .push_int(7)
             .op(K::Eq)
             .op(K::Jz, 0);
       },
       7},
      {"four-entry form too short",
       [](MesAssembler& m) { m.push_int(18).op(K::GetSysvar).push_int(7).op(K::Eq).op(K::Jz, 0); },
       std::nullopt},
      {"four-entry form with room",
       [](MesAssembler& m) {
         m.push_int(1)
             .push_int(18)
             .op(K::GetSysvar)
             .push_int(-2)
             .op(K::Eq)
             .push_int(0)
             .push_int(0)
             .op(K::Jz, 0);
       },
       -2},
      {"other variable",
       [](MesAssembler& m) {
         m.push_int(17)
             .op(K::SetSysvar)
             .push_int(17)
             .op(K::GetSysvar)
             .push_int(7)
             .op(K::Eq)
             .op(K::Jz, 0);
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ask(c.build).compare, c.compare);
  }
}

TEST(Lookahead, MissingScriptGivesEmpty) {
  Rig r;
  // A name with no registered script gives nothing to decode: lookahead comes back empty and the
  // consumer test false.
  r.vm.state.script_name = "none.mes";
  EXPECT_TRUE(r.vm.lookahead(16).empty());
  EXPECT_FALSE(r.vm.next_instr_matches());
}

}  // namespace
}  // namespace quorel::testing
