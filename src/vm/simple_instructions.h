// The instructions scripts spend most of their steps in (pushing numbers,
// jumps, integer operators), inline so that the step loop runs them without
// a call; Vm::execute runs them through the same code.
#pragma once

#include <cstdint>
#include <limits>

#include "vm/vm.h"

namespace quorel {

namespace simple_ops {

inline std::int32_t wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// The two-operand integer operators other than ADD, EQ and NE.
inline std::int32_t arith(OpKind kind, std::int32_t l, std::int32_t r) {
  constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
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

// SUB, MUL, DIV, MOD, LAND, LOR, BAND, BOR, LT, GT, LE, GE: two integers
// popped, one pushed.
constexpr std::uint64_t bit(OpKind k) { return std::uint64_t{1} << static_cast<unsigned>(k); }
static_assert(kOpKindCount <= 64);
inline constexpr std::uint64_t kIntegerOperators =
    bit(OpKind::Sub) | bit(OpKind::Mul) | bit(OpKind::Div) | bit(OpKind::Mod) | bit(OpKind::Land) |
    bit(OpKind::Lor) | bit(OpKind::Band) | bit(OpKind::Bor) | bit(OpKind::Lt) | bit(OpKind::Gt) |
    bit(OpKind::Le) | bit(OpKind::Ge);

inline bool is_integer_operator(OpKind kind) {
  return ((kIntegerOperators >> static_cast<unsigned>(kind)) & 1) != 0;
}

// PUSH_INT, JMP and JZ (all with a word operand), the integer operators and
// the integer forms of ADD, EQ and NE.
inline bool is_simple(OpKind kind) {
  constexpr std::uint64_t kSimple = kIntegerOperators | bit(OpKind::PushInt) | bit(OpKind::Jmp) |
                                    bit(OpKind::Jz) | bit(OpKind::Add) | bit(OpKind::Eq) |
                                    bit(OpKind::Ne);
  return ((kSimple >> static_cast<unsigned>(kind)) & 1) != 0;
}

}  // namespace simple_ops

inline bool Vm::jump_to(const Instr& instr, const MesScript& script) {
  if (instr.word_operand > script.bytecode.size()) return jump_out_of_script(instr, script);
  state.pc = instr.word_operand;
  return true;
}

// The simple instructions from their kind and word operand alone;
// `whole()` gives the whole instruction, made only for an error's text.
template <class Whole>
[[gnu::always_inline]] inline bool Vm::execute_simple(OpKind kind, std::uint32_t word,
                                                      const MesScript& script, bool& handled,
                                                      const Whole& whole) {
  auto& stack = state.eval_stack;
  const auto pop_int = [&](std::int32_t& out) {
    if (stack.empty()) return pop_int_for(whole(), out);  // the underflow error
    out = stack.back().to_int();
    stack.pop_back();
    return true;
  };
  const auto jump = [&] {
    if (word > script.bytecode.size()) return jump_out_of_script(whole(), script);
    state.pc = word;
    return true;
  };
  handled = true;
  switch (kind) {
    case OpKind::PushInt:
      push_int(static_cast<std::int32_t>(word));
      return true;
    case OpKind::Jmp:
      return jump();
    case OpKind::Jz: {
      std::int32_t cond = 0;
      if (!pop_int(cond)) return false;
      if (cond != 0) return true;
      return jump();
    }
    case OpKind::Add:
    case OpKind::Eq:
    case OpKind::Ne: {
      // Ints only; text operands keep their value semantics in execute().
      if (stack.size() < 2 || !stack.back().is_int() || !stack[stack.size() - 2].is_int()) break;
      const std::int32_t r = stack.back().to_int();
      stack.pop_back();
      VmValue& l = stack.back();
      std::int32_t out = 0;
      if (kind == OpKind::Add) {
        out = simple_ops::wrap(static_cast<std::uint32_t>(l.to_int()) +
                               static_cast<std::uint32_t>(r));
      } else {
        out = ((l.to_int() == r) == (kind == OpKind::Eq)) ? 1 : 0;
      }
      l = VmValue::of_int(out);
      return true;
    }
    default:
      if (simple_ops::is_integer_operator(kind)) {
        std::int32_t r = 0;
        if (!pop_int(r)) return false;
        std::int32_t l = 0;
        if (!pop_int(l)) return false;
        push_int(simple_ops::arith(kind, l, r));
        return true;
      }
      break;
  }
  handled = false;
  return true;
}

}  // namespace quorel
