// Save slots as the built-in save and load screens use them. Writing and
// reading a slot's files is not part of this build yet: both answer an error,
// which the screens show as a failed save or load.
#include "common/format.h"
#include "runtime/runtime.h"
#include "runtime/slot_labels.h"

namespace quorel {

namespace {
constexpr const char* kSlotsUnavailable = "saving and loading slots is not available in this build";
}  // namespace

bool Runtime::slot_exists(std::int32_t slot) const {
  return slot_files_exist(host->save_folder(), slot);
}

Result<void, RuntimeError> Runtime::save_slot(std::int32_t) {
  return Err{RuntimeError::runtime(kSlotsUnavailable)};
}

Result<void, RuntimeError> Runtime::load_slot(std::int32_t) {
  return Err{RuntimeError::runtime(kSlotsUnavailable)};
}

void Runtime::pick_slot(std::int32_t slot, bool show_failures) {
  if (host->system_screen == SystemScreen::Load) {
    if (!slot_exists(slot)) {
      host->system_status = format("Slot {:02} is empty", slot);
    } else if (auto loaded = load_slot(slot)) {
      host->system_screen = SystemScreen::Closed;
      host->system_status.reset();
    } else if (show_failures) {
      host->system_status = format("Load failed: {}", loaded.error().message());
    }
  } else if (host->system_screen == SystemScreen::Save) {
    if (auto saved = save_slot(slot)) {
      host->system_status = format("Saved to Slot {:02}", slot);
    } else if (show_failures) {
      host->system_status = format("Save failed: {}", saved.error().message());
    }
  }
  host->dirty = true;
  refresh_frame();
}

}  // namespace quorel
