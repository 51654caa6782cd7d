// CFuncTrans: screen transitions from work buffer -2 into layer 0.
#include <array>

#include "vm/families.h"

namespace quorel {
namespace {

constexpr std::int32_t kTransCategory = 0x1E;

Result<void, VmError> fade(Vm& vm, const SyscallCall& call, Host& host) {
  QUOREL_TRY(const std::int32_t speed, SyscallArgs(vm, call.pc).int_arg("CFuncTrans(0).param"));
  host.transition_command(TransitionCommand{TransitionCommand::Fade{speed}});
  return vm_ok();
}

Result<void, VmError> fade_rect(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  constexpr std::string_view kLabel = "CFuncTrans(1)";
  TransitionCommand::FadeRect rect;
  QUOREL_TRY(rect.x, args.int_arg(kLabel));
  QUOREL_TRY(rect.y, args.int_arg(kLabel));
  QUOREL_TRY(rect.width, args.int_arg(kLabel));
  QUOREL_TRY(rect.height, args.int_arg(kLabel));
  QUOREL_TRY(rect.flags, args.int_arg(kLabel));
  QUOREL_TRY(rect.speed, args.int_arg(kLabel));
  host.transition_command(TransitionCommand{rect});
  return vm_ok();
}

Result<void, VmError> set_mask(Vm& vm, const SyscallCall& call, Host& host) {
  QUOREL_TRY(const std::int32_t mask_id, SyscallArgs(vm, call.pc).int_arg("CFuncTrans(3).mask_id"));
  host.transition_command(TransitionCommand{TransitionCommand::SetMask{mask_id}});
  return vm_ok();
}

// Sub-command 2 has no row.
constexpr std::array<SubcommandHandler, 3> kTransTable{{
    {0, fade},
    {1, fade_rect},
    {3, set_mask},
}};

}  // namespace

Result<void, VmError> cfunc_trans(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallCall own = call;
  own.category = kTransCategory;
  return run_subcommand(vm, own, host, kTransTable);
}

}  // namespace quorel
