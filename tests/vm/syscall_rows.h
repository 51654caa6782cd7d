// The SYSCALL row rig: one system call run as a row of a table, with every
// stack written bottom first (the last value is the top, popped first),
// and compared against the recorded Host calls, the stack after, the
// unhandled counts, the wait and the error that follow. Three row shapes
// share it:
//  - SyscallRow: positional, for families that only call the Host;
//  - CallRow: named fields, keys and the text mode going in, the full error
//    text coming out, run on a rig the caller may have prepared;
//  - MediaRow: run through assembled bytecode, so that look-ahead sees the
//    instructions that follow the call.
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
    expect_underflow(result, row.underflow_label);
    if (!result) {
      EXPECT_EQ(result.error().pc, kRowPc);
    }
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

// --- named rows with keys and the text mode ---------------------------------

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
  const auto result = r.vm.syscall(kRowPc, r.host);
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

// --- rows run through assembled bytecode ------------------------------------

using MediaCounts = Counts;
using fixtures::CallAudio;
using fixtures::CallAudioBusy;
using fixtures::CallMoviePlaying;

struct MediaRow {
  const char* name = "";
  EngineProfile profile = EngineProfile::QuorelGen23;
  std::int32_t category = 0;
  std::int32_t subcmd = 0;
  std::vector<VmValue> stack{};  // bottom first: the last one is popped first
  std::vector<HostCall> calls{};
  std::vector<VmValue> stack_after{};
  MediaCounts unhandled{};
  WaitState wait{};          // Running when none is installed
  std::string underflow{};   // the label of the failing pop, or "" for success
  bool busy_answer = false;  // what the Host's queries answer
  bool gen1_movie_v0 = false;
  std::string script_name = "main.mes";
  std::function<void(MesAssembler&)> follow{};  // instructions after the SYSCALL
  std::function<void(Rig&)> setup{};            // state and answers before the run
  std::function<void(Rig&)> check{};            // further expectations after it
};

inline void run_media_row(const MediaRow& row) {
  SCOPED_TRACE(row.name);
  Rig r(row.profile);
  r.vm.state.gen1_movie_v0 = row.gen1_movie_v0;
  r.host.anime_busy_answer = row.busy_answer;
  r.host.audio_busy_answer = row.busy_answer;
  r.host.movie_playing_answer = row.busy_answer;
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
  for (std::size_t i = 0; i < row.stack.size() + 2; ++i) ASSERT_TRUE(r.vm.step(r.host));
  auto result = r.vm.step(r.host);
  if (row.underflow.empty()) {
    ASSERT_TRUE(result) << result.error().message();
  } else {
    expect_underflow(result, row.underflow);
    if (!result) {
      EXPECT_EQ(result.error().script, row.script_name);
    }
  }
  EXPECT_EQ(r.host.calls, row.calls);
  EXPECT_EQ(r.stack(), row.stack_after);
  EXPECT_EQ(r.vm.state.unhandled_syscalls, row.unhandled);
  if (row.underflow.empty()) {
    EXPECT_EQ(r.vm.state.wait_state, row.wait);
  }
  if (row.check) row.check(r);
}

}  // namespace quorel::testing
