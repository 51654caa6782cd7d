#include "vm/families.h"

namespace quorel {
namespace {

Result<void, VmError> show(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::int32_t id, args.int_arg("CFuncSprite(0)"));
  host.set_sprite_visible(id, true);
  return vm_ok();
}

Result<void, VmError> hide(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::int32_t id, args.int_arg("CFuncSprite(1)"));
  host.set_sprite_visible(id, false);
  return vm_ok();
}

constexpr SubcommandHandler kSprite[] = {{0, show}, {1, hide}};

}  // namespace

Result<void, VmError> cfunc_sprite(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kSprite);
}

}  // namespace quorel
