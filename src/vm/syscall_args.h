// Conventions shared by every SYSCALL family:
//  - arguments are popped in the order the family's table lists them (the
//    first listed is the one the script pushed last), each under a label
//    such as "CFuncFont(0).name"; an empty stack ends the call with
//    StackUnderflow naming that label (values popped before stay popped);
//  - a sub-command declares its arguments as a row table (label, and the
//    field of a small form the value goes to); take_args pops them all in
//    table order, so the pop sequence and its labels are data;
//  - Vm::pop_args takes up to n values and never fails;
//  - a family calls the Host only after all of its pops succeeded;
//  - a sub-command a family lacks is counted as unhandled under the
//    category it was reached by, and the call succeeds.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "vm/host.h"
#include "vm/vm.h"
#include "vm/vm_error.h"

namespace quorel {

// One system call as the dispatcher hands it to a family.
struct SyscallCall {
  std::int32_t category = 0;  // the number counted for unhandled sub-commands
  std::int32_t subcmd = 0;
  std::uint64_t pc = 0;  // offset of the SYSCALL instruction, for error texts
};

using FamilyHandler = Result<void, VmError> (*)(Vm& vm, const SyscallCall& call, Host& host);

// One row of a family's sub-command table.
struct SubcommandHandler {
  std::int32_t subcmd;
  FamilyHandler run;
};

// The row of `subcmd`, or null.
inline const SubcommandHandler* find_subcommand(std::span<const SubcommandHandler> table,
                                                std::int32_t subcmd) {
  for (const SubcommandHandler& row : table) {
    if (row.subcmd == subcmd) return &row;
  }
  return nullptr;
}

// Runs the row of `call.subcmd`, or counts the call as unhandled.
inline Result<void, VmError> run_subcommand(Vm& vm, const SyscallCall& call, Host& host,
                                            std::span<const SubcommandHandler> table) {
  if (const SubcommandHandler* row = find_subcommand(table, call.subcmd)) {
    return row->run(vm, call, host);
  }
  vm.count_unhandled(call.category, call.subcmd);
  return vm_ok();
}

// The value on top of the stack, taken only when there is one.
inline std::optional<VmValue> take_top(Vm& vm) {
  std::vector<VmValue> v = vm.pop_args(1);
  if (v.empty()) return std::nullopt;
  return std::move(v.front());
}

// Drops up to n arguments the engine has no use for, keeping the script's
// stack balanced.
inline void discard_args(Vm& vm, std::size_t n) { vm.pop_args(n); }

// The form and type of a field named by member pointer.
template <class M>
struct FieldOf;
template <class C, class T>
struct FieldOf<T C::*> {
  using Form = C;
  using Type = T;
};

// Stores a popped value in `kField` as the field's type reads it: an Int,
// text, the whole value, an Int other than 0 for a bool, an Int clamped to
// 0..255 for a byte.
template <auto kField>
void store_arg(typename FieldOf<decltype(kField)>::Form& form, VmValue&& v) {
  using T = typename FieldOf<decltype(kField)>::Type;
  if constexpr (std::is_same_v<T, bool>) {
    form.*kField = v.to_int() != 0;
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    form.*kField = static_cast<std::uint8_t>(std::clamp(v.to_int(), 0, 255));
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    form.*kField = v.to_int();
  } else if constexpr (std::is_same_v<T, std::string>) {
    form.*kField = v.to_text();
  } else {
    static_assert(std::is_same_v<T, VmValue>);
    form.*kField = std::move(v);
  }
}

// Stores whether a popped Int is 0 in the bool `kField`.
template <auto kField>
void store_is_zero(typename FieldOf<decltype(kField)>::Form& form, VmValue&& v) {
  form.*kField = v.to_int() == 0;
}

template <auto kField>
inline constexpr auto into = &store_arg<kField>;
template <auto kField>
inline constexpr auto zero_into = &store_is_zero<kField>;

// One argument of a sub-command: the label an underflow names, and what
// becomes of the value (stored in a field of `Form`, or dropped).
template <class F>
struct ArgRow {
  using Form = F;

  std::string_view label;
  void (*store)(F&, VmValue&&) = nullptr;  // null: popped to keep the stack balanced

  constexpr ArgRow() = default;
  constexpr explicit ArgRow(std::string_view l) : label(l) {}
  constexpr ArgRow(std::string_view l, void (*s)(F&, VmValue&&)) : label(l), store(s) {}
};

// A form for sub-commands whose arguments are all dropped.
struct NoFields {};

// The form of sub-commands that take one Int.
struct OneInt {
  std::int32_t value = 0;
};

// Row tables glued end to end, for argument runs several sub-commands share.
template <class Row, std::size_t N, std::size_t M>
constexpr std::array<Row, N + M> join_rows(const std::array<Row, N>& a,
                                           const std::array<Row, M>& b) {
  std::array<Row, N + M> out{};
  std::copy(a.begin(), a.end(), out.begin());
  std::copy(b.begin(), b.end(), out.begin() + N);
  return out;
}

// Pops one value per row, in row order, into `form`. The first row that
// finds the stack empty ends the call with its label; what the rows before
// it popped stays popped.
template <class Form>
Result<void, VmError> take_args(Vm& vm, std::uint64_t pc, std::span<const ArgRow<Form>> rows,
                                Form& form) {
  for (const ArgRow<Form>& row : rows) {
    QUOREL_TRY(VmValue v, vm.pop_value(row.label, pc));
    if (row.store != nullptr) row.store(form, std::move(v));
  }
  return vm_ok();
}

// The form a row table fills.
template <const auto& kRows>
using FormOf = typename std::remove_cvref_t<decltype(*std::begin(kRows))>::Form;

// `Command` built from the form its rows fill; for commands picked by a
// form number.
template <class Command, const auto& kRows>
Result<Command, VmError> command_from_args(Vm& vm, std::uint64_t pc) {
  using Form = FormOf<kRows>;
  Form form{};
  QUOREL_TRY_VOID(take_args(vm, pc, std::span<const ArgRow<Form>>(kRows), form));
  return Command{std::move(form)};
}

// `Command` of a form with no arguments.
template <class Command, class Form>
Result<Command, VmError> bare_command(Vm&, std::uint64_t) {
  return Command{Form{}};
}

// A sub-command as data: its argument rows and what it does with the
// filled form. `kRun` takes (Vm&, const SyscallCall&, Host&, Form&) and
// returns void or Result<void, VmError>; it runs only when every pop
// succeeded.
template <const auto& kRows, auto kRun>
Result<void, VmError> with_args(Vm& vm, const SyscallCall& call, Host& host) {
  using Form = FormOf<kRows>;
  Form form{};
  QUOREL_TRY_VOID(take_args(vm, call.pc, std::span<const ArgRow<Form>>(kRows), form));
  if constexpr (std::is_void_v<decltype(kRun(vm, call, host, form))>) {
    kRun(vm, call, host, form);
    return vm_ok();
  } else {
    return kRun(vm, call, host, form);
  }
}

// One form of a sub-command whose top value picks a form the engine does
// not carry out: how many more values that form takes, and whether the
// script waits for an Int 0 answer.
struct UnusedForm {
  std::int32_t form;
  std::uint8_t args;
  bool answers_zero = false;
};

// Takes the value on top (a text counts as form 0) and drops what its form
// takes, keeping the script's stack balanced; a form without a row takes
// nothing more.
template <const auto& kForms>
Result<void, VmError> drop_form_args(Vm& vm, const SyscallCall&, Host&) {
  const std::optional<VmValue> top = take_top(vm);
  if (!top) return vm_ok();
  const std::int32_t form = top->is_str() ? 0 : top->to_int();
  for (const UnusedForm& row : kForms) {
    if (row.form != form) continue;
    discard_args(vm, row.args);
    if (row.answers_zero) vm.push_int(0);
    break;
  }
  return vm_ok();
}

}  // namespace quorel
