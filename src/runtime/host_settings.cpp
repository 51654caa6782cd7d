// Settings, key state, the clock, the title menu and the system calls the VM
// passes through to the host.
#include <algorithm>

#include "encoding/unicode.h"
#include "ini/ini.h"
#include "runtime/runtime_host.h"

namespace quorel {

namespace {

HostSyscallResult handled(std::optional<VmValue> value = std::nullopt) {
  return {HostSyscallResult::Handled{std::move(value)}};
}

HostSyscallResult wait_for(WaitState::WaitSelect select) {
  HostSyscallResult r;
  r.value.emplace<HostSyscallResult::Wait>().state.value = std::move(select);
  return r;
}

WaitState::WaitSelect title_choices(std::int32_t new_game_choice_id) {
  WaitState::WaitSelect select;
  select.group_id = kTitleMenuGroup;
  select.choices = {{new_game_choice_id, "New Game"}, {kTitleLoadChoice, "Load"}};
  return select;
}

// The pass-through sub-commands that need nothing of the host: those that
// answer 0, and those that answer nothing.
constexpr std::int32_t kAnswerZero[] = {0, 1, 13, 33, 38, 40};
constexpr std::int32_t kAnswerNothing[] = {3,  4,  10, 12, 14, 15, 17, 20, 21, 22, 23, 24, 25,
                                           27, 28, 29, 30, 31, 34, 35, 36, 39, 214};

template <std::size_t N>
bool listed(const std::int32_t (&table)[N], std::int32_t subcmd) {
  return std::find(std::begin(table), std::end(table), subcmd) != std::end(table);
}

// The screen shake a script asks for: a short jolt that dies away.
ShakeState script_shake() {
  ShakeState s;
  s.amplitude_x = 6;
  s.amplitude_y = 4;
  s.period_ms = 33;
  s.duration_ms = 300;
  s.offset_x = 6;
  s.offset_y = 4;
  s.active = true;
  return s;
}

}  // namespace

VmValue RuntimeHost::ini_get(const std::string& section, const std::string& key,
                             const VmValue& default_value) {
  if (const VmValue* overridden = files.setting_override(section, key)) return *overridden;

  // The scripts' window onto the game's XML configuration: three fixed keys.
  if (ascii_lower(section) == "xml") {
    const std::string k = ascii_lower(trim_white_space(key));
    if (k == "/screen/original/width") return VmValue::of_int(static_cast<std::int32_t>(canvas_width()));
    if (k == "/screen/original/height") {
      return VmValue::of_int(static_cast<std::int32_t>(canvas_height()));
    }
    if (k == "/config/sceneskip") return VmValue::of_int(0);
    return default_value;
  }

  const auto value = files.settings.document.get(section, key);
  if (!value) return default_value;
  if (default_value.is_int()) {
    if (const auto n = parse_ini_i32(*value)) return VmValue::of_int(*n);
  }
  return VmValue::of_str(encode_sjis(*value));
}

void RuntimeHost::ini_set(const std::string& section, const std::string& key, VmValue value) {
  files.override_setting(section, key, std::move(value));
}

bool RuntimeHost::key_state(std::int32_t key) {
  const auto held = [this](std::int32_t code) {
    const auto it = files.key_states.find(code);
    return it != files.key_states.end() && it->second;
  };
  if (held(key)) return true;
  switch (key) {
    case 256:  // decide: left button, Enter, keypad Enter
      return held(512) || held(28) || held(156);
    case 257:  // cancel: right button, Escape, Delete
      return held(513) || held(1) || held(211);
    case 258:  // shift
      return held(42) || held(54);
    case 259:  // ctrl
      return held(29) || held(157);
    default:
      return false;
  }
}

// Nothing to mark: the frame is drawn again whenever what it shows changed,
// and drawing unchanged state gives the same bytes.
void RuntimeHost::request_redraw() {}

// A fixed date: the scripts' date checks then behave the same on every run.
LocalTime RuntimeHost::local_time() { return {2025, 1, 1, 12, 0, 0}; }

std::uint64_t RuntimeHost::bump_title_counter() {
  saturating_increment(stats.title_calls);
  return stats.title_calls;
}

std::optional<WaitState> RuntimeHost::title_menu(std::int32_t new_game_choice_id) {
  saturating_increment(stats.title_calls);
  return WaitState(title_choices(new_game_choice_id));
}

HostSyscallResult RuntimeHost::exec_syscall(std::int32_t subcmd, const std::vector<VmValue>&,
                                            std::int32_t group_id,
                                            const std::vector<MenuChoiceInfo>& choices) {
  switch (subcmd) {
    case 2:
      scene.shake.edit() = script_shake();
      return handled();
    case 11:
    case 19:
      if (choices.empty()) return handled(VmValue::of_int(0));
      saturating_increment(stats.choices_shown);
      return wait_for(WaitState::WaitSelect{group_id, choices});
    case 16:
      screens.request_screen(SystemScreen::Load);
      return handled();
    case 18:
      title_menu(0);
      return wait_for(title_choices(0));
    case 26:
      return handled(VmValue::of_int(files.settings.config_movie ? 1 : 0));
    default:
      break;
  }
  if (listed(kAnswerZero, subcmd)) return handled(VmValue::of_int(0));
  if (listed(kAnswerNothing, subcmd)) return handled();
  return {HostSyscallResult::Unhandled{}};
}

HostSyscallResult RuntimeHost::fallback_syscall(std::int32_t, std::int32_t, std::vector<VmValue>&) {
  return {HostSyscallResult::Unhandled{}};
}

}  // namespace quorel
