/*
 * Unit tests for VmState, the interpreter state, and for WaitState and VmError. They cover the
 * per-profile defaults that VmState::create fills in, and the bounded value, flag and memory
 * stores. They also cover stack pops and their underflow errors, unhandled-syscall counting, deep
 * copying, the fixed kind numbering of the wait variants, and the texts of the error messages.
 * Each test builds its own state, either with create, which fills the profile's sysvars, or by
 * default construction, which leaves every store empty.
 */
#include "vm/state.h"

#include <gtest/gtest.h>

#include "encoding/encoding.h"
#include "vm/vm_rig.h"

namespace quorel {
namespace {

using testing::I;

// Every profile gets 64 sysvars with the same few nonzero defaults. The index that holds 87 moves
// with the profile, so the table swaps 50 and 55 for the review engine.
TEST(VmState, CreateSetsTheProfileDefaults) {
  struct Case {
    EngineProfile profile;
    std::int32_t text_mode_at;
    std::int32_t other;
  };
  const Case cases[] = {{EngineProfile::QuorelGen1, 50, 55},
                        {EngineProfile::QuorelGen23, 50, 55},
                        {EngineProfile::VarneEngineReview, 55, 50}};
  for (const auto& c : cases) {
    const VmState s = VmState::create(c.profile);
    EXPECT_EQ(s.profile, c.profile);
    ASSERT_EQ(s.sysvars.size(), 64u);
    for (std::int32_t i = 0; i < 64; ++i) {
      std::int32_t expected = 0;
      switch (i) {
        case 29:
          expected = 0x201;
          break;
        case 30:
        case 31:
          expected = 22;
          break;
        case 34:
          expected = 20;
          break;
        case 35:
          expected = 0xFFFFFF;
          break;
        case 36:
          expected = 1;
          break;
        default:
          // Indices not listed above are 0, except the profile's text-mode index: 50 for
          // QuorelGen1 and QuorelGen23, 55 for VarneEngineReview.
          expected = i == c.text_mode_at ? 87 : 0;
      }
      EXPECT_EQ(s.get_sysvar(i), I(expected)) << "sysvar " << i;
    }
    // The other profile's text-mode index must stay 0, which catches a profile that writes 87 into
    // both.
    EXPECT_EQ(s.sysvar_int(c.other), 0);
    EXPECT_EQ(s.text_mode_index(), c.text_mode_at);
    EXPECT_EQ(s.rng_state, 0x9e3779b97f4a7c15ull);
    EXPECT_EQ(s.backlog_capacity, 64u);
    EXPECT_EQ(s.wait_state, WaitState(WaitState::Running{}));
    EXPECT_EQ(s.text_encoding, TextEncoding::ShiftJis);
    EXPECT_TRUE(s.eval_stack.empty() && s.call_stack.empty() && s.procs.empty());
    EXPECT_TRUE(s.flag8.empty() && s.flag16.empty() && s.globals.empty() && s.mem_buf.empty());
    EXPECT_FALSE(s.halted_by_exit || s.pending_text_clear || s.gen1_movie_v0);
  }
  // msg_id_index is a separate per-profile index: 48 for Gen1 and 54 for the review engine.
  EXPECT_EQ(VmState::create(EngineProfile::QuorelGen1).msg_id_index(), 48);
  EXPECT_EQ(VmState::create(EngineProfile::VarneEngineReview).msg_id_index(), 54);
}

TEST(VmState, ValueStoresGrowUpToTheLimit) {
  VmState s = VmState::create(EngineProfile::QuorelGen23);
  // Reads at 64, just past the end, and at a negative index return Int 0 instead of failing.
  EXPECT_EQ(s.get_sysvar(64), I(0));
  EXPECT_EQ(s.get_sysvar(-1), I(0));
  // A sysvar write past the end grows the vector to index + 1, here 101, and fills the gap with
  // Int 0.
  s.set_sysvar(100, VmValue::of_str("x"));
  ASSERT_EQ(s.sysvars.size(), 101u);
  EXPECT_EQ(s.sysvars[64], I(0));
  EXPECT_EQ(s.sysvars[99], I(0));
  EXPECT_EQ(s.get_sysvar(100), VmValue::of_str("x"));

  // The same rules for every value store.
  using Get = VmValue (VmState::*)(std::int32_t) const;
  using Set = void (VmState::*)(std::int32_t, VmValue);
  // Globals and locals follow one rule set, so both are driven through member-function pointers in
  // the same loop.
  const std::pair<Get, Set> stores[] = {{&VmState::get_global, &VmState::set_global},
                                        {&VmState::get_local, &VmState::set_local}};
  for (const auto& [get, set] : stores) {
    VmState t;
    (t.*set)(-1, I(9));
    (t.*set)(0x100000, I(9));
    EXPECT_EQ((t.*get)(0x100000), I(0));
    (t.*set)(3, I(9));
    EXPECT_EQ((t.*get)(3), I(9));
    // Growing the store to index 3 leaves the lower slots as Int 0.
    EXPECT_EQ((t.*get)(2), I(0));
    (t.*set)(0xFFFFF, I(8));
    EXPECT_EQ((t.*get)(0xFFFFF), I(8));
  }
  // Default construction leaves globals empty, unlike create, which fills the sysvars.
  EXPECT_TRUE(VmState().globals.empty());
}

TEST(VmState, FlagStores) {
  VmState s;
  // Writes below 0 or at 0x100000 are ignored and do not grow the store.
  s.set_flag8(-1, 1);
  s.set_flag8(0x100000, 1);
  EXPECT_TRUE(s.flag8.empty());
  // Writing the last allowed index grows flag8 to 0x100000 bytes and keeps only the low byte of
  // 0x1FF, which is 0xFF.
  s.set_flag8(0xFFFFF, 0x1FF);
  EXPECT_EQ(s.flag8.size(), 0x100000u);
  EXPECT_EQ(s.get_flag8(0xFFFFF), 0xFF);
  EXPECT_EQ(s.get_flag8(0x100000), 0);
  EXPECT_EQ(s.get_flag8(-3), 0);

  // A negative value reads back as 0, and any other value keeps its low 16 bits: 70000 - 65536 =
  // 4464, and 0x7FFFFFFF becomes 0xFFFF.
  const std::pair<std::int32_t, std::int32_t> flag16_cases[] = {
      {-5, 0}, {70000, 4464}, {65535, 65535}, {0x7FFFFFFF, 0xFFFF}, {12, 12}};
  for (const auto& [written, read] : flag16_cases) {
    s.set_flag16(4, written);
    EXPECT_EQ(s.get_flag16(4), read) << written;
  }
  // Writing index 4 grew flag16 to 5 entries, and the later write at 0x100000 leaves it there.
  EXPECT_EQ(s.flag16.size(), 5u);
  s.set_flag16(0x100000, 1);
  EXPECT_EQ(s.flag16.size(), 5u);
}

TEST(VmState, MemoryBufferViews) {
  VmState s;
  // The 4 bytes at 0xFFFFC end exactly at 0x100000, so the buffer grows to that limit. The value
  // is little-endian: the low half of -2 reads as 0xFFFE, and the top byte at 0xFFFFF reads as
  // 0xFF.
  s.set_mem32(0xFFFFC, -2);
  EXPECT_EQ(s.mem_buf.size(), 0x100000u);
  EXPECT_EQ(s.get_mem32(0xFFFFC), -2);
  EXPECT_EQ(s.get_mem16(0xFFFFC), 0xFFFE);
  EXPECT_EQ(s.get_mem8(0xFFFFF), 0xFF);

  VmState t;
  // Each of these writes would end past 0x100000 (0xFFFFD + 4 = 0x100001) or start below 0, so
  // none grows the buffer.
  t.set_mem32(0xFFFFD, 1);
  t.set_mem16(0xFFFFF, 1);
  t.set_mem8(0x100000, 1);
  t.set_mem32(-1, 1);
  EXPECT_TRUE(t.mem_buf.empty());
  // 0x12345 is cut to its low 16 bits and stored little-endian at offsets 5 and 6, so the buffer
  // grows to exactly 7 bytes.
  t.set_mem16(5, 0x12345);
  EXPECT_EQ(t.mem_buf, (Bytes{0, 0, 0, 0, 0, 0x45, 0x23}));
  EXPECT_EQ(t.get_mem16(6), 0);  // offset len-1
  EXPECT_EQ(t.get_mem32(4), 0);  // needs 4 bytes, 3 left
  // A write that fits inside the current length does not resize the buffer.
  t.set_mem32(1, 0x01020304);
  EXPECT_EQ(t.mem_buf.size(), 7u);  // already long enough
  EXPECT_EQ(t.get_mem32(1), 0x01020304);
  // set_mem8 keeps only the low byte of 0x1AB.
  t.set_mem8(2, 0x1AB);
  EXPECT_EQ(t.get_mem8(2), 0xAB);
  // Writing inside a long-enough buffer works even past the growth limit.
  VmState u;
  // The 0x100000 limit applies only to growth, so a buffer that is already longer accepts writes
  // beyond it.
  u.mem_buf.resize(0x100010);
  u.set_mem32(0x100000, 7);
  EXPECT_EQ(u.get_mem32(0x100000), 7);
}

TEST(VmState, Pops) {
  VmState s = VmState::create(EngineProfile::QuorelGen1);
  // The script name is the one that appears in underflow messages.
  s.script_name = "main.mes";
  // The back of eval_stack is the top, so the pops below take I(7) first, then "x", then the other
  // string.
  s.eval_stack = {I(1), VmValue::of_str("\x82\xa0"), VmValue::of_str("x"), I(7)};
  EXPECT_EQ(*s.pop_value("A", 0), I(7));
  // A Str popped as an int reads as 0, not as an error.
  EXPECT_EQ(*s.pop_int("B", 0), 0);  // a Str pops as 0
  // pop_text returns the string converted from the state's text encoding rather than the raw bytes
  // that were pushed.
  EXPECT_EQ(*s.pop_text("C", 0), "\xe3\x81\x82");
  // pop_args(3) takes the one value left and does not fail.
  EXPECT_EQ(s.pop_args(3), (std::vector<VmValue>{I(1)}));
  // On an empty stack a pop fails with stack_underflow, carrying the script name, the pc and the
  // caller's label. The message prints the pc in hex after '+'.
  auto r = s.pop_value("SET_SYSVAR", 0x1f);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), VmError::stack_underflow("main.mes", 0x1f, "SET_SYSVAR"));
  EXPECT_EQ(r.error().message(), "evaluation stack underflow at main.mes+0x1f (SET_SYSVAR)");
  EXPECT_FALSE(s.pop_int("CFuncFont(0).name", 3).ok());
  EXPECT_FALSE(s.pop_text("x", 3).ok());
  // pop_args on an empty stack returns an empty vector, not an error.
  EXPECT_TRUE(s.pop_args(2).empty());

  s.eval_stack = {I(1), I(2), I(3)};
  // pop_args returns values top first and leaves the rest below them.
  EXPECT_EQ(s.pop_args(2), (std::vector<VmValue>{I(3), I(2)}));
  EXPECT_EQ(s.eval_stack, (std::vector<VmValue>{I(1)}));
}

// unhandled_syscalls is ordered by (category, sub-command) pairs, so within 0x10 the -1 comes
// before 2. A repeated pair counts up, giving {0x0A, 3} a count of 2.
TEST(VmState, CountUnhandledOrdersByCategoryThenSubcommand) {
  VmState s;
  s.count_unhandled(0x10, 2);
  s.count_unhandled(0x0A, 3);
  s.count_unhandled(0x10, -1);
  s.count_unhandled(0x0A, 3);
  const std::vector<std::pair<std::int32_t, std::int32_t>> keys = {
      {0x0A, 3}, {0x10, -1}, {0x10, 2}};
  std::vector<std::pair<std::int32_t, std::int32_t>> seen;
  for (const auto& [k, n] : s.unhandled_syscalls) seen.push_back(k);
  EXPECT_EQ(seen, keys);
  EXPECT_EQ(s.unhandled_syscalls.at({0x0A, 3}), 2u);
  EXPECT_EQ(s.unhandled_syscalls.at({0x10, 2}), 1u);
}

TEST(VmState, CopiesAreDeep) {
  VmState a = VmState::create(EngineProfile::QuorelGen23);
  // The select choices and the frame locals are nested containers, and the copy must not share
  // them.
  a.wait_state = WaitState::WaitSelect{4, {{1, "yes"}, {2, "no"}}};
  a.call_stack.push_back({CallKind::Procedure, "a.mes", 9, {I(1)}});
  VmState b = a;
  std::get<WaitState::WaitSelect>(b.wait_state.value).choices[0].label = "changed";
  b.call_stack[0].locals[0] = I(2);
  EXPECT_EQ(std::get<WaitState::WaitSelect>(a.wait_state.value).choices[0].label, "yes");
  EXPECT_EQ(a.call_stack[0].locals[0], I(1));
  // After the edits the two states compare unequal, so equality compares nested contents.
  EXPECT_NE(a, b);
}

TEST(WaitState, VariantNumbering) {
  EXPECT_EQ(WaitState().kind(), WaitState::Kind::Running);
  // Kind numbers are fixed: Halted is 9, WaitTimer is 3, and EffectWaitKind::Custom is 4.
  EXPECT_EQ(static_cast<int>(WaitState(WaitState::Halted{}).kind()), 9);
  EXPECT_EQ(static_cast<int>(WaitState(WaitState::WaitTimer{100, 0, true, false}).kind()), 3);
  const WaitState effect = WaitState::WaitEffect{EffectWaitKind::AnimeSlot{1, 2}};
  EXPECT_TRUE(effect.is<WaitState::WaitEffect>());
  EXPECT_EQ(std::get<WaitState::WaitEffect>(effect.value).kind.kind(),
            EffectWaitKind::Kind::AnimeSlot);
  EXPECT_EQ(static_cast<int>(EffectWaitKind(EffectWaitKind::Custom{-5}).kind()), 4);
  // Yield is a wait, so running() is false.
  EXPECT_FALSE(WaitState(WaitState::Yield{}).running());
}

TEST(VmError, Texts) {
  const std::pair<VmError, std::string_view> cases[] = {
      {VmError::from_script(ScriptError::unexpected_eof(0x10)),
       "script error: unexpected EOF at offset 0x10"},
      {VmError::runtime_fault("call depth 1024"), "runtime VM fault: call depth 1024"},
      {VmError::stack_underflow("a.mes", 0xff, "CALL_PROC"),
       "evaluation stack underflow at a.mes+0xff (CALL_PROC)"},
      {VmError::undefined_procedure(-3, "b.mes", 0x20),
       "undefined procedure id -3 called at b.mes+0x20"},
      {VmError::script_not_loaded("START.MES"), "script 'START.MES' is not loaded"},
      {VmError::invalid_save_data("x"), "invalid save data: x"},
      {VmError::serialization("bad json"), "serialization error: bad json"},
  };
  // Each factory has its own fixed prefix; stack_underflow and undefined_procedure also print the
  // script name and the hex pc.
  for (const auto& [e, text] : cases) EXPECT_EQ(e.message(), text);
}

}  // namespace
}  // namespace quorel
