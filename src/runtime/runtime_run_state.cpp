// The run state the plug-in layer changes: stopping and pausing the game,
// writing the read-message bits, and where a host's game root leads.
#include "arc/probing.h"
#include "runtime/runtime.h"
#include "vm/save_names.h"

namespace quorel {

void Runtime::write_read_message_file() {
  // A failed write leaves the previous file; the next flush tries again.
  (void)host->write_save_file(std::string(kOneMesFileName), vm.state.one_mes.bytes);
}

void Runtime::stop() { booted = false; }

void Runtime::set_paused(bool paused_in) { paused = paused_in; }

std::string Runtime::game_root_of(const std::string& given, const GameFiles& files) {
  if (auto resolved = resolve_game_layout(given, files)) return resolved->string();
  return given;
}

}  // namespace quorel
