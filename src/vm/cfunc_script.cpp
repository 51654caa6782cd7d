#include "common/format.h"
#include "vm/families.h"

namespace quorel {

namespace {

// Switches to the start of `name`; the caller has already saved what it keeps.
void enter_script(Vm& vm, std::string name) {
  vm.state.script_name = std::move(name);
  vm.state.pc = 0;
}

struct ScriptName {
  std::string file;
};

constexpr ArgRow<ScriptName> kJumpArgs[] = {{"CFuncScript(0).filename", into<&ScriptName::file>}};
constexpr ArgRow<ScriptName> kCallArgs[] = {{"CFuncScript(1).filename", into<&ScriptName::file>}};
constexpr ArgRow<ScriptName> kLibraryArgs[] = {
    {"CFuncScript(2).filename", into<&ScriptName::file>}};

Result<void, VmError> script_jump(Vm& vm, const SyscallCall&, Host& host, ScriptName& a) {
  QUOREL_TRY(std::string name, vm.find_or_load_script(as_bytes(a.file), host));
  enter_script(vm, std::move(name));
  vm.state.eval_stack.clear();
  vm.state.locals.clear();
  return vm_ok();
}

// Calls another script, returning behind this instruction: `state.pc`
// already points past it. A library load keeps the caller's stack so it
// can hand the library its arguments.
template <CallKind kind>
Result<void, VmError> enter_call(Vm& vm, const SyscallCall&, Host& host, ScriptName& a) {
  QUOREL_TRY(std::string name, vm.find_or_load_script(as_bytes(a.file), host));
  CallFrame frame;
  frame.kind = kind;
  frame.script_name = vm.state.script_name;
  frame.return_pc = vm.state.pc;
  frame.locals = std::move(vm.state.locals);
  vm.state.locals.clear();
  vm.state.call_stack.push_back(std::move(frame));
  enter_script(vm, std::move(name));
  if (kind == CallKind::ScriptCall) vm.state.eval_stack.clear();
  return vm_ok();
}

// A full call stack fails before anything is popped.
template <const auto& kRows, CallKind kind>
Result<void, VmError> script_call(Vm& vm, const SyscallCall& call, Host& host) {
  if (vm.state.call_stack.size() >= kCallStackLimit) {
    return Err{VmError::runtime_fault(format("call stack overflow (depth >= {}) in CFuncScript({})",
                                             kCallStackLimit, call.subcmd))};
  }
  return with_args<kRows, enter_call<kind>>(vm, call, host);
}

constexpr SubcommandHandler kScriptTable[] = {
    {0, with_args<kJumpArgs, script_jump>},
    {1, script_call<kCallArgs, CallKind::ScriptCall>},
    {2, script_call<kLibraryArgs, CallKind::LibraryLoad>},
};

}  // namespace

Result<void, VmError> cfunc_script(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kScriptTable);
}

}  // namespace quorel
