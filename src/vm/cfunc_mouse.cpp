/*
 * Maps mouse sub-commands 0 to 6 onto host calls: 0 to 2 send a default-built MouseCommand form,
 * 3, 5 and 6 fill their forms from the argument rows, and 4 pushes the host's mouse position as an
 * int.
 */
#include "vm/families.h"

namespace quorel {
namespace {

// Pops nothing, so the script's stack is left as it was.
template <class Form>
Result<void, VmError> plain(Vm&, const SyscallCall&, Host& host) {
  host.mouse_command(MouseCommand{Form{}});
  return vm_ok();
}

using Ms = MouseCommand;

template <class Form>
void send_mouse(Vm&, const SyscallCall&, Host& host, Form& form) {
  host.mouse_command(MouseCommand{form});
}

// Reads no arguments and pushes exactly one value.
Result<void, VmError> position(Vm& vm, const SyscallCall&, Host& host) {
  vm.push_int(host.mouse_position());
  return vm_ok();
}

constexpr ArgRow<Ms::MoveTo> kMoveToArgs[] = {
    {"CFuncMouse(3).x", into<&Ms::MoveTo::x>},
    {"CFuncMouse(3).y", into<&Ms::MoveTo::y>},
};
constexpr ArgRow<Ms::SetCursor> kCursorArgs[] = {
    {"CFuncMouse(5).cursor_id", into<&Ms::SetCursor::cursor_id>}};
// The anime id is stored in the SetCursorAnime form's cursor_id field.
constexpr ArgRow<Ms::SetCursorAnime> kCursorAnimeArgs[] = {
    {"CFuncMouse(6).anime_id", into<&Ms::SetCursorAnime::cursor_id>}};

constexpr SubcommandHandler kMouse[] = {
    {0, plain<MouseCommand::Show>},
    {1, plain<MouseCommand::Hide>},
    {2, plain<MouseCommand::Nop>},
    {3, with_args<kMoveToArgs, send_mouse<Ms::MoveTo>>},
    {4, position},
    {5, with_args<kCursorArgs, send_mouse<Ms::SetCursor>>},
    {6, with_args<kCursorAnimeArgs, send_mouse<Ms::SetCursorAnime>>},
};

}  // namespace

Result<void, VmError> cfunc_mouse(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kMouse);
}

}  // namespace quorel
