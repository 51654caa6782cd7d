// The step loop keeps what it decoded at each byte offset; stepping must stay
// indistinguishable from decoding every instruction afresh: the same results
// at every offset (inside other instructions too), undecodable bytes failing
// only when reached and every time, and a replaced script decoded anew.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "vm/vm_rig.h"

namespace quorel::testing {
namespace {

// What one step left behind: the error text (or ""), the state, the newest
// trace entry and the count of steps.
struct StepOutcome {
  std::string error;
  VmState state;
  std::optional<TraceEntry> newest;
  std::uint64_t executed = 0;
  bool operator==(const StepOutcome&) const = default;
};

// Puts the Vm at `pc` with a stack of mixed values, so that most
// instructions have something to pop.
void set_up_at(Rig& r, std::uint64_t pc) {
  r.vm.state.pc = pc;
  r.vm.state.wait_state = WaitState::Running{};
  r.vm.state.eval_stack = {I(3), S("ab"), I(0), I(7), I(1), I(2)};
}

StepOutcome step_at(Rig& r, std::uint64_t pc) {
  set_up_at(r, pc);
  const std::uint64_t before = r.vm.executed_count;
  auto w = r.vm.step(r.host);
  StepOutcome out;
  out.error = w ? std::string() : w.error().message();
  out.state = r.vm.state;
  if (!r.vm.trace.empty()) out.newest = r.vm.trace.at(r.vm.trace.size() - 1);
  out.executed = r.vm.executed_count - before;
  return out;
}

// A script whose bytes are assembled code (jumps, words, texts, strings,
// bytes) interleaved with random bytes, so offsets inside instructions,
// unknown opcodes and unterminated strings all occur.
Bytes mixed_bytecode(std::mt19937& rng, MesLayout layout) {
  MesAssembler a(layout);
  a.label("start");
  for (int i = 0; i < 12; ++i) {
    switch (rng() % 9) {
      case 0:
        a.push_int(static_cast<std::int32_t>(rng()));
        break;
      case 1:
        a.jmp("start");
        break;
      case 2:
        a.label("z" + std::to_string(i)).jz("z" + std::to_string(i));
        break;
      case 3:
        a.push_str("str");
        break;
      case 4:
        a.ascii("Hi");
        break;
      case 5:
        a.op(OpKind::Add).op(OpKind::Sub).op(OpKind::Eq);
        break;
      case 6:
        a.newline(static_cast<std::uint8_t>(rng() % 2));
        break;
      case 7:
        a.raw_text("\x82\xa0");
        break;
      default: {
        Bytes noise(1 + rng() % 6);
        for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
        a.raw(noise);
        break;
      }
    }
  }
  a.op(OpKind::Ret);
  Bytes code = a.bytecode();
  // Cut the tail at random so the last instruction may be left unfinished.
  code.resize(code.size() - rng() % 4);
  return code;
}

MesScript script_of(const Bytes& bytecode, MesLayout layout, std::string name = "main.mes") {
  MesScript s;
  s.name = std::move(name);
  s.bytecode = bytecode;
  s.layout = layout;
  return s;
}

TEST(DecodedSteps, EveryOffsetStepsAsAFreshDecodeDoes) {
  std::mt19937 rng(4711);
  for (const MesLayout layout : {MesLayout::OneTable, MesLayout::TwoTable}) {
    for (int round = 0; round < 12; ++round) {
      const Bytes code = mixed_bytecode(rng, layout);
      const EngineProfile profile = layout == MesLayout::TwoTable ? EngineProfile::VarneEngineReview
                                                                  : EngineProfile::QuorelGen23;
      // One Vm steps every offset twice (the second time from what it kept),
      // each result against a Vm that has never run the script.
      Rig warm(profile);
      warm.vm.start_script(script_of(code, layout));
      for (std::uint64_t pc = 0; pc <= code.size(); ++pc) {
        SCOPED_TRACE(::testing::Message() << "round " << round << " pc " << pc);
        Rig fresh(profile);
        fresh.vm.start_script(script_of(code, layout));
        fresh.vm.trace = warm.vm.trace;  // same ring position either side
        const VmState start = warm.vm.state;
        fresh.vm.state = start;
        const StepOutcome first = step_at(warm, pc);
        warm.vm.state = start;
        const StepOutcome again = step_at(warm, pc);
        const StepOutcome reference = step_at(fresh, pc);
        ASSERT_EQ(first, reference);
        ASSERT_EQ(again, reference);
        warm.vm.state = start;
      }
    }
  }
}

TEST(DecodedSteps, UndecodableBytesFailOnlyWhenReachedAndEveryTime) {
  Rig r;
  MesAssembler a;
  a.label("top").push_int(0).jz("skip").raw("\x44").label("skip").push_int(1).jz("bad");
  a.jmp("top").label("bad").raw("\x45");
  r.start(a);
  // The loop jumps over the unknown byte 0x44 and never reaches 0x45.
  ASSERT_EQ(r.run_error(3000), "");
  EXPECT_TRUE(r.vm.state.wait_state.is<WaitState::Yield>());
  // Reaching 0x44 (offset 10) fails, and fails again the same way.
  for (int i = 0; i < 2; ++i) {
    r.vm.state.pc = 10;
    r.vm.state.wait_state = WaitState::Running{};
    EXPECT_EQ(r.run_error(), "script error: unknown opcode 0x44 at offset 0xa");
  }
}

TEST(DecodedSteps, AJumpIntoAnInstructionDecodesFromThere) {
  Rig r;
  MesAssembler a;
  // PUSH_INT 0x32000000: its operand bytes hold, from offset 1, another
  // PUSH_INT whose operand runs on into the JMP after it.
  a.label("top").raw(std::string_view("\x32\x32\x00\x00\x00", 5));
  a.push_int(7).op(OpKind::Sub).jz("out").jmp("top").label("out").op(OpKind::Exit);
  r.start(a);
  const std::uint64_t mid = 1;
  // First from offset 0: pushes 0x32000000, 7, SUB, JZ not taken, JMP top.
  ASSERT_TRUE(r.run(5));
  EXPECT_EQ(r.stack(), (std::vector<VmValue>{}));
  EXPECT_EQ(r.vm.state.pc, 0u);
  // Into the middle: PUSH_INT of 00 00 00 32 (the next opcode byte) = 0x32,
  // then offset 6 inside PUSH_INT 7; run it twice over.
  for (int i = 0; i < 2; ++i) {
    r.vm.state.pc = mid;
    r.vm.state.wait_state = WaitState::Running{};
    r.stack().clear();
    ASSERT_TRUE(r.run(1));
    EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(0x32)}));
    EXPECT_EQ(r.vm.state.pc, 6u);
    EXPECT_EQ(r.vm.trace.at(r.vm.trace.size() - 1).pc, mid);
    // Offset 6 is 0x00 0x00 0x00 0x07: RET (halting), as a fresh decode says.
    r.vm.state.wait_state = WaitState::Running{};
    ASSERT_TRUE(r.run(1));
    EXPECT_TRUE(r.vm.state.wait_state.is<WaitState::Halted>());
  }
}

TEST(DecodedSteps, AReplacedScriptIsDecodedAnew) {
  Rig r;
  MesAssembler first;
  first.push_int(1).push_int(2).op(OpKind::Add).op(OpKind::Exit);
  MesAssembler second;
  second.push_int(5).op(OpKind::Exit);
  r.start(first);
  ASSERT_EQ(r.run_error(), "");
  EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(3)}));
  // Same name, other bytes: offset 0 and 5 now hold other instructions.
  r.vm.register_script(make_script(second));
  r.vm.state.pc = 0;
  r.vm.state.wait_state = WaitState::Running{};
  r.stack().clear();
  ASSERT_EQ(r.run_error(), "");
  EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(5)}));
  EXPECT_EQ(r.vm.executed_count, 6u);
}

TEST(DecodedSteps, ACopiedVmRunsItsOwnScripts) {
  Rig r;
  MesAssembler a;
  a.label("top").push_int(1).op(OpKind::Add).jmp("top");
  r.start(a);
  r.stack() = {I(0)};
  ASSERT_TRUE(r.run(30));
  Vm copy = r.vm;
  r.vm = Vm(VmState::create(EngineProfile::QuorelGen23));  // the original's scripts are gone
  copy.state.wait_state = WaitState::Running{};
  ASSERT_TRUE(copy.run_steps(r.host, 30));
  EXPECT_EQ(copy.state.eval_stack, (std::vector<VmValue>{I(20)}));
}

}  // namespace
}  // namespace quorel::testing
