#include "vm/families.h"

namespace quorel {

namespace {

Result<void, VmError> ini_read(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::string section, args.text_arg("CFuncIni(0).section"));
  QUOREL_TRY(const std::string key, args.text_arg("CFuncIni(0).key"));
  QUOREL_TRY(const VmValue fallback, args.value_arg("CFuncIni(0).default"));
  vm.push(host.ini_get(section, key, fallback));
  return vm_ok();
}

Result<void, VmError> ini_write(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::string section, args.text_arg("CFuncIni(1).section"));
  QUOREL_TRY(const std::string key, args.text_arg("CFuncIni(1).key"));
  QUOREL_TRY(VmValue value, args.value_arg("CFuncIni(1).val"));
  host.ini_set(section, key, std::move(value));
  return vm_ok();
}

constexpr SubcommandHandler kIniTable[] = {
    {0, ini_read},
    {1, ini_write},
};

}  // namespace

Result<void, VmError> cfunc_ini(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kIniTable);
}

}  // namespace quorel
