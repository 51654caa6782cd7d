// The host's commands: window, backlog and built-in screens, skip and auto
// modes, volumes, save slots and restart.
#include <algorithm>
#include <cmath>

#include "runtime/runtime.h"
#include "vm/save_names.h"

namespace quorel {

namespace {

// Every volume command's gain is cut to this ceiling, so a request of 3.5 becomes 2.0.
constexpr float kLargestGain = 2.0f;

// Not a number counts as silence.
float clamp_gain(float gain) {
  // std::clamp would hand NaN back unchanged because every comparison with it is false, so NaN is
  // caught first; a negative gain such as -0.5 then clamps to 0.0.
  if (std::isnan(gain)) return 0.0f;
  return std::clamp(gain, 0.0f, kLargestGain);
}

}  // namespace

// refresh_frame returns early when nothing the frame shows has changed, so callers may refresh
// after any change at little cost.
void Runtime::refresh_now() { refresh_frame(); }

// The window is shown and the backlog closed before the screen is chosen, so a built-in screen
// never opens over a hidden window or under the backlog.
void Runtime::open_system_screen(SystemScreen screen) {
  host->screens.set_window_hidden(false);
  host->screens.set_backlog_open(false);
  host->screens.show_screen(screen);
  refresh_now();
}

void Runtime::close_system_screen() {
  host->screens.show_screen(SystemScreen::Closed);
  refresh_now();
}

// Slot commands and Restart hand back their own result; every other command falls through to the
// success at the end.
Result<void, RuntimeError> Runtime::apply_command(const HostCommand& command) {
  using Kind = HostCommand::Kind;
  RuntimeHost& h = *host;
  // Read once before the switch; only the Back and Menu branch uses it.
  const bool screen_open = h.screens.view().system_screen != SystemScreen::Closed;
  switch (command.kind) {
    case Kind::Advance:
      // Order matters: a hidden window is only shown again, a 3D map wait steps forward, and only
      // otherwise does the VM get the click.
      if (h.screens.view().window_hidden) {
        h.screens.set_window_hidden(false);
      } else if (vm.state.wait_state.is<WaitState::Wait3DMap>()) {
        move_on_map(MapMove::Forward);
      } else {
        vm.acknowledge_input();
      }
      break;
    // Back and Menu close the innermost open thing first, a built-in screen and then the backlog;
    // only when neither is open does Back toggle the window and Menu open the save screen.
    case Kind::Back:
    case Kind::Menu:
      if (screen_open) {
        close_system_screen();
      } else if (h.screens.view().backlog_open) {
        h.screens.set_backlog_open(false);
        refresh_now();
      } else if (command.kind == Kind::Back) {
        h.screens.toggle_window_hidden();
        refresh_now();
      } else {
        h.screens.set_window_hidden(false);
        h.screens.show_screen(SystemScreen::Save);
        refresh_now();
      }
      break;
    case Kind::ToggleSaveScreen:
    case Kind::ToggleLoadScreen: {
      const SystemScreen screen =
          command.kind == Kind::ToggleSaveScreen ? SystemScreen::Save : SystemScreen::Load;
      // The same screen closes; any other state opens the requested one, so Load pressed while
      // Save is shown switches straight to Load.
      if (h.screens.view().system_screen == screen) {
        close_system_screen();
      } else {
        open_system_screen(screen);
      }
      break;
    }
    case Kind::ToggleSkip:
      run_.toggle_skip();
      // Each skip change refreshes the skip bit; the auto commands below leave it alone.
      update_skip_bit();
      break;
    case Kind::SetSkip:
      run_.set_skip(command.flag);
      update_skip_bit();
      break;
    case Kind::SetSkipHeld:
      run_.set_skip_held(command.flag);
      update_skip_bit();
      break;
    case Kind::ToggleAuto:
      run_.toggle_auto();
      break;
    case Kind::SetAuto:
      run_.set_auto(command.flag);
      break;
    case Kind::SetAutoWait:
      run_.set_auto_wait(command.unsigned_value);
      break;
    case Kind::ToggleHideWindow:
      h.screens.toggle_window_hidden();
      break;
    case Kind::SetHideWindow:
      h.screens.set_window_hidden(command.flag);
      break;
    case Kind::ToggleBacklog:
      h.screens.toggle_backlog();
      break;
    case Kind::QuickSave:
      return save_slot(kQuickSaveSlot);
    case Kind::QuickLoad:
      return load_slot(kQuickSaveSlot);
    case Kind::SaveSlot:
      return save_slot(command.value);
    case Kind::LoadSlot:
      return load_slot(command.value);
    case Kind::SelectChoice:
      select_choice(command.value);
      break;
    case Kind::SetMasterVolume:
      h.audio.mixer.set_master_gain(clamp_gain(command.gain));
      break;
    case Kind::SetMusicVolume:
      h.audio.mixer.set_bus_gain(kMixerBusMusic, clamp_gain(command.gain));
      break;
    case Kind::SetSoundVolume:
      h.audio.mixer.set_bus_gain(kMixerBusEffect, clamp_gain(command.gain));
      break;
    case Kind::SetVoiceVolume:
      h.audio.mixer.set_bus_gain(kMixerBusVoice, clamp_gain(command.gain));
      break;
    case Kind::SetMute:
      h.audio.mixer.set_master_muted(command.flag);
      break;
    case Kind::SetAutoSpeed:
      // Negative values become 0, so -5 stores 0 and 300 stores 300.
      config_.auto_speed = static_cast<std::uint32_t>(std::max(command.value, 0));
      break;
    case Kind::Restart:
      return restart();
  }
  return {};
}

Result<void, RuntimeError> Runtime::restart() {
  // The new state starts from the profile; only what opening learned is copied over.
  VmState fresh = VmState::create(vm.state.profile);
  fresh.gen1_movie_v0 = vm.state.gen1_movie_v0;
  // What opening found out about the game stays true for the new run: a
  // fresh state would otherwise decode the scripts' text as Shift_JIS.
  fresh.text_encoding = vm.state.text_encoding;
  fresh.screen_width = vm.state.screen_width;
  fresh.screen_height = vm.state.screen_height;
  // Shared save files are read into the new state before it replaces the VM, so the new run starts
  // with them.
  read_shared_save_files(*host, fresh);
  vm = Vm(std::move(fresh));

  // The host and the run modes are cleared only after the new VM is in place, and boot's result
  // becomes the restart's result.
  host->reset();
  run_.clear_modes();
  return boot();
}

}  // namespace quorel
