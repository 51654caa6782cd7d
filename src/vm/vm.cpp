/*
 * Drives the interpreter: it keeps the registered scripts, a cache of the current script with its
 * per-offset decoded instructions, and the step loop. step and run_steps reset the cache check and
 * recount stack text, then call step_running. step_running resolves the current script through the
 * cache, runs a simple instruction straight from its decoded slot or else decodes it and passes it
 * to execute, and checks the stack limits after every step. The remaining methods resume or end
 * waits from host input, run a library script on saved and restored state, and collect menu labels
 * from a bytecode range.
 */
#include "vm/vm.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/format.h"
#include "vm/simple_instructions.h"

namespace quorel {
namespace {

// Grows the sysvars with Int 0 so that `index` exists.
void ensure_sysvar(VmState& s, std::size_t index) {
  if (s.sysvars.size() <= index) s.sysvars.resize(index + 1);
}

// Short names compare faster inline than through a library call.
inline bool same_text(const std::string& a, const std::string& b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* pa = a.data();
  const char* pb = b.data();
  // Strings shorter than one word are compared byte by byte.
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) {
      if (pa[i] != pb[i]) return false;
    }
    return true;
  }
  // Eight bytes at a time; the last word may overlap the one before.
  const auto word = [](const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  };
  // The loop stops short of the last full word, and the final compare reads bytes n-8 to n-1,
  // which may overlap the previous word. For n = 12 the loop checks bytes 0 to 7 and the final
  // word checks 4 to 11; for n = 8 only the final word is read.
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    if (word(pa + i) != word(pb + i)) return false;
  }
  return word(pa + n - 8) == word(pb + n - 8);
}

// Instructions after which the current script may be another one.
inline bool leaves_script(OpKind kind) {
  using simple_ops::bit;
  // One bit per OpKind in a 64-bit mask; a kind leaves the script when its bit is set.
  constexpr std::uint64_t kLeaving =
      bit(OpKind::Ret) | bit(OpKind::Exit) | bit(OpKind::CallProc) | bit(OpKind::Syscall);
  return ((kLeaving >> static_cast<unsigned>(kind)) & 1) != 0;
}

}  // namespace

std::uint32_t TraceRing::intern(std::string_view script_name) {
  // Searches from the newest name back, and an existing name reuses its id.
  for (std::size_t i = names_.size(); i-- > 0;) {
    if (names_[i] == script_name) return static_cast<std::uint32_t>(i);
  }
  // At twice the ring capacity the table is compacted. Only names still referenced by live slots
  // survive, renumbered in their old order, and every live slot's id is rewritten; this is why ids
  // from before the call stop being valid.
  if (names_.size() >= 2 * kCapacity) {
    // Keep only the names live entries still use.
    std::vector<std::string> kept;
    std::vector<std::uint32_t> remap(names_.size(), 0);
    std::vector<bool> used(names_.size(), false);
    for (std::size_t i = 0; i < size(); ++i)
      used[slots_[(start() + i) % kCapacity].script_id] = true;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (!used[i]) continue;
      remap[i] = static_cast<std::uint32_t>(kept.size());
      kept.push_back(std::move(names_[i]));
    }
    for (std::size_t i = 0; i < size(); ++i) {
      Slot& s = slots_[(start() + i) % kCapacity];
      s.script_id = remap[s.script_id];
    }
    names_ = std::move(kept);
  }
  names_.emplace_back(script_name);
  return static_cast<std::uint32_t>(names_.size() - 1);
}

void Vm::register_script(MesScript script) {
  // Registering clears the script cache, so no cached pointer or decoded slot refers to a replaced
  // script. Scripts are keyed by their ASCII-lowercased name.
  cache_.clear();
  std::string key = ascii_lower(script.name);
  scripts_.insert_or_assign(std::move(key), std::move(script));
}

const MesScript* Vm::find_script(std::string_view name) const {
  const auto it = scripts_.find(name);
  return it == scripts_.end() ? nullptr : &it->second;
}

const MesScript* Vm::current_script() {
  // A hit needs the cached name to match the state's script name, because another script may have
  // become current while the pointer stayed set.
  if (cache_.script != nullptr && same_text(cache_.name, state.script_name)) {
    return cache_.script;
  }
  const MesScript* s = find_script(state.script_name);
  if (s != nullptr) {
    cache_.name.assign(state.script_name);
    // Slots are looked up again only when the script itself changed. The trace id is interned on
    // every miss that finds a script.
    if (cache_.script != s) cache_.slots = decoded_slots(*s);
    cache_.script = s;
    cache_.trace_id = trace.intern(state.script_name);
  }
  return s;
}

Vm::DecodedSlot* Vm::decoded_slots(const MesScript& script) {
  auto& decoded = cache_.decoded;
  for (DecodedScript& d : decoded) {
    if (d.script == &script) return d.slots.data();
  }
  // A few scripts at a time (a game's script and its library, mostly).
  if (decoded.size() >= kDecodedScriptsKept) decoded.erase(decoded.begin());
  decoded.push_back(DecodedScript{&script, std::vector<DecodedSlot>(script.bytecode.size())});
  return decoded.back().slots.data();
}

Result<std::string, VmError> Vm::find_or_load_script(ByteView name, Host& host) {
  const std::string_view as_text(reinterpret_cast<const char*>(name.data()), name.size());
  // A name already registered returns without asking the host. Otherwise the host loads it, and
  // the name returned is the loaded script's own, which may differ from the requested bytes.
  if (const auto it = scripts_.find(as_text); it != scripts_.end()) return it->second.name;
  QUOREL_TRY(MesScript loaded, host.load_script(name));
  std::string registered = loaded.name;
  register_script(std::move(loaded));
  return registered;
}

bool Vm::decode_fresh(const MesScript& script, std::uint64_t pc, Instr& in) {
  auto decoded = decode_instr(ByteView(script.bytecode), pc, script.layout);
  if (!decoded) return fail(VmError::from_script(std::move(decoded).error()));
  in = *decoded;
  // A text longer than a slot can say is decoded again when reached.
  if (in.length <= UINT32_MAX) {
    DecodedSlot& slot = cache_.slots[pc];
    const OperandKind form = operand_kind(in.kind);
    slot.kind = in.kind;
    slot.opcode = in.opcode;
    slot.byte_operand = in.byte_operand;
    // Word-operand instructions keep the word; all others keep the total length, from which
    // instr_of rebuilds text operands. form is OperandKind plus 1, so 0 marks a slot that was
    // never decoded.
    slot.operand =
        form == OperandKind::Word ? in.word_operand : static_cast<std::uint32_t>(in.length);
    slot.form = static_cast<std::uint8_t>(1 + static_cast<unsigned>(form));
  }
  return true;
}

// The instruction a decoded slot holds: the same Instr decode_instr gives
// for that offset.
Instr Vm::instr_of(const DecodedSlot& slot, const MesScript& script, std::uint64_t pc) {
  constexpr auto form_of = [](OperandKind k) {
    return static_cast<std::uint8_t>(1 + static_cast<unsigned>(k));
  };
  Instr in;
  in.kind = slot.kind;
  in.opcode = slot.opcode;
  in.byte_operand = slot.byte_operand;
  in.offset = pc;
  if (slot.form == form_of(OperandKind::Word)) {
    in.word_operand = slot.operand;
    // Fixed lengths: a word form is the opcode plus 4 bytes, no operand is 1 byte, a byte operand
    // is 2.
    in.length = 5;
  } else if (slot.form == form_of(OperandKind::None)) {
    in.length = 1;
  } else if (slot.form == form_of(OperandKind::Byte)) {
    in.length = 2;
  } else {
    // Text: after the opcode, or (inline text) starting with it.
    const std::size_t start = slot.form == form_of(OperandKind::String) ? 1 : 0;
    in.length = slot.operand;
    in.string_operand =
        ByteView(script.bytecode)
            .subspan(static_cast<std::size_t>(pc) + start, slot.operand - 1 - start);
  }
  return in;
}

// The instruction at `pc` of the current script: from its slot when the
// offset was decoded before, else decoded afresh.
[[gnu::always_inline]] inline bool Vm::decode_at(const MesScript& script, std::uint64_t pc,
                                                 Instr& in) {
  const DecodedSlot& slot = cache_.slots[pc];
  // A form of 0 means this offset has not been decoded yet.
  if (slot.form == 0) return decode_fresh(script, pc, in);
  in = instr_of(slot, script, pc);
  return true;
}

// A step whose instruction is decoded and simple: run straight from its
// slot, the whole instruction made only should it fail or need execute().
[[gnu::always_inline]] inline bool Vm::step_simple(const DecodedSlot& slot, const MesScript& script,
                                                   Host& host) {
  const std::uint64_t pc = state.pc;
  // Simple instructions have a word operand or none.
  state.pc = pc + (slot.form == 1 + static_cast<unsigned>(OperandKind::Word) ? 5 : 1);
  // The count saturates at the maximum instead of wrapping to 0.
  if (executed_count != std::numeric_limits<std::uint64_t>::max()) ++executed_count;
  trace.push(cache_.trace_id, pc, slot.kind, state.current_line, slot.opcode);
  const auto whole = [&] { return instr_of(slot, script, pc); };
  bool handled = false;
  // whole is lazy: the full Instr is built only if execute_simple asks for it or leaves the
  // instruction unhandled.
  const bool ok = execute_simple(slot.kind, slot.operand, script, handled, whole);
  // Integer pushes count against the stack limit like any other.
  if (handled) return ok && stack_within_limits();
  return execute(whole(), script, host) && stack_within_limits();  // ADD, EQ or NE of text
}

// A step in the Running state.
[[gnu::always_inline]] inline bool Vm::step_running(Host& host) {
  const MesScript* script = cache_.script;
  // Once passed, the script check is skipped. It is reset at each step entry, after instructions
  // that may change the script, and at the end of bytecode.
  if (!cache_.checked || script == nullptr) {
    script = (script != nullptr && same_text(cache_.name, state.script_name)) ? script
                                                                              : current_script();
    cache_.checked = script != nullptr;
  }
  if (script == nullptr) return fail(VmError::script_not_loaded(state.script_name));
  const ByteView code(script->bytecode);
  // Running off the end of the bytecode acts as a return, or halts when the call stack is empty;
  // it is not an error.
  if (state.pc >= code.size()) {
    cache_.checked = false;
    return_or_halt(false);
    return true;
  }
  const DecodedSlot& slot = cache_.slots[state.pc];
  if (slot.form != 0 && simple_ops::is_simple(slot.kind)) return step_simple(slot, *script, host);
  Instr instr;
  if (!decode_at(*script, state.pc, instr)) return false;
  // pc is moved past the instruction before it runs, while the trace records the instruction's own
  // offset.
  state.pc = instr.offset + instr.length;
  if (executed_count != std::numeric_limits<std::uint64_t>::max()) ++executed_count;
  trace.push(cache_.trace_id, instr.offset, instr.kind, state.current_line, instr.opcode);
  const bool ok = execute(instr, *script, host);
  // After the instruction: a family may have run another script in between.
  if (leaves_script(instr.kind)) cache_.checked = false;
  return ok && stack_within_limits();
}

// Full recount of the text bytes held on the evaluation stack; it also resets the count of text
// added since.
void Vm::count_stack_text() {
  std::uint64_t bytes = 0;
  for (const VmValue& v : state.eval_stack) bytes += v.str_bytes().size();
  stack_text_ = bytes;
  text_since_count_ = 0;
}

bool Vm::stack_within_limits() {
  if (state.eval_stack.size() > kEvalStackLimit) {
    return fail(VmError::runtime_fault(
        format("evaluation stack overflow (more than {} values)", kEvalStackLimit)));
  }
  static constexpr std::uint64_t kCountStep = 64 * 1024;
  // The full recount runs only when the running total is over the limit and at least 64 KiB of
  // text were added since the last count. A fault is raised only if the fresh count is still over
  // the limit.
  if (stack_text_ > kEvalStackTextLimit && text_since_count_ >= kCountStep) {
    count_stack_text();
    if (stack_text_ > kEvalStackTextLimit) {
      return fail(VmError::runtime_fault(format(
          "evaluation stack overflow (more than {} bytes of text)", kEvalStackTextLimit)));
    }
  }
  return true;
}

[[gnu::always_inline]] inline bool Vm::step_once(Host& host) {
  if (!state.wait_state.running()) return true;
  return step_running(host);
}

Result<WaitState, VmError> Vm::step(Host& host) {
  cache_.checked = false;
  count_stack_text();
  if (!step_once(host)) return Err{std::move(error_)};
  return state.wait_state;
}

// Runs up to budget steps while running and returns how many were taken. Reaching the budget while
// still running becomes a Yield wait, so the caller can resume later.
Result<std::uint64_t, VmError> Vm::run_steps(Host& host, std::uint64_t budget) {
  cache_.checked = false;  // the caller may have changed the state
  count_stack_text();
  std::uint64_t n = 0;
  while (state.wait_state.running() && n < budget) {
    if (!step_running(host)) return Err{std::move(error_)};
    ++n;
  }
  if (state.wait_state.running() && n >= budget) state.wait_state = WaitState::Yield{};
  return n;
}

void Vm::return_or_halt(bool by_exit) {
  // Popping a frame restores the script name, pc and locals and leaves the evaluation stack as it
  // is. With no frame the VM halts and records whether an exit caused it.
  if (!state.call_stack.empty()) {
    CallFrame frame = std::move(state.call_stack.back());
    state.call_stack.pop_back();
    state.script_name = std::move(frame.script_name);
    state.pc = frame.return_pc;
    state.locals = std::move(frame.locals);
    return;
  }
  state.halted_by_exit = by_exit;
  state.wait_state = WaitState::Halted{};
}

void Vm::start_script(MesScript script) {
  // A two-table script switches to the two-table profile and sets that profile's text-mode sysvar
  // (index 55 in text_vars) to 87; this happens only when the profile actually changes.
  if (script.layout == MesLayout::TwoTable && state.profile != EngineProfile::VarneEngineReview) {
    state.profile = EngineProfile::VarneEngineReview;
    ensure_sysvar(state, 55);
    state.sysvars[55] = VmValue::of_int(87);
  }
  state.script_name = script.name;
  register_script(std::move(script));
  state.pc = 0;
  state.eval_stack.clear();
  state.call_stack.clear();
  state.locals.clear();
  state.wait_state = WaitState::Running{};
  state.halted_by_exit = false;
}

Result<std::uint64_t, VmError> Vm::run_library(MesScript script, Host& host) {
  // Taken out whole, so the library starts on empty stacks and the caller
  // gets exactly its own back.
  std::string saved_name = std::move(state.script_name);
  const std::uint64_t saved_pc = state.pc;
  std::vector<VmValue> saved_locals = std::move(state.locals);
  WaitState saved_wait = state.wait_state;
  std::vector<VmValue> saved_stack = std::move(state.eval_stack);
  std::vector<CallFrame> saved_calls = std::move(state.call_stack);
  const bool saved_halted = state.halted_by_exit;
  const std::size_t procs_before = state.procs.size();
  state.locals.clear();
  state.eval_stack.clear();
  state.call_stack.clear();

  state.script_name = script.name;
  register_script(std::move(script));
  state.pc = 0;
  state.wait_state = WaitState::Running{};
  state.halted_by_exit = false;

  // The result is held and the caller's state restored before it is checked, so a failing library
  // still leaves the caller's state as it was.
  auto run = run_steps(host, kLibraryStepBudget);
  cache_.checked = false;

  state.script_name = std::move(saved_name);
  state.pc = saved_pc;
  state.locals = std::move(saved_locals);
  state.wait_state = std::move(saved_wait);
  state.eval_stack = std::move(saved_stack);
  state.call_stack = std::move(saved_calls);
  state.halted_by_exit = saved_halted;
  // The stack text total is recounted because the restored stack is not the one the library ended
  // with.
  count_stack_text();

  if (!run) return Err{std::move(run).error()};
  const std::size_t procs_after = state.procs.size();
  // The result is the number of procs added during the run, or 0 if the count did not grow.
  return procs_after > procs_before ? static_cast<std::uint64_t>(procs_after - procs_before) : 0;
}

std::string Vm::def_menu(std::string_view script_key, std::uint64_t start,
                         std::uint64_t end) const {
  std::string label;
  const MesScript* script = find_script(script_key);
  if (script == nullptr) return label;
  const ByteView code(script->bytecode);
  std::uint64_t at = start;
  // Concatenates the decoded text of every text instruction in [start, end). It stops at the first
  // decode failure and gives an empty label for an unknown script.
  while (at < end && at < code.size()) {
    auto decoded = decode_instr(code, at, script->layout);
    if (!decoded) break;
    const Instr& in = *decoded;
    switch (in.kind) {
      case OpKind::TextAscii:
      case OpKind::RawTextSjis:
        label += decode_text(state.text_encoding, in.string_operand);
        break;
      case OpKind::TextJis:
        // Under the two-table profile, kana codes are expanded before decoding.
        if (state.profile == EngineProfile::VarneEngineReview) {
          label += decode_text(state.text_encoding, expand_kana_codes(in.string_operand));
        } else {
          label += decode_text(state.text_encoding, in.string_operand);
        }
        break;
      default:
        break;
    }
    at = in.offset + in.length;
  }
  return label;
}

void Vm::acknowledge_input() {
  // Input always ends a key wait, ends a timer wait only when it is skippable, and leaves every
  // other wait as it is.
  if (state.wait_state.is<WaitState::WaitKey>()) {
    state.wait_state = WaitState::Running{};
  } else if (const auto* t = std::get_if<WaitState::WaitTimer>(&state.wait_state.value)) {
    if (t->skippable) state.wait_state = WaitState::Running{};
  }
}

namespace {

void write_map3d_position(VmState& s, const Map3dPosition& p) {
  // Growing to 25 covers all six indices; facing is written to both 3 and 25.
  ensure_sysvar(s, 25);
  s.sysvars[3] = VmValue::of_int(p.facing);
  s.sysvars[7] = VmValue::of_int(p.height_x10);
  s.sysvars[10] = VmValue::of_int(p.pitch_x100);
  s.sysvars[23] = VmValue::of_int(p.x);
  s.sysvars[24] = VmValue::of_int(p.y);
  s.sysvars[25] = VmValue::of_int(p.facing);
}

}  // namespace

void Vm::finish_map3d(std::int32_t value, const Map3dPosition& position) {
  // Ignored unless the VM is waiting on the 3D map; otherwise the position is written, the value
  // pushed and running resumed.
  if (!state.wait_state.is<WaitState::Wait3DMap>()) return;
  write_map3d_position(state, position);
  push_int(value);
  state.wait_state = WaitState::Running{};
}

void Vm::choose(std::int32_t choice_id) {
  if (!state.wait_state.is<WaitState::WaitSelect>()) return;
  push_int(choice_id);
  state.wait_state = WaitState::Running{};
}

bool Vm::count_timer_wait(std::uint32_t ms, bool skip) {
  auto* timer = std::get_if<WaitState::WaitTimer>(&state.wait_state.value);
  if (!timer) return false;
  // Elapsed time saturates instead of wrapping. Elapsed 900 plus 200 ms against a 1000 ms duration
  // gives 1100, so the wait is done; a skippable timer also ends at once on skip.
  timer->elapsed_ms = timer->elapsed_ms > UINT32_MAX - ms ? UINT32_MAX : timer->elapsed_ms + ms;
  return (timer->skippable && skip) || timer->elapsed_ms >= timer->duration_ms;
}

void Vm::end_wait() { state.wait_state = WaitState::Running{}; }

void Vm::halt() { state.wait_state = WaitState::Halted{}; }

void Vm::use_review_profile() {
  constexpr std::size_t kReviewSysvarCount = 56;
  constexpr std::size_t kReviewTextModeVar = 55;
  constexpr std::int32_t kTextModeDefault = 87;
  // Already in the profile: the text-mode sysvar is not reset again. Unlike start_script,
  // switching here grows the sysvars to 56 values.
  if (state.profile == EngineProfile::VarneEngineReview) return;
  state.profile = EngineProfile::VarneEngineReview;
  if (state.sysvars.size() < kReviewSysvarCount) {
    state.sysvars.resize(kReviewSysvarCount, VmValue::of_int(0));
  }
  state.sysvars[kReviewTextModeVar] = VmValue::of_int(kTextModeDefault);
}

void Vm::store_map3d_position(Host& host) {
  if (const auto p = host.map3d_position()) write_map3d_position(state, *p);
}

void Vm::title_menu_wait(Host& host, std::int32_t choice_id) {
  // A wait returned by the host replaces the wait state; with none, the choice is pushed at once
  // as the result.
  if (auto w = host.title_menu(choice_id)) {
    state.wait_state = std::move(*w);
  } else {
    push_int(choice_id);
  }
}

}  // namespace quorel
