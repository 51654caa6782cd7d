// The script interpreter: runs .mes bytecode over one VmState in budgeted
// runs and turns every system call into Host operations.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "common/bytes.h"
#include "common/result.h"
#include "script/mes.h"
#include "script/opcode.h"
#include "vm/host.h"
#include "vm/state.h"
#include "vm/trace.h"
#include "vm/vm_error.h"

namespace quorel {

inline constexpr std::uint64_t kRuntimeStepBudget = 1024;
inline constexpr std::uint64_t kLibraryStepBudget = 500000;
inline constexpr std::size_t kCallStackLimit = 1024;
// Text events kept for the current page; a page that never clears (a box
// covering the whole screen) still keeps only this many of its newest.
inline constexpr std::size_t kTextEventsKept = 256;

// Success of a VM operation, the one way the VM's code says it.
inline Result<void, VmError> vm_ok() { return {}; }

// Orders keys as their ASCII-lowercased forms, so a lookup by any spelling
// finds a script registered under its lowercased name without building one.
struct AsciiCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return ascii_iless(a, b); }
};

class Vm {
 public:
  explicit Vm(VmState initial) : state(std::move(initial)) {}

  VmState state;
  TraceRing trace;
  std::uint64_t executed_count = 0;  // saturating

  using ScriptMap = std::map<std::string, MesScript, AsciiCaseLess>;
  // Every script loaded so far, keyed by ASCII-lowercased name.
  const ScriptMap& scripts() const { return scripts_; }

  // --- runs -------------------------------------------------------------
  // Executes at most one instruction; answers the wait state after it.
  Result<WaitState, VmError> step(Host& host);
  // Steps while running and under budget; a spent budget leaves Yield.
  Result<std::uint64_t, VmError> run_steps(Host& host, std::uint64_t budget);

  // --- scripts ----------------------------------------------------------
  void register_script(MesScript script);
  // The registered script of that name (any ASCII case), or none.
  const MesScript* find_script(std::string_view name) const;
  // The registered name of the script, loading it through the Host first
  // when it is not registered yet.
  Result<std::string, VmError> find_or_load_script(ByteView name, Host& host);
  void start_script(MesScript script);
  // Runs a library script to its end (or first wait) and puts the caller's
  // position back on every exit path; answers the procedures it added.
  Result<std::uint64_t, VmError> run_library(MesScript script, Host& host);
  // RET, EXIT and running off the end of the bytecode.
  void return_or_halt(bool by_exit);
  // The display label of a menu entry's body.
  std::string def_menu(std::string_view script_key, std::uint64_t start, std::uint64_t end) const;

  // --- wait enders used by the runtime ----------------------------------
  void acknowledge_input();
  void finish_map3d(std::int32_t value, const Map3dPosition& position);
  void store_map3d_position(Host& host);
  void title_menu_wait(Host& host, std::int32_t choice_id);

  // --- stack and bookkeeping, shared by the SYSCALL families -------------
  Result<VmValue, VmError> pop_value(std::string_view label, std::uint64_t pc) {
    return state.pop_value(label, pc);
  }
  Result<std::int32_t, VmError> pop_int(std::string_view label, std::uint64_t pc) {
    return state.pop_int(label, pc);
  }
  Result<std::string, VmError> pop_text(std::string_view label, std::uint64_t pc) {
    return state.pop_text(label, pc);
  }
  std::vector<VmValue> pop_args(std::size_t n) { return state.pop_args(n); }
  void push(VmValue v) { state.eval_stack.push_back(std::move(v)); }
  void push_int(std::int32_t v) { state.eval_stack.push_back(VmValue::of_int(v)); }
  void count_unhandled(std::int32_t category, std::int32_t subcmd) {
    state.count_unhandled(category, subcmd);
  }

  // --- system calls -----------------------------------------------------
  Result<void, VmError> syscall(std::uint64_t pc, Host& host);
  Result<void, VmError> menu_group_select(std::int32_t subcmd, std::uint64_t pc);
  // Applies a pass-through answer of the Host: Handled pushes its value,
  // Wait installs its state, Unhandled counts (category, subcmd).
  void apply_host_result(HostSyscallResult result, std::int32_t category, std::int32_t subcmd);

  // --- text output and backlog ------------------------------------------
  void emit_text(ByteView text, bool is_fullwidth, Host& host);
  void backlog_open_entry();
  BacklogEntry* backlog_current();
  void backlog_push_byte(std::uint8_t byte);
  Result<void, VmError> cfunc_backlog(std::int32_t subcmd, std::uint64_t pc);

  // --- look-ahead over the upcoming bytecode ----------------------------
  std::vector<Instr> lookahead(std::size_t n) const;
  bool next_sets_sysvar18() const;
  bool next_instr_matches() const;
  std::optional<std::int32_t> find_sysvar18_compare() const;

 private:
  // The step loop reports failure as false and parks the error in error_:
  // building a Result on every instruction costs more than the instruction.
  bool step_once(Host& host);
  bool fail(VmError e) {
    error_ = std::move(e);
    return false;
  }
  bool check(Result<void, VmError> r) {
    if (r) return true;
    return fail(std::move(r).error());
  }
  // Pops of the executing instruction; its mnemonic is named only on error.
  bool pop_value_for(const Instr& instr, VmValue& out);
  bool pop_int_for(const Instr& instr, std::int32_t& out);
  bool execute(const Instr& instr, const MesScript& script, Host& host);
  bool jump_to(const Instr& instr, const MesScript& script);
  bool call_proc(const Instr& instr);
  void newline(const Instr& instr, Host& host);
  void msg_id(const Instr& instr, Host& host);
  void rand();
  const MesScript* current_script();
  void keep_text_event(TextEvent event, bool new_page);

  ScriptMap scripts_;
  VmError error_;
  // The script the last step ran, so the next step with the same name
  // skips the map lookup. Within one run only RET, EXIT, CALL_PROC and
  // SYSCALL can switch scripts; between them even the name check is
  // skipped. A copied or moved Vm starts with an empty cache, since the
  // pointer belongs to the map it was taken from.
  struct ScriptCache {
    std::string name;
    const MesScript* script = nullptr;
    std::uint32_t trace_id = 0;
    bool checked = false;

    ScriptCache() = default;
    ScriptCache(const ScriptCache&) {}
    ScriptCache(ScriptCache&&) noexcept {}
    ScriptCache& operator=(const ScriptCache&) {
      clear();
      return *this;
    }
    ScriptCache& operator=(ScriptCache&&) noexcept {
      clear();
      return *this;
    }
    void clear() {
      name.clear();
      script = nullptr;
      checked = false;
    }
  };
  ScriptCache cache_;
};

}  // namespace quorel
