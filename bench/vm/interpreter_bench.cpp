// Interpreter speed on a tight arithmetic loop in the runtime's 1024-step
// runs, beside a memcpy of the same bytecode bytes. Global operator new is
// replaced to prove the step loop allocates nothing per instruction.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fixtures/alloc/allocation_counter.h"
#include "fixtures/script/mes_assembler.h"
#include "script/mes.h"
#include "vm/vm.h"

namespace quorel {
namespace {

using fixtures::MesAssembler;

// PUSH_INT 1, PUSH_INT 2, ADD, JZ end (never taken), JMP top.
MesScript loop_script() {
  MesAssembler a;
  a.label("top").push_int(1).push_int(2).op(OpKind::Add).jz("end").jmp("top").label("end");
  a.op(OpKind::Ret);
  auto s = parse_mes_header("loop.mes", a.build(), a.layout());
  return std::move(s).value();
}

// One run: as many instructions as the runtime gives the VM per sub-step.
constexpr std::uint64_t kStepsPerRun = 1024;
// Average instruction length of the loop: (5 + 5 + 1 + 5 + 5) / 5 bytes.
constexpr std::size_t kBytesPerRun = kStepsPerRun * 21 / 5;

void BM_InterpreterLoop(benchmark::State& st) {
  Vm vm(VmState::create(EngineProfile::QuorelGen23));
  NullHost host;
  vm.start_script(loop_script());
  // Warm up: the trace ring and the stack reach their steady size.
  (void)vm.run_steps(host, 4 * kStepsPerRun);
  const std::uint64_t allocs_before = fixtures::allocations_so_far();
  std::uint64_t steps = 0;
  for (auto _ : st) {
    vm.state.wait_state = WaitState::Running{};
    auto n = vm.run_steps(host, kStepsPerRun);
    if (!n) {
      st.SkipWithError("interpreter error");
      break;
    }
    steps += *n;
  }
  const std::uint64_t allocs = fixtures::allocations_so_far() - allocs_before;
  st.SetItemsProcessed(static_cast<std::int64_t>(steps));
  st.counters["ns_per_instr"] = benchmark::Counter(
      static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  st.counters["allocs_per_instr"] =
      steps ? static_cast<double>(allocs) / static_cast<double>(steps) : 0.0;
  if (allocs != 0) st.SkipWithError("the step loop allocated");
}
BENCHMARK(BM_InterpreterLoop);

void BM_MemcpyBaseline(benchmark::State& st) {
  std::vector<char> src(kBytesPerRun, 1);
  std::vector<char> dst(kBytesPerRun);
  for (auto _ : st) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                       static_cast<std::int64_t>(kBytesPerRun));
  st.counters["ns_per_instr_bytes"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * static_cast<double>(kStepsPerRun),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MemcpyBaseline);

}  // namespace
}  // namespace quorel
