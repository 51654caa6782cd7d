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

inline constexpr std::uint64_t kLibraryStepBudget = 500000;
inline constexpr std::size_t kCallStackLimit = 1024;
// The evaluation stack stops the script beyond these: values, and bytes of the
// text values on it (a looping script must not exhaust a phone's memory).
inline constexpr std::size_t kEvalStackLimit = 65536;
inline constexpr std::uint64_t kEvalStackTextLimit = std::uint64_t{64} << 20;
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
  // The VM owns its wait state: these are the only ways the runtime ends or
  // changes a wait.
  void acknowledge_input();
  void finish_map3d(std::int32_t value, const Map3dPosition& position);
  // While choices wait: the picked id goes on the stack and the script runs on.
  void choose(std::int32_t choice_id);
  // A timer wait counts `ms` more (saturating) and answers whether it is over:
  // its time is up, or it is skippable and `skip` holds. False in other waits.
  bool count_timer_wait(std::uint32_t ms, bool skip);
  // The runtime saw the wait's condition met (an effect, movie or voice
  // ended, a click wait auto-advanced, a yield): the script runs on.
  void end_wait();
  // A run error stops the script.
  void halt();
  // The review engine's profile, as a library in the two-table layout asks
  // for: its system variables grown to 56, the text-mode variable at its
  // default. Nothing when the profile already is the review one.
  void use_review_profile();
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
  void push(VmValue v) {
    if (v.is_str()) {
      stack_text_ += v.str_bytes().size();
      text_since_count_ += v.str_bytes().size();
    }
    state.eval_stack.push_back(std::move(v));
  }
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
  bool step_running(Host& host);
  bool fail(VmError e) {
    error_ = std::move(e);
    return false;
  }
  // Fails the step when the evaluation stack passes its limits.
  bool stack_within_limits();
  void count_stack_text();
  bool check(Result<void, VmError> r) {
    if (r) return true;
    return fail(std::move(r).error());
  }
  // Pops of the executing instruction; its mnemonic is named only on error.
  bool pop_value_for(const Instr& instr, VmValue& out);
  bool pop_int_for(const Instr& instr, std::int32_t& out);
  bool execute(const Instr& instr, const MesScript& script, Host& host);
  // The instructions of simple_instructions.h; `handled` false for others.
  template <class Whole>
  bool execute_simple(OpKind kind, std::uint32_t word, const MesScript& script, bool& handled,
                      const Whole& whole);
  bool jump_to(const Instr& instr, const MesScript& script);
  bool jump_out_of_script(const Instr& instr, const MesScript& script);  // the error
  bool call_proc(const Instr& instr);
  void newline(const Instr& instr, Host& host);
  void msg_id(const Instr& instr, Host& host);
  void rand();
  const MesScript* current_script();
  void keep_text_event(TextEvent event, bool new_page);

  // One byte offset of a script's bytecode, once the instruction starting
  // there was decoded: everything decode_instr answers but the offset, and
  // `form` 0 until then.
  struct DecodedSlot {
    std::uint32_t operand = 0;  // word operand, or length of a text instruction
    OpKind kind = OpKind::Ret;
    std::uint8_t opcode = 0;
    std::uint8_t byte_operand = 0;
    std::uint8_t form = 0;  // 0: not decoded yet; else 1 + the OperandKind
  };
  // The decoded slots of the scripts run lately, filled as offsets are
  // reached. An offset that does not decode is decoded (and fails) again
  // each time it is reached, and every offset has its own slot, so a jump
  // into the middle of an instruction decodes from there: the same as
  // decoding afresh at every step, without the decoder's cost.
  struct DecodedScript {
    const MesScript* script = nullptr;
    std::vector<DecodedSlot> slots;
  };
  static constexpr std::size_t kDecodedScriptsKept = 8;
  bool decode_at(const MesScript& script, std::uint64_t pc, Instr& out);
  bool decode_fresh(const MesScript& script, std::uint64_t pc, Instr& out);
  static Instr instr_of(const DecodedSlot& slot, const MesScript& script, std::uint64_t pc);
  bool step_simple(const DecodedSlot& slot, const MesScript& script, Host& host);
  DecodedSlot* decoded_slots(const MesScript& script);

  ScriptMap scripts_;
  VmError error_;
  // The script the last step ran, so the next step with the same name
  // skips the map lookup. Within one run only RET, EXIT, CALL_PROC and
  // SYSCALL can switch scripts; between them even the name check is
  // skipped. A copied or moved Vm starts with an empty cache, since the
  // pointers belong to the map they were taken from.
  struct ScriptCache {
    std::string name;
    const MesScript* script = nullptr;
    DecodedSlot* slots = nullptr;  // the decoded slots of `script`
    std::vector<DecodedScript> decoded;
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
      slots = nullptr;
      decoded.clear();
      checked = false;
    }
  };
  ScriptCache cache_;
  // An upper bound of the text bytes on the evaluation stack (pops do not
  // lower it) and the text pushed since it was last counted exactly. Counting
  // waits for 64 KiB of new text, so a stack held near the limit costs one
  // count per 64 KiB pushed, not one per push.
  std::uint64_t stack_text_ = 0;
  std::uint64_t text_since_count_ = 0;
};

}  // namespace quorel
