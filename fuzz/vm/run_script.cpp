// Script bytecode from a game file: the interpreter runs arbitrary
// bytecode against a Host that answers nothing, and must only ever stop
// with a wait state or an error value. Its text is bounded as in
// fixtures/script/script_budget.h.
#include <cstddef>
#include <cstdint>

#include "encoding/encoding.h"
#include "fixtures/script/script_budget.h"
#include "vm/host.h"
#include "vm/vm.h"

// Text pieces one input may hand the host; the script halts at the next.
constexpr std::uint32_t kTextPieces = 1024;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  MesScript script;
  script.name = "fuzz.mes";
  script.layout = (mode & 1) ? MesLayout::TwoTable : MesLayout::OneTable;
  script.bytecode.assign(data + 1, data + size);

  // Bits 4-5 pick the profile: each has its own system-call table.
  constexpr EngineProfile kProfiles[] = {EngineProfile::QuorelGen23, EngineProfile::QuorelGen1,
                                         EngineProfile::VarneEngineReview,
                                         EngineProfile::QuorelGen23};
  Vm vm(VmState::create(kProfiles[(mode >> 4) & 3]));
  vm.state.screen_width = 800;
  vm.state.screen_height = 600;
  vm.state.text_encoding = (mode & 2) ? TextEncoding::Utf8 : TextEncoding::ShiftJis;
  if (mode & 4) vm.state.set_sysvar(vm.state.text_mode_index(), VmValue::of_int(0x80 | 87));
  vm.state.pending_text_clear = (mode & 8) != 0;
  vm.start_script(std::move(script));
  NullHost null_host;
  fixtures::BudgetHost host(null_host, vm, 1);
  host.start(kTextPieces);
  const std::uint64_t steps = fixtures::text_bounded_steps(ByteView(data + 1, size - 1), 4, 2048);
  for (int run = 0; run < 4; ++run) {
    (void)vm.lookahead(16);
    (void)vm.next_sets_sysvar18();
    (void)vm.next_instr_matches();
    (void)vm.find_sysvar18_compare();
    auto n = vm.run_steps(host, steps);
    if (!n) {
      (void)n.error().message();
      break;
    }
    if (vm.state.wait_state.is<WaitState::Halted>()) break;
    vm.state.wait_state = WaitState::Running{};
  }
  (void)vm.trace.entries();
  return 0;
}
