// One system call of the script, file, settings and input families run
// straight through the dispatcher, as a row of a table: the state going in,
// and the Host calls, stack, unhandled count, wait and error coming out.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vm/vm_rig.h"

namespace quorel::testing {

// Offset of the SYSCALL instruction in the rows, and the pc behind it.
inline constexpr std::uint64_t kRowSyscallPc = 0x30;
inline constexpr std::uint64_t kRowNextPc = 0x35;

struct CallRow {
  const char* name = "";
  EngineProfile profile = EngineProfile::QuorelGen23;
  std::vector<VmValue> stack{};  // bottom first; the arguments end on top
  std::int32_t category = 0;
  std::int32_t subcmd = 0;
  std::map<std::int32_t, bool> keys{};  // held keys
  std::optional<VmValue> text_mode{};   // the profile's text-mode sysvar
  std::vector<fixtures::HostCall> calls{};
  std::vector<VmValue> stack_after{};
  std::uint64_t unhandled = 0;  // added under (category, subcmd)
  WaitState wait{};             // Running when nothing was installed
  std::string error{};          // "" on success
};

inline std::uint64_t unhandled_count(const Vm& vm, std::int32_t category, std::int32_t subcmd) {
  const auto it = vm.state.unhandled_syscalls.find({category, subcmd});
  return it == vm.state.unhandled_syscalls.end() ? 0 : it->second;
}

// Applies the row's inputs to `r`, runs the call and checks its outputs.
// The caller may prepare and inspect the rest of the state around it.
inline void run_row(Rig& r, const CallRow& row) {
  SCOPED_TRACE(row.name);
  VmState& s = r.vm.state;
  s.script_name = "main.mes";
  s.pc = kRowNextPc;
  r.host.keys = row.keys;
  if (row.text_mode) s.set_sysvar(s.text_mode_index(), *row.text_mode);
  s.eval_stack = row.stack;
  s.eval_stack.push_back(I(row.subcmd));
  s.eval_stack.push_back(I(row.category));
  const std::uint64_t before = unhandled_count(r.vm, row.category, row.subcmd);
  const auto result = r.vm.syscall(kRowSyscallPc, r.host);
  EXPECT_EQ(result ? std::string() : result.error().message(), row.error);
  EXPECT_EQ(r.host.calls, row.calls);
  EXPECT_EQ(s.eval_stack, row.stack_after);
  EXPECT_EQ(unhandled_count(r.vm, row.category, row.subcmd) - before, row.unhandled);
  EXPECT_EQ(s.wait_state, row.wait);
}

inline Bytes B(std::initializer_list<std::uint8_t> bytes) { return Bytes(bytes); }

inline std::string underflow(std::string_view label) {
  return "evaluation stack underflow at main.mes+0x30 (" + std::string(label) + ")";
}

}  // namespace quorel::testing
