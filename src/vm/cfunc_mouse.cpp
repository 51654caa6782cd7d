#include "vm/families.h"

namespace quorel {
namespace {

template <class Form>
Result<void, VmError> plain(Vm&, const SyscallCall&, Host& host) {
  host.mouse_command(MouseCommand{Form{}});
  return vm_ok();
}

Result<void, VmError> move_to(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::int32_t x, args.int_arg("CFuncMouse(3).x"));
  QUOREL_TRY(const std::int32_t y, args.int_arg("CFuncMouse(3).y"));
  host.mouse_command(MouseCommand{MouseCommand::MoveTo{x, y}});
  return vm_ok();
}

Result<void, VmError> position(Vm& vm, const SyscallCall&, Host& host) {
  vm.push_int(host.mouse_position());
  return vm_ok();
}

Result<void, VmError> set_cursor(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::int32_t id, args.int_arg("CFuncMouse(5).cursor_id"));
  host.mouse_command(MouseCommand{MouseCommand::SetCursor{id}});
  return vm_ok();
}

Result<void, VmError> set_cursor_anime(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::int32_t id, args.int_arg("CFuncMouse(6).anime_id"));
  host.mouse_command(MouseCommand{MouseCommand::SetCursorAnime{id}});
  return vm_ok();
}

constexpr SubcommandHandler kMouse[] = {
    {0, plain<MouseCommand::Show>},
    {1, plain<MouseCommand::Hide>},
    {2, plain<MouseCommand::Nop>},
    {3, move_to},
    {4, position},
    {5, set_cursor},
    {6, set_cursor_anime},
};

}  // namespace

Result<void, VmError> cfunc_mouse(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kMouse);
}

}  // namespace quorel
