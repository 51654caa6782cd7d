// Table rows for the families that wait, answer or look ahead: one SYSCALL
// run through the assembler with a given stack (and the instructions that
// follow it), compared against the recorded Host calls, the stack, the
// unhandled counts and the wait or error that follow.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vm/vm_rig.h"

namespace quorel::testing {

using MediaCounts = std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t>;
using fixtures::CallAudio;
using fixtures::CallAudioBusy;
using fixtures::CallMoviePlaying;
using fixtures::HostCall;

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
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, VmError::Kind::StackUnderflow);
    EXPECT_EQ(result.error().detail, row.underflow);
    EXPECT_EQ(result.error().script, row.script_name);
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
