#include "vm/engine_keys.h"
#include "vm/families.h"
#include "vm/skip_mode.h"

namespace quorel {

namespace {

// A pause the player can cut short; skipping, or holding shift, ctrl or the
// decide key, passes straight through it. Keys are asked in order and only
// until one is held.
constexpr ArgRow<OneInt> kUiPauseArgs[] = {{"CFuncUI(0).ms", into<&OneInt::value>}};
constexpr ArgRow<OneInt> kKeyArgs[] = {{"CFuncUI(1).key_code", into<&OneInt::value>}};

void ui_pause(Vm& vm, const SyscallCall&, Host& host, OneInt& a) {
  const std::int32_t ms = a.value;
  if (skip_mode_on(vm.state)) return;
  const bool held =
      host.key_state(kKeyShift) || host.key_state(kKeyCtrl) || host.key_state(kKeyDecide);
  if (held || ms < 1) return;
  WaitState::WaitTimer timer;
  timer.duration_ms = static_cast<std::uint32_t>(ms);
  timer.skippable = true;
  timer.pump_anim = true;
  vm.state.wait_state = timer;
}

void ui_key(Vm& vm, const SyscallCall&, Host& host, OneInt& code) {
  vm.push_int(host.key_state(code.value) ? 1 : 0);
}

Result<void, VmError> ui_redraw(Vm&, const SyscallCall&, Host& host) {
  host.request_redraw();
  return vm_ok();
}

// The first generation has no second redraw call.
Result<void, VmError> ui_redraw_later_gens(Vm& vm, const SyscallCall& call, Host& host) {
  if (vm.state.profile == EngineProfile::QuorelGen1) {
    vm.count_unhandled(call.category, call.subcmd);
    return vm_ok();
  }
  host.request_redraw();
  return vm_ok();
}

constexpr SubcommandHandler kUiTable[] = {
    {0, with_args<kUiPauseArgs, ui_pause>},
    {1, with_args<kKeyArgs, ui_key>},
    {2, ui_redraw},
    {3, ui_redraw_later_gens},
};

}  // namespace

Result<void, VmError> cfunc_ui(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kUiTable);
}

}  // namespace quorel
