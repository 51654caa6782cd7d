#include "vm/families.h"

namespace quorel {
namespace {

// The review games number this family 20 and count its misses there.
constexpr std::int32_t kReviewCategory = 20;

bool is_review(const Vm& vm) { return vm.state.profile == EngineProfile::VarneEngineReview; }

Result<void, VmError> curtain_on(Vm& vm, std::uint64_t pc, const char* speed_label,
                                 const char* flags_label, Host& host) {
  SyscallArgs args(vm, pc);
  ScreenCommand cmd{ScreenCommand::Kind::CurtainOn, {}};
  QUOREL_TRY(cmd.values[0], args.int_arg(speed_label));
  QUOREL_TRY(cmd.values[1], args.int_arg(flags_label));
  host.screen_command(cmd);
  return vm_ok();
}

Result<void, VmError> six_values(Vm& vm, std::uint64_t pc, ScreenCommand::Kind kind,
                                 const char* label, Host& host) {
  SyscallArgs args(vm, pc);
  ScreenCommand cmd{kind, {}};
  for (std::int32_t& v : cmd.values) {
    QUOREL_TRY(v, args.int_arg(label));
  }
  host.screen_command(cmd);
  return vm_ok();
}

Result<void, VmError> sub0(Vm& vm, const SyscallCall& call, Host& host) {
  return curtain_on(vm, call.pc, "CFuncScreen(0).speed", "CFuncScreen(0).flags", host);
}

Result<void, VmError> sub1(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  ScreenCommand cmd{ScreenCommand::Kind::CurtainOff, {}};
  QUOREL_TRY(cmd.values[0], args.int_arg("CFuncScreen(1).flags"));
  host.screen_command(cmd);
  return vm_ok();
}

Result<void, VmError> sub2(Vm& vm, const SyscallCall& call, Host& host) {
  return six_values(vm, call.pc, ScreenCommand::Kind::StartFade, "CFuncScreen(2)", host);
}

Result<void, VmError> sub3(Vm& vm, const SyscallCall& call, Host& host) {
  if (is_review(vm)) {
    return curtain_on(vm, call.pc, "CFuncScreen(3).speed", "CFuncScreen(3).flags", host);
  }
  return six_values(vm, call.pc, ScreenCommand::Kind::Redraw, "CFuncScreen(3)", host);
}

Result<void, VmError> sub4(Vm& vm, const SyscallCall&, Host& host) {
  vm.push_int(host.screen_curtain_visible() ? 1 : 0);
  return vm_ok();
}

constexpr SubcommandHandler kScreen[] = {{0, sub0}, {1, sub1}, {2, sub2}, {3, sub3}, {4, sub4}};

}  // namespace

Result<void, VmError> cfunc_screen(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallCall routed = call;
  if (is_review(vm)) routed.category = kReviewCategory;
  return run_subcommand(vm, routed, host, kScreen);
}

}  // namespace quorel
