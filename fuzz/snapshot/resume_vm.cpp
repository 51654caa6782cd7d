// A VM resumed from a fuzzed snapshot (any program counter, stacks, call
// frames and wait state) over fuzzed bytecode, then run for a budget: every
// run must end in a wait state or an error value. Its text is bounded as in
// fixtures/script/script_budget.h.
// Input: 2 bytes (little-endian) giving the bytecode's length, the bytecode,
// then the snapshot text.
#include <cstddef>
#include <cstdint>

#include "fixtures/script/script_budget.h"
#include "fixtures/script/vm_runs.h"
#include "script/mes.h"
#include "vm/host.h"
#include "vm/snapshot/save_snapshot.h"
#include "vm/vm.h"

// Text pieces one input may hand the host; the script halts at the next.
constexpr std::uint32_t kTextPieces = 1024;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  if (size < 2) return 0;
  const std::size_t code_len =
      std::min<std::size_t>(static_cast<std::size_t>(data[0]) | (std::size_t{data[1]} << 8),
                            size - 2);
  auto snap = VmSnapshot::from_json(ByteView(data + 2 + code_len, size - 2 - code_len));
  if (!snap) return 0;
  Vm vm(std::move(snap->state));
  // The bytecode under the snapshot's script name and under every name its
  // call frames return to, in both layouts.
  MesScript script;
  script.name = vm.state.script_name;
  script.layout = (code_len & 1) != 0 ? MesLayout::TwoTable : MesLayout::OneTable;
  script.bytecode.assign(data + 2, data + 2 + code_len);
  for (const CallFrame& f : vm.state.call_stack) {
    MesScript other = script;
    other.name = f.script_name;
    vm.register_script(std::move(other));
  }
  vm.register_script(std::move(script));
  NullHost null_host;
  fixtures::BudgetHost host(null_host, vm, 1);
  host.start(kTextPieces);
  const ByteView code(data + 2, code_len);
  fixtures::run_through_waits(vm, host, 4, fixtures::text_bounded_steps(code, 4, 4096));
  return 0;
}
