#include <charconv>

#include "vm/families.h"

namespace quorel {
namespace {

// The number is laid out exactly like half-width script text.
struct Number {
  std::int32_t value = 0;
};

constexpr ArgRow<Number> kNumberArgs[] = {{"CFuncValue(0)", into<&Number::value>}};

void show_number(Vm& vm, const SyscallCall&, Host& host, Number& number) {
  const std::int32_t value = number.value;
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;  // 16 bytes always hold a 32-bit number
  vm.emit_text(as_bytes(std::string_view(digits, static_cast<std::size_t>(end - digits))), false,
               host);
}

constexpr SubcommandHandler kValue[] = {{0, with_args<kNumberArgs, show_number>}};

}  // namespace

Result<void, VmError> cfunc_value(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kValue);
}

}  // namespace quorel
