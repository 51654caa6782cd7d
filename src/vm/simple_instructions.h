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
inline bool is_integer_operator(OpKind kind) {
  constexpr auto bit = [](OpKind k) { return std::uint64_t{1} << static_cast<unsigned>(k); };
  constexpr std::uint64_t kOperators = bit(OpKind::Sub) | bit(OpKind::Mul) | bit(OpKind::Div) |
                                       bit(OpKind::Mod) | bit(OpKind::Land) | bit(OpKind::Lor) |
                                       bit(OpKind::Band) | bit(OpKind::Bor) | bit(OpKind::Lt) |
                                       bit(OpKind::Gt) | bit(OpKind::Le) | bit(OpKind::Ge);
  static_assert(OP_KIND_COUNT <= 64);
  return ((kOperators >> static_cast<unsigned>(kind)) & 1) != 0;
}

}  // namespace simple_ops

[[gnu::always_inline]] inline bool Vm::pop_int_fast(const Instr& instr, std::int32_t& out) {
  auto& stack = state.eval_stack;
  if (stack.empty()) return pop_int_for(instr, out);  // the underflow error
  out = stack.back().to_int();
  stack.pop_back();
  return true;
}

[[gnu::always_inline]] inline bool Vm::execute_simple(const Instr& instr, const MesScript& script,
                                                      bool& handled) {
  auto& stack = state.eval_stack;
  handled = true;
  if (simple_ops::is_integer_operator(instr.kind)) {
    std::int32_t r = 0;
    if (!pop_int_fast(instr, r)) return false;
    std::int32_t l = 0;
    if (!pop_int_fast(instr, l)) return false;
    push_int(simple_ops::arith(instr.kind, l, r));
    return true;
  }
  switch (instr.kind) {
    case OpKind::PushInt:
      push_int(instr.signed_word());
      return true;
    case OpKind::Jmp:
      return jump_to(instr, script);
    case OpKind::Jz: {
      std::int32_t cond = 0;
      if (!pop_int_fast(instr, cond)) return false;
      if (cond != 0) return true;
      return jump_to(instr, script);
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
      if (instr.kind == OpKind::Add) {
        out = simple_ops::wrap(static_cast<std::uint32_t>(l.to_int()) +
                               static_cast<std::uint32_t>(r));
      } else {
        out = ((l.to_int() == r) == (instr.kind == OpKind::Eq)) ? 1 : 0;
      }
      l = VmValue::of_int(out);
      return true;
    }
    default:
      break;
  }
  handled = false;
  return true;
}

}  // namespace quorel
