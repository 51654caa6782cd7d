// Conventions shared by every SYSCALL family:
//  - arguments are popped in the order the family's table lists them (the
//    first listed is the one the script pushed last), each under a label
//    such as "CFuncFont(0).name"; an empty stack ends the call with
//    StackUnderflow naming that label (values popped before stay popped);
//  - `rest` takes up to n values and never fails;
//  - a family calls the Host only after all of its pops succeeded;
//  - a sub-command a family lacks is counted as unhandled under the
//    category it was reached by, and the call succeeds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "vm/host.h"
#include "vm/vm.h"
#include "vm/vm_error.h"

namespace quorel {

// One system call as the dispatcher hands it to a family.
struct SyscallCall {
  std::int32_t category = 0;  // the number counted for unhandled sub-commands
  std::int32_t subcmd = 0;
  std::uint64_t pc = 0;  // offset of the SYSCALL instruction, for error texts
};

using FamilyHandler = Result<void, VmError> (*)(Vm& vm, const SyscallCall& call, Host& host);

// One row of a family's sub-command table.
struct SubcommandHandler {
  std::int32_t subcmd;
  FamilyHandler run;
};

// The row of `subcmd`, or null.
inline const SubcommandHandler* find_subcommand(std::span<const SubcommandHandler> table,
                                                std::int32_t subcmd) {
  for (const SubcommandHandler& row : table) {
    if (row.subcmd == subcmd) return &row;
  }
  return nullptr;
}

// Runs the row of `call.subcmd`, or counts the call as unhandled.
inline Result<void, VmError> run_subcommand(Vm& vm, const SyscallCall& call, Host& host,
                                            std::span<const SubcommandHandler> table) {
  if (const SubcommandHandler* row = find_subcommand(table, call.subcmd)) {
    return row->run(vm, call, host);
  }
  vm.count_unhandled(call.category, call.subcmd);
  return vm_ok();
}

// The value on top of the stack, taken only when there is one.
inline std::optional<VmValue> take_top(Vm& vm) {
  std::vector<VmValue> v = vm.pop_args(1);
  if (v.empty()) return std::nullopt;
  return std::move(v.front());
}

// Drops up to n arguments the engine has no use for, keeping the script's
// stack balanced.
inline void discard_args(Vm& vm, std::size_t n) { vm.pop_args(n); }

// Labelled pops of one call's arguments.
class SyscallArgs {
 public:
  SyscallArgs(Vm& vm, std::uint64_t pc) : vm_(vm), pc_(pc) {}

  Result<std::int32_t, VmError> int_arg(std::string_view label) { return vm_.pop_int(label, pc_); }
  Result<std::string, VmError> text_arg(std::string_view label) { return vm_.pop_text(label, pc_); }
  Result<VmValue, VmError> value_arg(std::string_view label) { return vm_.pop_value(label, pc_); }
  // Up to n values, top first; fewer when the stack runs out.
  std::vector<VmValue> rest(std::size_t n) { return vm_.pop_args(n); }

 private:
  Vm& vm_;
  std::uint64_t pc_;
};

}  // namespace quorel
