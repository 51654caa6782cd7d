#include "vm/families.h"

namespace quorel {

// No sub-command of this family is handled yet: every call is counted.
Result<void, VmError> cfunc_wait(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, {});
}

}  // namespace quorel
