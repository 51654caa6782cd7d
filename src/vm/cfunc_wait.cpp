#include "vm/engine_keys.h"
#include "vm/families.h"
#include "vm/skip_mode.h"

namespace quorel {

namespace {

// Only an Int other than 0 asks for animation pumping.
bool pumps(const VmValue& v) { return v.is_int() && v.to_int() != 0; }

void install_timer(Vm& vm, std::int32_t ms, bool skippable, bool pump_anim) {
  WaitState::WaitTimer timer;
  timer.duration_ms = static_cast<std::uint32_t>(ms);
  timer.skippable = skippable;
  timer.pump_anim = pump_anim;
  vm.state.wait_state = timer;
}

// A fixed pause that no input shortens.
Result<void, VmError> wait_fixed(Vm& vm, const SyscallCall& call, Host&) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::int32_t ms, args.int_arg("CFuncWait(0).ms"));
  QUOREL_TRY(const VmValue pump, args.value_arg("CFuncWait(0).pump_anim"));
  if (ms > 0) install_timer(vm, ms, false, pumps(pump));
  return vm_ok();
}

// A pause that skipping or holding shift or ctrl passes through.
Result<void, VmError> wait_skippable(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::int32_t ms, args.int_arg("CFuncWait(1).ms"));
  QUOREL_TRY(const VmValue pump, args.value_arg("CFuncWait(1).pump_anim"));
  if (skip_mode_on(vm.state)) return vm_ok();
  if (host.key_state(kKeyShift) || host.key_state(kKeyCtrl)) return vm_ok();
  if (ms > 0) install_timer(vm, ms, true, pumps(pump));
  return vm_ok();
}

constexpr SubcommandHandler kWaitTable[] = {
    {0, wait_fixed},
    {1, wait_skippable},
};

}  // namespace

Result<void, VmError> cfunc_wait(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kWaitTable);
}

}  // namespace quorel
