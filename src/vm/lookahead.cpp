// Reading ahead in the current script without executing it: the result
// idioms scripts use after certain system calls.
#include "vm/vm.h"

namespace quorel {
namespace {

// The sysvar index that the idiom matchers below look for as a PushInt operand.
constexpr std::uint32_t kResultSysvar = 18;

// lookahead stops after the first instruction of any of these kinds, including that instruction in
// its result.
bool ends_straight_line(OpKind k) {
  return k == OpKind::Ret || k == OpKind::Exit || k == OpKind::Jz || k == OpKind::Jmp ||
         k == OpKind::CallProc || k == OpKind::Syscall;
}

bool is_push(OpKind k) { return k == OpKind::PushInt || k == OpKind::PushStr; }

// The kinds that next_instr_matches counts as consuming a value; every other kind, pushes
// included, gives false.
bool consumes_value(OpKind k) {
  switch (k) {
    case OpKind::SetFlag8:
    case OpKind::SetFlag16:
    case OpKind::SetSysvar:
    case OpKind::SetGlobal:
    case OpKind::SetLocal:
    case OpKind::SetMem8:
    case OpKind::SetMem16:
    case OpKind::SetMem32:
    case OpKind::Jz:
    case OpKind::Add:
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
    case OpKind::Ge:
    case OpKind::Eq:
    case OpKind::Ne:
      return true;
    default:
      return false;
  }
}

// PushStr never matches, even if its word operand happens to be equal.
bool is_push_int(const Instr& in, std::uint32_t operand) {
  return in.kind == OpKind::PushInt && in.word_operand == operand;
}

}  // namespace

// Decodes forward from state.pc in the current script without changing any VM state, returning at
// most n kept instructions. The result is empty when the script is not found or n is 0. Scanning
// also stops at the end of the bytecode or at the first failed decode.
std::vector<Instr> Vm::lookahead(std::size_t n) const {
  std::vector<Instr> out;
  const MesScript* script = find_script(state.script_name);
  if (script == nullptr || n == 0) return out;
  const ByteView code(script->bytecode);
  std::uint64_t at = state.pc;
  // At most 3n raw decodes are allowed, so n = 4 permits 12; the guard keeps 3 * n from wrapping.
  const std::size_t raw_limit = n > SIZE_MAX / 3 ? SIZE_MAX : 3 * n;
  for (std::size_t decoded = 0; decoded < raw_limit && out.size() < n; ++decoded) {
    if (at >= code.size()) break;
    auto r = decode_instr(code, at, script->layout);
    if (!r) break;
    const Instr in = *r;
    // The next instruction starts at this one's offset plus its decoded length.
    at = in.offset + in.length;
    switch (in.kind) {
      case OpKind::DebugNop:
        break;
      // Removes every push collected immediately before it: [Eq, PushInt, PushStr] becomes [Eq].
      case OpKind::DebugBreak:
        while (!out.empty() && is_push(out.back().kind)) out.pop_back();
        break;
      // Removes at most one preceding PushInt, and only a PushInt.
      case OpKind::SetLine:
        if (!out.empty() && out.back().kind == OpKind::PushInt) out.pop_back();
        break;
      default:
        out.push_back(in);
        break;
    }
    if (ends_straight_line(in.kind)) break;
  }
  return out;
}

// True when the first two kept instructions are PushInt 18 followed by SetSysvar.
bool Vm::next_sets_sysvar18() const {
  const std::vector<Instr> ahead = lookahead(4);
  return ahead.size() >= 2 && is_push_int(ahead[0], kResultSysvar) &&
         ahead[1].kind == OpKind::SetSysvar;
}

// For example, [PushInt 1, Add] gives true, while [PushInt 0, Jz] gives false because Jz is
// excluded as the second instruction.
bool Vm::next_instr_matches() const {
  const std::vector<Instr> ahead = lookahead(3);
  if (ahead.empty()) return false;
  if (consumes_value(ahead[0].kind)) return true;
  return ahead.size() >= 2 && is_push(ahead[0].kind) && ahead[1].kind != OpKind::Jz &&
         consumes_value(ahead[1].kind);
}

// Slides a window over up to 16 kept instructions, looking for "PushInt 18, GetSysvar, PushInt k,
// Eq" or the same sequence preceded by "PushInt 18, SetSysvar". It returns k from the first window
// that matches. Windows start only where six instructions remain.
std::optional<std::int32_t> Vm::find_sysvar18_compare() const {
  const std::vector<Instr> ahead = lookahead(16);
  if (ahead.size() < 6) return std::nullopt;
  for (std::size_t w = 0; w + 6 <= ahead.size(); ++w) {
    const Instr* e = &ahead[w];
    if (is_push_int(e[0], kResultSysvar) && e[1].kind == OpKind::GetSysvar &&
        e[2].kind == OpKind::PushInt && e[3].kind == OpKind::Eq) {
      // k is returned as a signed value, so a compare against -1 is returned as -1.
      return e[2].signed_word();
    }
    if (is_push_int(e[0], kResultSysvar) && e[1].kind == OpKind::SetSysvar &&
        is_push_int(e[2], kResultSysvar) && e[3].kind == OpKind::GetSysvar &&
        e[4].kind == OpKind::PushInt && e[5].kind == OpKind::Eq) {
      return e[4].signed_word();
    }
  }
  return std::nullopt;
}

}  // namespace quorel
