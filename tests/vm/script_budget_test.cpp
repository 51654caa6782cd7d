// The bounds the fuzz targets put on what one input may make a script do.
#include "fixtures/script/script_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "vm_rig.h"

namespace quorel {
namespace {

using testing::MesAssembler;
using testing::Rig;

TEST(ScriptBudget, LongestTextIsTheLongestRunWithoutNul) {
  struct Case {
    std::string bytes;
    std::size_t longest;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {std::string(3, '\0'), 0},
      {"abc", 3},
      {std::string("ab\0abcd\0a", 9), 4},
      {std::string("\0\xFF\xFF", 3), 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fixtures::longest_text(as_bytes(c.bytes)), c.longest)
        << ::testing::PrintToString(c.bytes);
  }
}

TEST(ScriptBudget, StepsShrinkWithTheLongestText) {
  const std::string short_text(9, 'a');    // ten characters a step at most
  const std::string long_text(4095, 'a');  // 4096
  EXPECT_EQ(fixtures::text_bounded_steps(as_bytes(short_text), 4, 2048), 2048u);
  EXPECT_EQ(fixtures::text_bounded_steps(as_bytes(long_text), 4, 2048),
            fixtures::kScriptTextWork / 4096 / 4);
  // Never below one step.
  const std::string huge(fixtures::kScriptTextWork, 'a');
  EXPECT_EQ(fixtures::text_bounded_steps(as_bytes(huge), 4, 2048), 1u);
}

template <class T>
std::size_t count_of(const std::vector<fixtures::HostCall>& calls) {
  std::size_t n = 0;
  for (const auto& c : calls) n += std::holds_alternative<T>(c) ? 1 : 0;
  return n;
}

// A text loop runs until a piece cannot be paid for; then the script halts.
TEST(ScriptBudget, TextPastTheBudgetHaltsTheScript) {
  Rig rig;
  MesAssembler a;
  a.label("loop").ascii("Hi").jmp("loop");
  rig.start(a);
  fixtures::BudgetHost host(rig.host, rig.vm, 4);
  host.start(10);  // two pieces of four
  ASSERT_TRUE(rig.vm.run_steps(host, 100000));
  EXPECT_EQ(count_of<TextEvent>(rig.host.calls), 2u);
  EXPECT_TRUE(host.spent());
  EXPECT_EQ(rig.vm.state.wait_state, WaitState(WaitState::Halted{}));
}

// Other work past the budget gets the empty answers and the script runs on;
// questions always reach the host behind.
TEST(ScriptBudget, WorkPastTheBudgetIsAnsweredEmpty) {
  Rig rig;
  MesAssembler a;
  for (int i = 0; i < 5; ++i) {
    a.push_int(1).push_str("bg.rmt").syscall(0x13, 1);
  }
  rig.start(a);
  fixtures::BudgetHost host(rig.host, rig.vm, 4);
  host.start(3);
  ASSERT_TRUE(rig.vm.run_steps(host, 100000));
  EXPECT_EQ(count_of<LayerCommand>(rig.host.calls), 3u);
  EXPECT_EQ(rig.vm.state.wait_state, WaitState(WaitState::Halted{}));  // ran off its end
  EXPECT_EQ(host.mouse_position(), rig.host.mouse_pos);
  EXPECT_EQ(count_of<fixtures::CallMousePosition>(rig.host.calls), 1u);
}

}  // namespace
}  // namespace quorel
