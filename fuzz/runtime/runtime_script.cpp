// Script bytecode run by the runtime itself: boot's state, ticks with their
// sub-steps, clicks and choices, every host operation a script reaches (save
// folder files, settings, pointer, title menu, pass-through calls). Only a
// wait state, a halt or a logged VM error may come out of it, and whatever the
// script left behind still gives an engine-state report that parses.
//
// What one input may cost is bounded (fixtures/script/script_budget.h): the
// script's host operations go through a budget, and the ticks stop once the
// instructions run could have handled the input's text budget.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fixtures/script/script_budget.h"
#include "fuzz_folders.h"
#include "runtime/runtime.h"

namespace {

// A text piece is drawn with its outline and shadow, many passes over its
// line; sixteen pieces or a few hundred other operations are more than six
// frames of a game show.
constexpr std::uint32_t kHostWork = 256;
constexpr std::uint32_t kTextPieceCost = 16;
// A tick runs up to 2048 instructions, each handling its text at most: the
// longest text allowed keeps one tick's share of the text work small.
constexpr std::size_t kLongestText = 127;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  if (size < 1) return 0;
  const ByteView code(data + 1, size - 1);
  const std::size_t longest = fixtures::longest_text(code);
  if (longest > kLongestText) return 0;

  Runtime& rt = fuzz::booted_runtime();
  fuzz::start_over(rt);
  static fixtures::BudgetHost budget(*rt.host, rt.vm, kTextPieceCost);
  budget.start(kHostWork);
  rt.set_script_host(&budget);

  const std::uint8_t mode = data[0];
  constexpr EngineProfile kProfiles[] = {EngineProfile::QuorelGen23, EngineProfile::QuorelGen1,
                                         EngineProfile::VarneEngineReview,
                                         EngineProfile::QuorelGen23};
  MesScript script;
  script.name = "fuzz.mes";
  script.layout = (mode & 1) ? MesLayout::TwoTable : MesLayout::OneTable;
  script.bytecode.assign(code.begin(), code.end());

  VmState state = VmState::create(kProfiles[(mode >> 4) & 3]);
  state.screen_width = static_cast<std::int32_t>(rt.screen_width());
  state.screen_height = static_cast<std::int32_t>(rt.screen_height());
  rt.vm = Vm(std::move(state));
  rt.vm.start_script(std::move(script));
  HostCommand skip = HostCommand::of(HostCommand::Kind::SetSkip);
  skip.flag = (mode & 2) != 0;
  (void)rt.apply_command(skip);
  HostCommand automatic = HostCommand::of(HostCommand::Kind::SetAuto);
  automatic.flag = (mode & 4) != 0;
  (void)rt.apply_command(automatic);

  for (int frame = 0; frame < 6; ++frame) {
    if (!rt.tick(frame % 2 ? 0.05 : 1.0 / 60)) __builtin_trap();
    if (const auto* select = std::get_if<WaitState::WaitSelect>(&rt.vm.state.wait_state.value)) {
      rt.select_choice(select->choices.empty() ? 0 : select->choices.front().choice_id);
    }
    rt.vm.acknowledge_input();
    rt.host->screens.show_screen(SystemScreen::Closed);
    if (rt.vm.state.wait_state.is<WaitState::Halted>()) break;
    if (rt.vm.executed_count * (longest + 1) > fixtures::kScriptTextWork) break;
  }
  if (rt.frame().width != rt.frame_width() || rt.frame().height != rt.frame_height()) __builtin_trap();
  // Labels, names and log lines of the script's making end up in the report.
  const std::string report = rt.engine_state_json();
  if (report == "{}" || !nlohmann::json::accept(report)) __builtin_trap();
  return 0;
}
