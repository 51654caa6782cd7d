#include "vm/families.h"

namespace quorel {
namespace {

// The first generation numbers its 3D display codes from 5 and names the
// popped value a speed; the later games number them from 0.
bool gen1(const Vm& vm) { return vm.state.profile == EngineProfile::QuorelGen1; }

std::uint8_t code_of(const Vm& vm, std::int32_t subcmd) {
  return static_cast<std::uint8_t>(subcmd + (gen1(vm) ? 5 : 0));
}

// Sub-commands 0 and 1 pass their own number; 4 and 5 pass code 4.
Result<void, VmError> display(Vm& vm, const SyscallCall& call, Host& host) {
  host.map3d_display(call.subcmd <= 1 ? code_of(vm, call.subcmd) : 4, call.subcmd);
  return vm_ok();
}

void display_value(Vm& vm, const SyscallCall& call, Host& host, OneInt& v) {
  host.map3d_display(code_of(vm, call.subcmd), v.value);
}

constexpr ArgRow<OneInt> kSpeed2[] = {{"CFunc3D(2).speed", into<&OneInt::value>}};
constexpr ArgRow<OneInt> kValue2[] = {{"CFunc3D(2)", into<&OneInt::value>}};
constexpr ArgRow<OneInt> kSpeed3[] = {{"CFunc3D(3).speed", into<&OneInt::value>}};
constexpr ArgRow<OneInt> kValue3[] = {{"CFunc3D(3)", into<&OneInt::value>}};

template <const auto& kGen1Rows, const auto& kRows>
Result<void, VmError> display_with_value(Vm& vm, const SyscallCall& call, Host& host) {
  if (gen1(vm)) return with_args<kGen1Rows, display_value>(vm, call, host);
  return with_args<kRows, display_value>(vm, call, host);
}

constexpr SubcommandHandler k3d[] = {
    {0, display},
    {1, display},
    {2, display_with_value<kSpeed2, kValue2>},
    {3, display_with_value<kSpeed3, kValue3>},
    {4, display},
    {5, display},
};

}  // namespace

Result<void, VmError> cfunc_3d(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, k3d);
}

}  // namespace quorel
