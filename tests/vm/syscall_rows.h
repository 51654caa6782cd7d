// The SYSCALL row rig: one system call run as a row of a table, with every
// stack written bottom first (the last value is the top, popped first),
// and compared against the recorded Host calls, the stack after, the
// unhandled counts it added, the wait and the error that follow.
//
// A row runs in one of two ways: straight through the dispatcher (or a
// family handler) at a fixed pc, or, with `bytecode`, as an assembled script
// so that look-ahead sees the instructions that follow the call.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vm/families.h"
#include "vm/vm_rig.h"

namespace quorel::testing {

using Counts = std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t>;
using fixtures::CallAudio;
using fixtures::CallAudioBusy;
using fixtures::CallMoviePlaying;
using fixtures::HostCall;

struct SyscallRow {
  const char* name = "";
  EngineProfile profile = EngineProfile::QuorelGen23;
  std::vector<VmValue> stack{};  // bottom first: the last one is popped first
  std::int32_t category = 0;
  std::int32_t subcmd = 0;
  // Inputs besides the stack.
  std::map<std::int32_t, bool> keys{};  // held keys
  std::optional<VmValue> text_mode{};   // the profile's text-mode sysvar
  bool busy_answer = false;             // what the Host's busy queries answer
  bool gen1_movie_v0 = false;
  std::string script_name = "main.mes";
  // Outputs.
  std::vector<HostCall> calls{};
  std::vector<VmValue> stack_after{};
  Counts unhandled{};       // added by the call, under (category, subcmd)
  WaitState wait{};         // Running when none is installed
  std::string underflow{};  // the label of the failing pop
  std::string error{};      // the full text of any other failure
  // How it runs: assembled, with `follow` after the SYSCALL, when set.
  bool bytecode = false;
  std::function<void(MesAssembler&)> follow{};
  // When set, the family is called straight with (category, subcmd), as a
  // profile's own table would, instead of through SYSCALL.
  FamilyHandler direct = nullptr;
  std::function<void(Rig&)> setup{};  // state and answers before the run
  std::function<void(Rig&)> check{};  // further expectations after it
};

// Offset of the SYSCALL instruction in the directly run rows, and the pc
// behind it.
inline constexpr std::uint64_t kRowPc = 0x30;
inline constexpr std::uint64_t kRowNextPc = 0x35;

// The call failed on an empty stack with `label`.
template <class T>
void expect_underflow(const Result<T, VmError>& result, std::string_view label) {
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, VmError::Kind::StackUnderflow);
  EXPECT_EQ(result.error().detail, label);
}

// What the call added to the unhandled counts, so that a prepared rig's
// earlier calls do not show.
inline Counts counts_added(const Counts& before, const Counts& after) {
  Counts added;
  for (const auto& [key, n] : after) {
    const auto it = before.find(key);
    const std::uint64_t old = it == before.end() ? 0 : it->second;
    if (n != old) added[key] = n - old;
  }
  return added;
}

// Runs the SYSCALL as the last of the assembled pushes.
inline Result<void, VmError> run_assembled(const SyscallRow& row, Rig& r) {
  MesAssembler a;
  for (const VmValue& v : row.stack) {
    if (v.is_int()) {
      a.push_int(v.to_int());
    } else {
      const Bytes& b = v.str_bytes();
      a.push_str(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
  }
  a.syscall(row.category, row.subcmd);
  if (row.follow) row.follow(a);
  a.op(OpKind::Ret);
  r.start(a, row.script_name);
  if (row.setup) row.setup(r);
  // Every push, then the category and sub-command pushes, then the SYSCALL.
  for (std::size_t i = 0; i < row.stack.size() + 2; ++i) {
    auto pushed = r.vm.step(r.host);
    if (!pushed) return Err{pushed.error()};
  }
  auto result = r.vm.step(r.host);
  if (!result) return Err{result.error()};
  return vm_ok();
}

// Runs the SYSCALL (or the family) straight at kRowPc.
inline Result<void, VmError> run_dispatched(const SyscallRow& row, Rig& r) {
  VmState& s = r.vm.state;
  s.script_name = row.script_name;
  s.pc = kRowNextPc;
  if (row.setup) row.setup(r);
  s.eval_stack = row.stack;
  if (row.direct) return row.direct(r.vm, SyscallCall{row.category, row.subcmd, kRowPc}, r.host);
  s.eval_stack.push_back(I(row.subcmd));
  s.eval_stack.push_back(I(row.category));
  return r.vm.syscall(kRowPc, r.host);
}

// Applies the row's inputs to `r`, runs the call and checks its outputs.
// The caller may prepare and inspect the rest of the state around it.
inline void run_syscall_row(const SyscallRow& row, Rig& r) {
  SCOPED_TRACE(row.name);
  const Counts before = r.vm.state.unhandled_syscalls;
  r.host.keys = row.keys;
  if (row.text_mode) r.vm.state.set_sysvar(r.vm.state.text_mode_index(), *row.text_mode);
  if (row.busy_answer) {
    r.host.anime_busy_answer = true;
    r.host.audio_busy_answer = true;
    r.host.movie_playing_answer = true;
  }
  if (row.gen1_movie_v0) r.vm.state.gen1_movie_v0 = true;
  const auto result = row.bytecode ? run_assembled(row, r) : run_dispatched(row, r);
  if (!row.underflow.empty()) {
    expect_underflow(result, row.underflow);
    if (!result) {
      EXPECT_EQ(result.error().script, row.script_name);
      if (!row.bytecode) {
        EXPECT_EQ(result.error().pc, kRowPc);
      }
    }
  } else {
    EXPECT_EQ(result ? std::string() : result.error().message(), row.error);
  }
  EXPECT_EQ(r.host.calls, row.calls);
  EXPECT_EQ(r.stack(), row.stack_after);
  EXPECT_EQ(counts_added(before, r.vm.state.unhandled_syscalls), row.unhandled);
  EXPECT_EQ(r.vm.state.wait_state, row.wait);
  if (row.check) row.check(r);
}

// Each row on a fresh rig of its profile.
inline void run_syscall_row(const SyscallRow& row) {
  Rig r(row.profile);
  run_syscall_row(row, r);
}

inline void run_syscall_rows(const std::vector<SyscallRow>& rows) {
  for (const SyscallRow& row : rows) run_syscall_row(row);
}

inline Bytes B(std::initializer_list<std::uint8_t> bytes) { return Bytes(bytes); }

}  // namespace quorel::testing
