// What the player does: commands, pointer, keys, choices and the live
// translation controls. Until these are filled in, a tap or an Advance only
// ends a click wait and a picked choice only ends a choice wait.
#include "runtime/runtime.h"

namespace quorel {

Result<void, RuntimeError> Runtime::apply_command(const HostCommand& command) {
  if (command.kind == HostCommand::Kind::Advance) vm.acknowledge_input();
  if (command.kind == HostCommand::Kind::SelectChoice) select_choice(command.value);
  return {};
}

void Runtime::handle_pointer(const PointerEvent& event) {
  if (event.kind == PointerEvent::Kind::Press && event.button == 0) vm.acknowledge_input();
}

void Runtime::handle_key(std::int32_t code, bool pressed) { host->key_states[code] = pressed; }

void Runtime::select_choice(std::int32_t choice_id) {
  host->dirty = true;
  if (!vm.state.wait_state.is<WaitState::WaitSelect>()) return;
  vm.push_int(choice_id);
  vm.state.wait_state = WaitState::Running{};
}

Result<bool, std::string> Runtime::submit_translation(std::string_view) { return false; }

bool Runtime::set_translation_mode(std::int32_t, bool, std::uint64_t) { return false; }

void Runtime::redraw_map3d() {}

}  // namespace quorel
