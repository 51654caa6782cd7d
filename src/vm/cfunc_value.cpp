#include <charconv>

#include "vm/families.h"

namespace quorel {
namespace {

// The number is laid out exactly like half-width script text.
Result<void, VmError> show_number(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::int32_t value, args.int_arg("CFuncValue(0)"));
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;  // 16 bytes always hold a 32-bit number
  vm.emit_text(as_bytes(std::string_view(digits, static_cast<std::size_t>(end - digits))), false,
               host);
  return vm_ok();
}

constexpr SubcommandHandler kValue[] = {{0, show_number}};

}  // namespace

Result<void, VmError> cfunc_value(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kValue);
}

}  // namespace quorel
