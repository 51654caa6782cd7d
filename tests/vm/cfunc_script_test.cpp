/*
 * Tests of the script family numbered 0x16: sub 0 jumps to another script, sub 1 calls it and sub
 * 2 loads it as a library. Each pops a filename and loads that script from the host unless it is
 * already registered. Rows check the call stack, the running script, pc and locals afterwards. A
 * separate test runs real bytecode to see the callee return behind the syscall.
 */
#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using fixtures::CallLoadScript;

constexpr std::int32_t kScript = 0x16;

// A script that pushes v and returns, so a run shows whether the callee executed.
MesScript script_pushing(std::int32_t v, const char* name) {
  MesAssembler a;
  a.push_int(v).op(OpKind::Ret);
  return make_script(a, name);
}

// The string's bytes, the form in which CallLoadScript records the requested name.
Bytes name_bytes(std::string_view s) {
  const ByteView b = as_bytes(s);
  return Bytes(b.begin(), b.end());
}

// The frame a call or library load is expected to push for a row's main.mes caller: it returns to
// kRowNextPc and carries the two locals every row starts with.
CallFrame caller_frame(CallKind kind) {
  CallFrame f;
  f.kind = kind;
  f.script_name = "main.mes";
  f.return_pc = kRowNextPc;
  f.locals = {I(3), S("x")};
  return f;
}

struct ScriptRow {
  SyscallRow call;
  std::vector<CallFrame> frames_after;  // besides the one already there
  const char* script_after;
  std::uint64_t pc_after;
  std::vector<VmValue> locals_after;
};

TEST(CFuncScript, JumpCallAndLibraryLoad) {
  CallFrame outer;
  outer.script_name = "top.mes";
  outer.return_pc = 7;
  // A jump clears the stack and locals but adds no frame. A call adds a ScriptCall frame and
  // clears the stack. A library load adds a LibraryLoad frame and keeps whatever lies under the
  // filename. LOADED.MES matches the registered loaded.mes without a host load, so the lookup
  // ignores case. On failure or underflow, the script, pc and locals stay as they were, though an
  // unknown name is still popped.
  const std::vector<ScriptRow> rows = {
      {{.name = "jump empties stack and locals, keeps frames",
        .stack = {I(5), S("sub.mes")},
        .category = kScript,
        .subcmd = 0,
        .calls = {CallLoadScript{name_bytes("sub.mes")}}},
       {},
       "sub.mes",
       0,
       {}},
      {{.name = "call saves the caller and empties the stack",
        .stack = {I(5), S("sub.mes")},
        .category = kScript,
        .subcmd = 1,
        .calls = {CallLoadScript{name_bytes("sub.mes")}}},
       {caller_frame(CallKind::ScriptCall)},
       "sub.mes",
       0,
       {}},
      {{.name = "library load keeps the stack",
        .stack = {I(5), S("sub.mes")},
        .category = kScript,
        .subcmd = 2,
        .calls = {CallLoadScript{name_bytes("sub.mes")}},
        .stack_after = {I(5)}},
       {caller_frame(CallKind::LibraryLoad)},
       "sub.mes",
       0,
       {}},
      {{.name = "a loaded script is not loaded again",
        .stack = {S("LOADED.MES")},
        .category = kScript,
        .subcmd = 1},
       {caller_frame(CallKind::ScriptCall)},
       "loaded.mes",
       0,
       {}},
      {{.name = "unknown script fails",
        .stack = {I(5), S("nope.mes")},
        .category = kScript,
        .subcmd = 1,
        .calls = {CallLoadScript{name_bytes("nope.mes")}},
        .stack_after = {I(5)},
        .error = "script 'nope.mes' is not loaded"},
       {},
       "main.mes",
       kRowNextPc,
       {I(3), S("x")}},
      {{.name = "jump underflow",
        .category = kScript,
        .subcmd = 0,
        .underflow = "CFuncScript(0).filename"},
       {},
       "main.mes",
       kRowNextPc,
       {I(3), S("x")}},
      {{.name = "call underflow",
        .category = kScript,
        .subcmd = 1,
        .underflow = "CFuncScript(1).filename"},
       {},
       "main.mes",
       kRowNextPc,
       {I(3), S("x")}},
      {{.name = "library underflow",
        .category = kScript,
        .subcmd = 2,
        .underflow = "CFuncScript(2).filename"},
       {},
       "main.mes",
       kRowNextPc,
       {I(3), S("x")}},
      {{.name = "sub 3 unhandled",
        .stack = {S("sub.mes")},
        .category = kScript,
        .subcmd = 3,
        .stack_after = {S("sub.mes")},
        .unhandled = {{{kScript, 3}, 1}}},
       {},
       "main.mes",
       kRowNextPc,
       {I(3), S("x")}},
  };
  // Each rig offers sub.mes from the host, has loaded.mes already registered, and starts with two
  // locals and one outer frame, which every row must leave at the bottom of the call stack.
  for (const ScriptRow& row : rows) {
    SCOPED_TRACE(row.call.name);
    Rig r;
    r.host.scripts["sub.mes"] = script_pushing(9, "sub.mes");
    r.vm.register_script(script_pushing(8, "loaded.mes"));
    r.vm.state.locals = {I(3), S("x")};
    r.vm.state.call_stack = {outer};
    run_syscall_row(row.call, r);
    std::vector<CallFrame> frames = {outer};
    frames.insert(frames.end(), row.frames_after.begin(), row.frames_after.end());
    EXPECT_EQ(r.vm.state.call_stack, frames);
    EXPECT_EQ(r.vm.state.script_name, row.script_after);
    EXPECT_EQ(r.vm.state.pc, row.pc_after);
    EXPECT_EQ(r.vm.state.locals, row.locals_after);
  }
}

// With 1024 frames already present, subs 1 and 2 fail before popping the filename, so the stack,
// the frame count and the running script are unchanged. With 1023 frames, a call still goes
// through and reaches 1024.
TEST(CFuncScript, DepthLimitFailsBeforePopping) {
  for (const std::int32_t sub : {1, 2}) {
    Rig r;
    r.host.scripts["sub.mes"] = script_pushing(9, "sub.mes");
    r.vm.state.call_stack.resize(1024);
    const std::string depth_text =
        "runtime VM fault: call stack overflow (depth >= 1024) in CFuncScript(" +
        std::to_string(sub) + ")";
    run_syscall_row({.name = "1024 frames",
                     .stack = {S("sub.mes")},
                     .category = kScript,
                     .subcmd = sub,
                     .stack_after = {S("sub.mes")},
                     .error = depth_text},
                    r);
    EXPECT_EQ(r.vm.state.call_stack.size(), 1024u);
    EXPECT_EQ(r.vm.state.script_name, "main.mes");
  }
  // One frame fewer still calls.
  Rig r;
  r.host.scripts["sub.mes"] = script_pushing(9, "sub.mes");
  r.vm.state.call_stack.resize(1023);
  run_syscall_row({.name = "1023 frames",
                   .stack = {S("sub.mes")},
                   .category = kScript,
                   .subcmd = 1,
                   .calls = {CallLoadScript{name_bytes("sub.mes")}}},
                  r);
  EXPECT_EQ(r.vm.state.call_stack.size(), 1024u);
}

// The callee runs and returns behind the SYSCALL: a call starts it on an
// empty stack, a library load hands it the caller's.
TEST(CFuncScript, ReturnResumesBehindTheCall) {
  struct Case {
    std::int32_t sub;
    std::vector<VmValue> stack_at_end;
  };
  // The 5 pushed before the filename survives only the library load, so the call ends with {9, 2}
  // and the library load ends with {5, 9, 2}.
  for (const Case& c : {Case{1, {I(9), I(2)}}, Case{2, {I(5), I(9), I(2)}}}) {
    SCOPED_TRACE(c.sub);
    Rig r;
    r.host.scripts["sub.mes"] = script_pushing(9, "sub.mes");
    MesAssembler a;
    a.push_int(5).push_str("sub.mes").syscall(kScript, c.sub).push_int(2).op(OpKind::Ret);
    r.start(a);
    ASSERT_EQ(r.run_error(), "");
    EXPECT_EQ(r.stack(), c.stack_at_end);
    EXPECT_TRUE(r.vm.state.call_stack.empty());
    EXPECT_TRUE(r.vm.state.wait_state.is<WaitState::Halted>());
  }
}

}  // namespace
}  // namespace quorel::testing
