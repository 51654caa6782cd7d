/*
 * Reads and writes host-kept settings: sub-command 0 fills section, key and a default value, then
 * pushes whatever the host's ini_get returns, and sub-command 1 hands section, key and value to
 * ini_set.
 */
#include "vm/families.h"

namespace quorel {

namespace {

constexpr ArgRow<SettingArgs> kReadArgs[] = {
    {"CFuncIni(0).section", into<&SettingArgs::section>},
    {"CFuncIni(0).key", into<&SettingArgs::key>},
    {"CFuncIni(0).default", into<&SettingArgs::value>},
};
constexpr ArgRow<SettingArgs> kWriteArgs[] = {
    {"CFuncIni(1).section", into<&SettingArgs::section>},
    {"CFuncIni(1).key", into<&SettingArgs::key>},
    {"CFuncIni(1).val", into<&SettingArgs::value>},
};

constexpr SubcommandHandler kIniTable[] = {
    {0, with_args<kReadArgs, read_setting>},
    {1, with_args<kWriteArgs, write_setting>},
};

}  // namespace

// The third row's value is passed to ini_get as its last argument, and exactly one value is pushed
// per call.
void read_setting(Vm& vm, const SyscallCall&, Host& host, SettingArgs& form) {
  vm.push(host.ini_get(form.section, form.key, form.value));
}

void write_setting(Vm&, const SyscallCall&, Host& host, SettingArgs& form) {
  // The value is moved out because nothing reads the form after this call.
  host.ini_set(form.section, form.key, std::move(form.value));
}

Result<void, VmError> cfunc_ini(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kIniTable);
}

}  // namespace quorel
