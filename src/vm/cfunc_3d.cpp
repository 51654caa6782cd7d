#include "vm/families.h"

namespace quorel {
namespace {

// The first generation numbers its 3D display codes from 5 and names the
// popped value a speed; the later games number them from 0.
Result<void, VmError> display(Vm& vm, const SyscallCall& call, Host& host) {
  const bool gen1 = vm.state.profile == EngineProfile::QuorelGen1;
  std::int32_t value = call.subcmd;
  std::uint8_t code = 4;
  switch (call.subcmd) {
    case 0:
    case 1:
      code = static_cast<std::uint8_t>(call.subcmd + (gen1 ? 5 : 0));
      break;
    case 2:
    case 3: {
      SyscallArgs args(vm, call.pc);
      const char* label = call.subcmd == 2 ? (gen1 ? "CFunc3D(2).speed" : "CFunc3D(2)")
                                           : (gen1 ? "CFunc3D(3).speed" : "CFunc3D(3)");
      QUOREL_TRY(value, args.int_arg(label));
      code = static_cast<std::uint8_t>(call.subcmd + (gen1 ? 5 : 0));
      break;
    }
    default:  // 4 and 5
      break;
  }
  host.map3d_display(code, value);
  return vm_ok();
}

constexpr SubcommandHandler k3d[] = {{0, display}, {1, display}, {2, display},
                                     {3, display}, {4, display}, {5, display}};

}  // namespace

Result<void, VmError> cfunc_3d(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, k3d);
}

}  // namespace quorel
