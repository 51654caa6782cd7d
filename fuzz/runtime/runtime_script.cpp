// Script bytecode run by the runtime itself: boot's state, ticks with their
// sub-steps, clicks and choices, every host operation a script reaches (save
// folder files, settings, pointer, title menu, pass-through calls). Only a
// wait state, a halt or a logged VM error may come out of it, and whatever the
// script left behind still gives an engine-state report that parses.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_folders.h"
#include "runtime/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  if (size < 1) return 0;
  Runtime& rt = fuzz::booted_runtime();
  const std::uint8_t mode = data[0];
  constexpr EngineProfile kProfiles[] = {EngineProfile::QuorelGen23, EngineProfile::QuorelGen1,
                                         EngineProfile::VarneEngineReview,
                                         EngineProfile::QuorelGen23};
  MesScript script;
  script.name = "fuzz.mes";
  script.layout = (mode & 1) ? MesLayout::TwoTable : MesLayout::OneTable;
  script.bytecode.assign(data + 1, data + size);

  VmState state = VmState::create(kProfiles[(mode >> 4) & 3]);
  state.screen_width = 800;
  state.screen_height = 600;
  rt.vm = Vm(std::move(state));
  rt.vm.start_script(std::move(script));
  rt.skip_toggle = (mode & 2) != 0;
  rt.auto_mode = (mode & 4) != 0;
  rt.host->screens.view.edit().system_screen = SystemScreen::Closed;
  rt.host->screens.pending_screen.reset();

  for (int frame = 0; frame < 6; ++frame) {
    if (!rt.tick(frame % 2 ? 0.05 : 1.0 / 60)) __builtin_trap();
    if (const auto* select = std::get_if<WaitState::WaitSelect>(&rt.vm.state.wait_state.value)) {
      rt.select_choice(select->choices.empty() ? 0 : select->choices.front().choice_id);
    }
    rt.vm.acknowledge_input();
    rt.host->screens.view.edit().system_screen = SystemScreen::Closed;
    if (rt.vm.state.wait_state.is<WaitState::Halted>()) break;
  }
  if (rt.frame.width != rt.frame_width || rt.frame.height != rt.frame_height) __builtin_trap();
  // Labels, names and log lines of the script's making end up in the report.
  const std::string report = rt.engine_state_json();
  if (report == "{}" || !nlohmann::json::accept(report)) __builtin_trap();
  return 0;
}
