/*
 * Runs the start script on a fresh interpreter, answering each key wait with a click. It collects
 * the text shown between clicks, the sounds played, the final wait state as JSON and the unhandled
 * system calls.
 */
#include "demo/run_script.h"

#include "common/json_writer.h"
#include "vm/host.h"
#include "vm/snapshot/vm_records_json.h"
#include "vm/vm.h"

namespace quorel::demo {
namespace {

constexpr std::uint64_t kClickLimit = 64;
constexpr std::uint64_t kStepBudget = 100000;

// A Host with nothing behind it but what the report needs.
class NotingHost : public NullHost {
 public:
  std::string page;
  std::vector<std::string> sounds;

  void show_text(const TextEvent& event) override {
    if (event.is_newline) {
      page += '\n';
    } else {
      page += event.text;
    }
  }
  void audio_command(AudioBus, const AudioCommand& command) override {
    // Only play commands are noted, from any bus.
    if (const auto* play = std::get_if<AudioCommand::Play>(&command.form)) {
      sounds.push_back(play->file_name);
    }
  }
};

// The wait as a save file writes it.
std::string wait_json(const WaitState& w) {
  std::string out;
  JsonWriter writer(out);
  write_wait_state_json(writer, w);
  return out;
}

}  // namespace

Result<ScriptRunReport, DemoError> run_start_script(const OpenedGame& game) {
  Vm vm(game.vm);
  vm.start_script(game.script);
  NotingHost host;
  ScriptRunReport report;
  for (;;) {
    auto ran = vm.run_steps(host, kStepBudget);
    if (!ran) return Err(demo_error("run", ran.error()));
    // Stops on any state other than a key wait, which includes a halt, another kind of wait or a
    // step budget of 100000 running out; it also stops after 64 clicks.
    if (!vm.state.wait_state.is<WaitState::WaitKey>() || report.clicks == kClickLimit) break;
    report.pages.push_back(std::move(host.page));
    host.page.clear();
    vm.acknowledge_input();
    ++report.clicks;
  }
  // The text after the last click, or the page still waiting at the click cap, is kept only when
  // something was shown.
  if (!host.page.empty()) report.pages.push_back(std::move(host.page));
  report.instructions = vm.executed_count;
  report.sounds = std::move(host.sounds);
  report.end_state_json = wait_json(vm.state.wait_state);
  report.unhandled = vm.state.unhandled_syscalls;
  return report;
}

}  // namespace quorel::demo
