// The host's live-translation controls: its submissions, and switching
// requests and drawn translations on or off.
#include "runtime/runtime.h"

namespace quorel {

Result<bool, std::string> Runtime::submit_translation(std::string_view json) {
  auto update = host->translation.edit().submit(json);
  if (!update) return Err{update.error().message()};
  if (update->overlay_changed) refresh_now();
  return update->overlay_changed || update->request_changed;
}

bool Runtime::set_translation_mode(std::int32_t enabled, bool show, std::uint64_t generation) {
  TranslationState& translation = host->translation.edit();
  const std::string before = translation.request;
  const TranslationUpdate update = translation.set_control(enabled != 0, show, generation);
  // A choice already on screen gets its labels asked for at once.
  if (vm.state.wait_state.is<WaitState::WaitSelect>()) offer_choices_for_translation();
  if (update.overlay_changed) refresh_now();
  return update.request_changed || translation.request != before;
}

}  // namespace quorel
