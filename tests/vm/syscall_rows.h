// Table rows for the SYSCALL family tests: one row gives the profile, the
// stack before (bottom first), the call, the Host's answers, and what must
// follow: the recorded Host calls, the stack after, the new unhandled
// counts and the underflow label of a failing pop.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vm/families.h"
#include "vm/vm_rig.h"

namespace quorel::testing {

using Counts = std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t>;
using fixtures::HostCall;

struct SyscallRow {
  SyscallRow(const char* name, EngineProfile profile, std::vector<VmValue> stack_before,
             std::int32_t category, std::int32_t subcmd, std::vector<HostCall> calls = {},
             std::vector<VmValue> stack_after = {}, Counts unhandled = {},
             std::string underflow_label = {},
             std::function<void(RecordingHost&)> answers = nullptr, FamilyHandler direct = nullptr)
      : name(name),
        profile(profile),
        stack_before(std::move(stack_before)),
        category(category),
        subcmd(subcmd),
        calls(std::move(calls)),
        stack_after(std::move(stack_after)),
        unhandled(std::move(unhandled)),
        underflow_label(std::move(underflow_label)),
        answers(std::move(answers)),
        direct(direct) {}

  const char* name;
  EngineProfile profile;
  std::vector<VmValue> stack_before;
  std::int32_t category;
  std::int32_t subcmd;
  std::vector<HostCall> calls;
  std::vector<VmValue> stack_after;
  Counts unhandled;
  std::string underflow_label;  // "" when the call succeeds
  std::function<void(RecordingHost&)> answers;
  // When set, the family is called straight with (category, subcmd), as a
  // profile's own table would, instead of through SYSCALL.
  FamilyHandler direct;
};

// The SYSCALL instruction offset handed to the dispatcher.
inline constexpr std::uint64_t kRowPc = 0x40;

inline void run_syscall_row(const SyscallRow& row, Rig& r) {
  SCOPED_TRACE(row.name);
  if (row.answers) row.answers(r.host);
  r.stack() = row.stack_before;
  Result<void, VmError> result = vm_ok();
  if (row.direct) {
    result = row.direct(r.vm, SyscallCall{row.category, row.subcmd, kRowPc}, r.host);
  } else {
    r.vm.push_int(row.subcmd);
    r.vm.push_int(row.category);
    result = r.vm.syscall(kRowPc, r.host);
  }
  if (row.underflow_label.empty()) {
    EXPECT_TRUE(result) << result.error().message();
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, VmError::Kind::StackUnderflow);
    EXPECT_EQ(result.error().detail, row.underflow_label);
    EXPECT_EQ(result.error().pc, kRowPc);
  }
  EXPECT_EQ(r.host.calls, row.calls);
  EXPECT_EQ(r.stack(), row.stack_after);
  EXPECT_EQ(r.vm.state.unhandled_syscalls, row.unhandled);
  EXPECT_TRUE(r.vm.state.wait_state.running());  // no display call waits
}

inline void run_syscall_rows(const std::vector<SyscallRow>& rows) {
  for (const SyscallRow& row : rows) {
    Rig r(row.profile);
    run_syscall_row(row, r);
  }
}

}  // namespace quorel::testing
