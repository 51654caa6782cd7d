#include "vm/families.h"

namespace quorel {
namespace {

Result<void, VmError> set_font(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(std::string name, args.text_arg("CFuncFont(0).name"));
  QUOREL_TRY(const std::int32_t style, args.int_arg("CFuncFont(0).style"));
  host.set_font(name, style);
  return vm_ok();
}

constexpr SubcommandHandler kFont[] = {{0, set_font}};

}  // namespace

Result<void, VmError> cfunc_font(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kFont);
}

}  // namespace quorel
