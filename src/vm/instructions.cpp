// What each instruction kind does once the step has decoded it.
#include <cstdint>
#include <limits>

#include "common/format.h"
#include "vm/text_vars.h"
#include "vm/vm.h"

namespace quorel {
namespace {

// Used only by Div, to keep INT_MIN / -1 from overflowing.
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
// VarneSaveId stores its signed word operand in this sysvar.
constexpr std::int32_t kVarneSaveIdSysvar = 52;

// Reinterprets a wrapped unsigned result as two's complement: 0x7FFFFFFF + 1 computed unsigned is
// 0x80000000, which becomes -2147483648 with no signed overflow.
std::int32_t wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// l is the deeper operand, popped second. Sub and Mul wrap like Add. Division truncates toward
// zero: -7 / 2 is -3 and -7 % 2 is -1. A zero divisor gives 0, INT_MIN / -1 gives INT_MIN, and any
// % -1 gives 0. Land and Lor count only exactly 1 as true, so 2 && 1 is 0. Comparisons answer 1 or
// 0; kinds with no case answer 0.
std::int32_t arith(OpKind kind, std::int32_t l, std::int32_t r) {
  const auto ul = static_cast<std::uint32_t>(l);
  const auto ur = static_cast<std::uint32_t>(r);
  switch (kind) {
    case OpKind::Sub:
      return wrap(ul - ur);
    case OpKind::Mul:
      return wrap(ul * ur);
    case OpKind::Div:
      if (r == 0) return 0;
      if (l == kIntMin && r == -1) return kIntMin;
      return l / r;
    case OpKind::Mod:
      if (r == 0 || r == -1) return 0;
      return l % r;
    case OpKind::Land:
      return (l == 1 && r == 1) ? 1 : 0;
    case OpKind::Lor:
      return (l == 1 || r == 1) ? 1 : 0;
    case OpKind::Band:
      return l & r;
    case OpKind::Bor:
      return l | r;
    case OpKind::Lt:
      return l < r ? 1 : 0;
    case OpKind::Gt:
      return l > r ? 1 : 0;
    case OpKind::Le:
      return l <= r ? 1 : 0;
    case OpKind::Ge:
      return l >= r ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace

// A target equal to the bytecode length is accepted and lands at the end; only targets past it
// fail.
bool Vm::jump_to(const Instr& instr, const MesScript& script) {
  const std::uint64_t len = script.bytecode.size();
  if (instr.word_operand > len) {
    return fail(VmError::from_script(
        ScriptError::invalid_branch_target(instr.word_operand, instr.opcode, instr.offset, len)));
  }
  state.pc = instr.word_operand;
  return true;
}

// Checks the id, the call depth and the argument count in that order before popping arguments, so
// a failed call has consumed only the id. The frame keeps the caller's script, its pc as the step
// left it, and its locals moved out; the popped arguments become the new locals.
bool Vm::call_proc(const Instr& instr) {
  const std::string_view label = mnemonic(instr);
  std::int32_t id = 0;
  if (!pop_int_for(instr, id)) return false;
  const auto it = state.procs.find(id);
  if (it == state.procs.end()) {
    return fail(VmError::undefined_procedure(id, state.script_name, instr.offset));
  }
  if (state.call_stack.size() >= kCallStackLimit) {
    return fail(VmError::runtime_fault(
        format("call stack overflow (depth >= {}) calling proc {}", kCallStackLimit, id)));
  }
  const ProcDescriptor& proc = it->second;
  if (state.eval_stack.size() < proc.arg_count) {
    return fail(VmError::stack_underflow(state.script_name, instr.offset, std::string(label)));
  }
  std::vector<VmValue> args = state.pop_args(static_cast<std::size_t>(proc.arg_count));
  CallFrame frame;
  frame.kind = CallKind::Procedure;
  frame.script_name = state.script_name;
  frame.return_pc = state.pc;
  frame.locals = std::move(state.locals);
  state.call_stack.push_back(std::move(frame));
  state.locals = std::move(args);
  state.script_name = proc.script_name;
  state.pc = proc.start_pc;
  return true;
}

// The id goes to its sysvar, where store_call_stack later reads it, then to the one-message state,
// then to the Host.
void Vm::msg_id(const Instr& instr, Host& host) {
  const std::int32_t id = instr.signed_word();
  state.set_sysvar(state.msg_id_index(), VmValue::of_int(id));
  state.one_mes.set(id);
  host.notify_msg_id(id);
}

// With operand 0 the cursor goes to the box's left edge and down one line pitch: cursor_y 100 with
// pitch 24 becomes 124, added unsigned so it wraps. The backlog byte and cursor move happen even
// when a negative Int text mode then suppresses the backlog newline and the event.
void Vm::newline(const Instr& instr, Host& host) {
  backlog_push_byte(instr.opcode);
  const TextVars v = text_vars(state.profile);
  if (instr.byte_operand == 0) {
    const std::int32_t left = state.sysvar_int(v.box_left);
    const auto y = static_cast<std::uint32_t>(state.sysvar_int(v.cursor_y)) +
                   static_cast<std::uint32_t>(state.sysvar_int(v.line_pitch));
    state.set_sysvar(v.cursor_x, VmValue::of_int(left));
    state.set_sysvar(v.cursor_y, VmValue::of_int(static_cast<std::int32_t>(y)));
  }
  const auto mode_index = static_cast<std::size_t>(v.text_mode);
  if (mode_index < state.sysvars.size() && state.sysvars[mode_index].is_int() &&
      state.sysvars[mode_index].to_int() < 0) {
    return;
  }
  if (BacklogEntry* open = backlog_current()) open->text.push_back('\n');
  TextEvent e;
  e.text = "\n";
  e.raw_cp932 = {0x0A};
  e.is_fullwidth = false;
  e.is_newline = true;
  e.msg_id = state.sysvar_int(v.msg_id);
  e.target_layer = state.sysvar_int(v.target_layer);
  e.cursor_x = state.sysvar_int(v.cursor_x);
  e.cursor_y = state.sysvar_int(v.cursor_y);
  e.font_size = state.sysvar_int(v.font_size);
  e.color_rgb = static_cast<std::uint32_t>(state.sysvar_int(v.color));
  e.box_left = state.sysvar_int(v.box_left);
  e.box_top = state.sysvar_int(v.box_top);
  e.box_right = state.sysvar_int(v.box_right);
  e.box_bottom = state.sysvar_int(v.box_bottom);
  // The event is kept before the Host sees it.
  keep_text_event(e, false);
  host.show_text(e);
}

// One xorshift64 step with shifts 12, 25 and 27. A zero state would stay zero forever, so zero is
// replaced by kRngInitialState first.
void Vm::rand() {
  std::uint64_t s = state.rng_state != 0 ? state.rng_state : kRngInitialState;
  s ^= s >> 12;
  s ^= s << 25;
  s ^= s >> 27;
  state.rng_state = s;
}

// Underflow names the instruction's mnemonic; the value is moved out as it is, not converted.
bool Vm::pop_value_for(const Instr& instr, VmValue& out) {
  auto& stack = state.eval_stack;
  if (stack.empty()) {
    return fail(
        VmError::stack_underflow(state.script_name, instr.offset, std::string(mnemonic(instr))));
  }
  out = std::move(stack.back());
  stack.pop_back();
  return true;
}

bool Vm::pop_int_for(const Instr& instr, std::int32_t& out) {
  auto& stack = state.eval_stack;
  if (stack.empty()) {
    return fail(
        VmError::stack_underflow(state.script_name, instr.offset, std::string(mnemonic(instr))));
  }
  out = stack.back().to_int();
  stack.pop_back();
  return true;
}

// Each case answers what its pop, jump, call or syscall check answers, otherwise true; a kind no
// case names also answers true and does nothing.
bool Vm::execute(const Instr& instr, const MesScript& script, Host& host) {
  auto& stack = state.eval_stack;
  switch (instr.kind) {
    case OpKind::Ret:
      return_or_halt(false);
      return true;
    case OpKind::Exit:
      return_or_halt(true);
      return true;
    case OpKind::GetFlag8:
    case OpKind::GetFlag16:
    case OpKind::GetMem8:
    case OpKind::GetMem16:
    case OpKind::GetMem32: {
      std::int32_t i = 0;
      if (!pop_int_for(instr, i)) return false;
      std::int32_t v = 0;
      switch (instr.kind) {
        case OpKind::GetFlag8:
          v = state.get_flag8(i);
          break;
        case OpKind::GetFlag16:
          v = state.get_flag16(i);
          break;
        case OpKind::GetMem8:
          v = state.get_mem8(i);
          break;
        case OpKind::GetMem16:
          v = state.get_mem16(i);
          break;
        default:
          v = state.get_mem32(i);
          break;
      }
      push_int(v);
      return true;
    }
    case OpKind::GetSysvar: {
      std::int32_t i = 0;
      if (!pop_int_for(instr, i)) return false;
      push(state.get_sysvar(i));
      return true;
    }
    case OpKind::GetGlobal: {
      std::int32_t i = 0;
      if (!pop_int_for(instr, i)) return false;
      push(state.get_global(i));
      return true;
    }
    case OpKind::GetLocal: {
      std::int32_t i = 0;
      if (!pop_int_for(instr, i)) return false;
      push(state.get_local(i));
      return true;
    }
    // Under the review profile the JIS text passes through expand_kana_codes before it is shown.
    case OpKind::TextJis:
      backlog_push_byte(instr.opcode);
      if (state.profile == EngineProfile::VarneEngineReview) {
        const Bytes expanded = expand_kana_codes(instr.string_operand);
        emit_text(expanded, true, host);
      } else {
        emit_text(instr.string_operand, true, host);
      }
      return true;
    case OpKind::TextAscii:
      backlog_push_byte(instr.opcode);
      emit_text(instr.string_operand, false, host);
      return true;
    // Raw Shift JIS text opens a backlog entry instead of pushing its opcode byte.
    case OpKind::RawTextSjis:
      backlog_open_entry();
      emit_text(instr.string_operand, true, host);
      return true;
    case OpKind::SetFlag8:
    case OpKind::SetFlag16:
    case OpKind::SetMem8:
    case OpKind::SetMem16:
    case OpKind::SetMem32: {
      // The index is on top and popped first, then the value, so a script pushes the value before
      // the index.
      std::int32_t i = 0;
      if (!pop_int_for(instr, i)) return false;
      std::int32_t v = 0;
      if (!pop_int_for(instr, v)) return false;
      switch (instr.kind) {
        case OpKind::SetFlag8:
          state.set_flag8(i, v);
          break;
        case OpKind::SetFlag16:
          state.set_flag16(i, v);
          break;
        case OpKind::SetMem8:
          state.set_mem8(i, v);
          break;
        case OpKind::SetMem16:
          state.set_mem16(i, v);
          break;
        default:
          state.set_mem32(i, v);
          break;
      }
      return true;
    }
    case OpKind::SetSysvar:
    case OpKind::SetGlobal:
    case OpKind::SetLocal: {
      std::int32_t i = 0;
      if (!pop_int_for(instr, i)) return false;
      // The value stays a VmValue, so text may be stored here, unlike the flag and memory stores,
      // which take ints.
      VmValue v;
      if (!pop_value_for(instr, v)) return false;
      if (instr.kind == OpKind::SetSysvar) {
        state.set_sysvar(i, std::move(v));
      } else if (instr.kind == OpKind::SetGlobal) {
        state.set_global(i, std::move(v));
      } else {
        state.set_local(i, std::move(v));
      }
      return true;
    }
    case OpKind::Jz: {
      // Jumps only when the popped condition is 0; any other value falls through.
      std::int32_t cond = 0;
      if (!pop_int_for(instr, cond)) return false;
      if (cond != 0) return true;
      return jump_to(instr, script);
    }
    case OpKind::Jmp:
      return jump_to(instr, script);
    case OpKind::DefProc: {
      std::int32_t id = 0;
      if (!pop_int_for(instr, id)) return false;
      std::int32_t argc = 0;
      if (!pop_int_for(instr, argc)) return false;
      // The body runs from the pc after this instruction to the word operand, which is also the
      // jump target, so defining skips the body. A negative argument count becomes 0, and
      // redefining an id replaces the earlier descriptor.
      ProcDescriptor d;
      d.proc_id = id;
      d.script_name = state.script_name;
      d.start_pc = state.pc;
      d.end_pc = instr.word_operand;
      d.arg_count = argc < 0 ? 0 : static_cast<std::uint64_t>(argc);
      state.procs.insert_or_assign(id, std::move(d));
      return jump_to(instr, script);
    }
    case OpKind::CallProc:
      return call_proc(instr);
    case OpKind::Syscall:
      // The instruction's offset goes to syscall, and check turns its result into this step's
      // answer.
      return check(syscall(instr.offset, host));
    case OpKind::VarneSaveId:
      state.set_sysvar(kVarneSaveIdSysvar, VmValue::of_int(instr.signed_word()));
      return true;
    case OpKind::MsgId:
      msg_id(instr, host);
      return true;
    case OpKind::DefMenu: {
      std::int32_t choice = 0;
      if (!pop_int_for(instr, choice)) return false;
      // Appends the choice to the active menu group with its body range and def_menu's label, then
      // jumps over the body as DefProc does.
      MenuEntry e;
      e.choice_id = choice;
      e.script_name = state.script_name;
      e.start_pc = state.pc;
      e.end_pc = instr.word_operand;
      e.label = def_menu(state.script_name, state.pc, instr.word_operand);
      state.menu_groups[state.active_menu_group].push_back(std::move(e));
      return jump_to(instr, script);
    }
    case OpKind::Newline:
      newline(instr, host);
      return true;
    case OpKind::PushInt:
      push_int(instr.signed_word());
      return true;
    case OpKind::PushStr:
      push(VmValue::of_str(instr.string_operand));
      return true;
    case OpKind::Add:
    case OpKind::Eq:
    case OpKind::Ne: {
      // Ints take the fast way; text operands keep their value semantics.
      if (stack.size() >= 2 && stack.back().is_int() && stack[stack.size() - 2].is_int()) {
        // The fast path rewrites the deeper value in place instead of popping both. Add wraps:
        // 2147483647 + 1 gives -2147483648. Eq and Ne share one test: Ne with equal operands gives
        // (true == false), so 0.
        const std::int32_t r = stack.back().to_int();
        stack.pop_back();
        VmValue& l = stack.back();
        std::int32_t out = 0;
        if (instr.kind == OpKind::Add) {
          out = wrap(static_cast<std::uint32_t>(l.to_int()) + static_cast<std::uint32_t>(r));
        } else {
          out = ((l.to_int() == r) == (instr.kind == OpKind::Eq)) ? 1 : 0;
        }
        l = VmValue::of_int(out);
        return true;
      }
      // Any non-Int operand sends both through VmValue::add or VmValue::equals; r is popped first.
      VmValue r;
      if (!pop_value_for(instr, r)) return false;
      VmValue l;
      if (!pop_value_for(instr, l)) return false;
      if (instr.kind == OpKind::Add) {
        push(VmValue::add(l, r));
      } else {
        const bool eq = VmValue::equals(l, r);
        push_int((eq == (instr.kind == OpKind::Eq)) ? 1 : 0);
      }
      return true;
    }
    case OpKind::Sub:
    case OpKind::Mul:
    case OpKind::Div:
    case OpKind::Mod:
    case OpKind::Land:
    case OpKind::Lor:
    case OpKind::Band:
    case OpKind::Bor:
    case OpKind::Lt:
    case OpKind::Gt:
    case OpKind::Le:
    case OpKind::Ge: {
      // r is popped first, so pushing 7 then 2 and running Sub gives 5.
      std::int32_t r = 0;
      if (!pop_int_for(instr, r)) return false;
      std::int32_t l = 0;
      if (!pop_int_for(instr, l)) return false;
      push_int(arith(instr.kind, l, r));
      return true;
    }
    case OpKind::Rand: {
      std::int32_t n = 0;
      if (!pop_int_for(instr, n)) return false;
      // A bound below 1 pushes 0 without advancing the generator.
      if (n < 1) {
        push_int(0);
        return true;
      }
      rand();
      // The xorshift64* output: the state times 0x2545F4914F6CDD1D, high 32 bits taken, reduced
      // mod n into 0..n-1, so n 6 gives 0..5.
      const std::uint64_t product = state.rng_state * 0x2545F4914F6CDD1Dull;
      const auto high = static_cast<std::uint32_t>(product >> 32);
      push_int(static_cast<std::int32_t>(high % static_cast<std::uint32_t>(n)));
      return true;
    }
    case OpKind::DebugNop:
      return true;
    case OpKind::DebugBreak:
      // Discards three values; with fewer than three it fails after dropping those that were
      // there.
      for (int i = 0; i < 3; ++i) {
        VmValue dropped;
        if (!pop_value_for(instr, dropped)) return false;
      }
      return true;
    case OpKind::SetLine: {
      std::int32_t line = 0;
      if (!pop_int_for(instr, line)) return false;
      state.current_line = line;
      return true;
    }
  }
  return true;
}

}  // namespace quorel
