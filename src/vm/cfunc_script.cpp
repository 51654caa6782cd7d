#include "common/format.h"
#include "vm/families.h"

namespace quorel {

namespace {

// Switches to the start of `name`; the caller has already saved what it keeps.
void enter_script(Vm& vm, std::string name) {
  vm.state.script_name = std::move(name);
  vm.state.pc = 0;
}

Result<void, VmError> script_jump(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::string file, args.text_arg("CFuncScript(0).filename"));
  QUOREL_TRY(std::string name, vm.find_or_load_script(as_bytes(file), host));
  enter_script(vm, std::move(name));
  vm.state.eval_stack.clear();
  vm.state.locals.clear();
  return vm_ok();
}

// Calls another script, returning behind this instruction: `state.pc`
// already points past it. A library load keeps the caller's stack so it
// can hand the library its arguments.
Result<void, VmError> script_call(Vm& vm, const SyscallCall& call, Host& host, CallKind kind,
                                  std::string_view label) {
  if (vm.state.call_stack.size() >= kCallStackLimit) {
    return Err{VmError::runtime_fault(format("call stack overflow (depth >= {}) in CFuncScript({})",
                                             kCallStackLimit, call.subcmd))};
  }
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::string file, args.text_arg(label));
  QUOREL_TRY(std::string name, vm.find_or_load_script(as_bytes(file), host));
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

Result<void, VmError> script_call_sub(Vm& vm, const SyscallCall& call, Host& host) {
  return script_call(vm, call, host, CallKind::ScriptCall, "CFuncScript(1).filename");
}

Result<void, VmError> script_library(Vm& vm, const SyscallCall& call, Host& host) {
  return script_call(vm, call, host, CallKind::LibraryLoad, "CFuncScript(2).filename");
}

constexpr SubcommandHandler kScriptTable[] = {
    {0, script_jump},
    {1, script_call_sub},
    {2, script_library},
};

}  // namespace

Result<void, VmError> cfunc_script(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kScriptTable);
}

}  // namespace quorel
