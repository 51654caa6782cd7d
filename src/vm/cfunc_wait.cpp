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

struct Pause {
  std::int32_t ms = 0;
  VmValue pump;
};

constexpr ArgRow<Pause> kFixedArgs[] = {
    {"CFuncWait(0).ms", into<&Pause::ms>},
    {"CFuncWait(0).pump_anim", into<&Pause::pump>},
};
constexpr ArgRow<Pause> kSkippableArgs[] = {
    {"CFuncWait(1).ms", into<&Pause::ms>},
    {"CFuncWait(1).pump_anim", into<&Pause::pump>},
};

// A fixed pause that no input shortens.
void wait_fixed(Vm& vm, const SyscallCall&, Host&, Pause& a) {
  if (a.ms > 0) install_timer(vm, a.ms, false, pumps(a.pump));
}

// A pause that skipping or holding shift or ctrl passes through.
void wait_skippable(Vm& vm, const SyscallCall&, Host& host, Pause& a) {
  if (skip_mode_on(vm.state)) return;
  if (host.key_state(kKeyShift) || host.key_state(kKeyCtrl)) return;
  if (a.ms > 0) install_timer(vm, a.ms, true, pumps(a.pump));
}

constexpr SubcommandHandler kWaitTable[] = {
    {0, with_args<kFixedArgs, wait_fixed>},
    {1, with_args<kSkippableArgs, wait_skippable>},
};

}  // namespace

Result<void, VmError> cfunc_wait(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kWaitTable);
}

}  // namespace quorel
