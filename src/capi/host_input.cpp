/*
 * Turns host input into runtime calls: pointer, touch, hardware keys, virtual buttons, gamepad
 * axes and typed text. Each entry point converts its input first, then makes the runtime calls and
 * publish_frame under the core's main lock. Three pieces of state sit outside that lock: the
 * view-to-canvas pointer under the instance's state mutex, the touch press under core.press_mutex,
 * and the axis flags under the instance's axis mutex. The axis and touch functions update their
 * state before taking the main lock. Refused runtime commands are dropped because input has no
 * result to report them through.
 */
#include "capi/host_input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "encoding/unicode.h"

namespace quorel {

namespace {

constexpr std::size_t kLongestTypedText = 4096;
constexpr float kAxisThreshold = 0.5f;

// Input has no result to report a refused command through.
void apply_dropping_errors(Runtime& runtime, const HostCommand& command) {
  (void)runtime.apply_command(command);
}

PointerEvent runtime_pointer(PointerEvent::Kind kind, float x, float y, std::uint8_t button) {
  return PointerEvent{x, y, 0.0f, kind, button};
}

// The int32 value is widened to float with no range check.
float as_float(std::int32_t v) { return static_cast<float>(v); }

// The engine key a pressed-or-released directional or decide button sends.
std::optional<std::int32_t> button_key(std::int32_t button) {
  switch (button) {
    case QP_VBUTTON_CONFIRM:
      return kKeyDecide;
    case QP_VBUTTON_CANCEL:
      return kKeyCancel;
    case QP_VBUTTON_UP:
      return kKeyUp;
    case QP_VBUTTON_DOWN:
      return kKeyDown;
    case QP_VBUTTON_LEFT:
      return kKeyLeft;
    case QP_VBUTTON_RIGHT:
      return kKeyRight;
    default:
      return std::nullopt;
  }
}

// The command a pressed switch button applies.
std::optional<HostCommand::Kind> button_command(std::int32_t button) {
  switch (button) {
    case QP_VBUTTON_HIDE_UI:
      return HostCommand::Kind::ToggleHideWindow;
    case QP_VBUTTON_SKIP_MODE:
      return HostCommand::Kind::ToggleSkip;
    case QP_VBUTTON_AUTO_MODE:
      return HostCommand::Kind::ToggleAuto;
    case QP_VBUTTON_BACKLOG:
      return HostCommand::Kind::ToggleBacklog;
    case QP_VBUTTON_MENU:
      return HostCommand::Kind::Menu;
    default:
      return std::nullopt;
  }
}

void press_and_release(EngineCore& core, std::int32_t button) {
  // Each call takes the main lock separately, so the press and the release are two runtime steps.
  press_virtual_button(core, button, true);
  press_virtual_button(core, button, false);
}

}  // namespace

std::int32_t nearest_i32(double v) {
  // NaN gives 0, and std::round rounds halves away from zero (-2.5 gives -3). Values beyond the
  // int32 range saturate, so 3e9 gives INT32_MAX.
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

std::pair<double, double> clamp_to_canvas(std::int32_t width, std::int32_t height, double x,
                                          double y) {
  // With a width of 640, x = 700 becomes 639 and x = -5 becomes 0. A size of 0 or below applies
  // only the lower bound.
  const auto clamp_axis = [](double v, std::int32_t size) {
    v = std::max(v, 0.0);
    return size > 0 ? std::min(v, static_cast<double>(size) - 1.0) : v;
  };
  return {clamp_axis(x, width), clamp_axis(y, height)};
}

CanvasPoint map_view_to_canvas(PluginInstance& instance, float x, float y) {
  std::lock_guard lock(instance.state_mutex);
  HostState& s = instance.state;
  // A non-finite coordinate leaves the stored pointer alone, and the last known point is returned
  // instead.
  if (std::isfinite(x) && std::isfinite(y)) {
    std::tie(s.pointer_x, s.pointer_y) = clamp_to_canvas(s.canvas_width, s.canvas_height, x, y);
    // The initialised flag is set only once a finite point has been stored.
    s.pointer_initialised = true;
  }
  return {nearest_i32(s.pointer_x), nearest_i32(s.pointer_y)};
}

CanvasPoint instance_pointer(PluginInstance& instance) {
  std::lock_guard lock(instance.state_mutex);
  return {nearest_i32(instance.state.pointer_x), nearest_i32(instance.state.pointer_y)};
}

void pointer_event(EngineCore& core, PointerKind kind, float x, float y, std::uint32_t bits) {
  using Kind = PointerEvent::Kind;
  // When the third-button bit is set, the event uses button 1. The second-button bit alone marks
  // the hide button; otherwise button 0 is used.
  const bool second = (bits & kButtonBitThird) != 0;
  const bool hide_button = (bits & kButtonBitSecond) != 0 && !second;
  const std::uint8_t button = second ? 1 : 0;
  with_main_lock(core, [&] {
    Runtime& rt = *core.runtime;
    switch (kind) {
      case PointerKind::Move:
        rt.handle_pointer(runtime_pointer(Kind::Move, x, y, 0));
        break;
      case PointerKind::Press:
        if (hide_button) {
          // Pressing the hide button toggles the hidden window instead of sending a press, while
          // its release still reaches the runtime as button 2.
          apply_dropping_errors(rt, HostCommand::of(HostCommand::Kind::ToggleHideWindow));
        } else {
          rt.handle_pointer(runtime_pointer(Kind::Press, x, y, button));
        }
        break;
      case PointerKind::Release:
        rt.handle_pointer(runtime_pointer(Kind::Release, x, y, hide_button ? 2 : button));
        break;
      case PointerKind::Cancel: {
        // Every button up where the runtime last saw the pointer.
        const float px = as_float(rt.host->pointer.pointer_x);
        const float py = as_float(rt.host->pointer.pointer_y);
        for (std::uint8_t b = 0; b < 3; ++b) rt.handle_pointer(runtime_pointer(Kind::Release, px, py, b));
        break;
      }
      case PointerKind::Wheel:
        // Here y carries the wheel delta, applied at the last pointer position. A zero delta sends
        // nothing, but a frame is still published.
        if (y != 0.0f) {
          rt.handle_pointer(PointerEvent{as_float(rt.host->pointer.pointer_x),
                                         as_float(rt.host->pointer.pointer_y), y, Kind::Wheel, 0});
        }
        break;
    }
    publish_frame(core);
  });
}

void touch_event(EngineCore& core, CanvasPoint point, std::int32_t phase) {
  // Phases are 1 begin, 2 move and 3 cancel; any other value is treated as the end of the touch.
  constexpr std::int32_t kBegin = 1;
  constexpr std::int32_t kMove = 2;
  constexpr std::int32_t kCancel = 3;
  PressState previous;
  {
    std::lock_guard lock(core.press_mutex);
    // The earlier press is kept before it is overwritten, because the end phase measures its
    // travel from that start point.
    previous = core.press;
    if (phase == kBegin) {
      core.press = PressState{true, point.x, point.y};
    } else if (phase != kMove) {
      core.press.pressed = false;
    }
  }
  using Kind = PointerEvent::Kind;
  const float x = as_float(point.x);
  const float y = as_float(point.y);
  with_main_lock(core, [&] {
    Runtime& rt = *core.runtime;
    if (phase == kBegin || phase == kMove) {
      // Begin and move only move the pointer; a touch presses only when it ends.
      rt.handle_pointer(runtime_pointer(Kind::Move, x, y, 0));
    } else if (phase == kCancel) {
      // A cancel sends a release for button 0 with no press before it.
      rt.handle_pointer(runtime_pointer(Kind::Release, x, y, 0));
    } else {
      rt.handle_pointer(runtime_pointer(Kind::Move, x, y, 0));
      // The difference is taken in 64 bits because two int32 coordinates can be up to 2^32 apart.
      const std::int64_t dx = std::int64_t{point.x} - previous.x;
      const std::int64_t dy = std::int64_t{point.y} - previous.y;
      // A touch that moved farther is a drag and presses nothing.
      if (!previous.pressed || (std::llabs(dx) <= kTapSlop && std::llabs(dy) <= kTapSlop)) {
        rt.handle_pointer(runtime_pointer(Kind::Press, x, y, 0));
        rt.handle_pointer(runtime_pointer(Kind::Release, x, y, 0));
      }
    }
    publish_frame(core);
  });
}

std::optional<std::int32_t> usage_to_virtual_key(std::int32_t usage) {
  // Ranges map by offset: usage 4 gives 65, 30 gives 49, 58 gives 112, and 89 gives 49, the same
  // code as the number-row 1.
  if (usage >= 4 && usage <= 29) return 65 + (usage - 4);   // A..Z
  if (usage >= 30 && usage <= 38) return 49 + (usage - 30);  // 1..9
  if (usage >= 58 && usage <= 69) return 112 + (usage - 58);  // F1..F12
  if (usage >= 89 && usage <= 97) return 49 + (usage - 89);  // keypad 1..9
  // Several usages share one code; for example, 224 and 228 both give 17. Any usage not listed
  // gives none.
  switch (usage) {
    case 39:
    case 98:
      return 48;  // 0, keypad 0
    case 40:
    case 88:
      return 13;  // Enter, keypad Enter
    case 41:
      // Code 27 becomes kKeyCancel in virtual_key_to_engine_key.
      return 27;
    case 42:
      return 8;
    case 43:
      return 9;
    case 44:
      return 32;
    case 74:
      return 36;
    case 75:
      return 33;
    case 76:
      return 46;
    case 77:
      return 35;
    case 78:
      return 34;
    case 79:
      return 39;
    case 80:
      return 37;
    case 81:
      return 40;
    case 82:
      return 38;
    case 224:
    case 228:
      return 17;
    case 225:
    case 229:
      return 16;
    case 226:
    case 230:
      return 18;
    default:
      return std::nullopt;
  }
}

// A..Z on a US keyboard.
constexpr std::array<std::int32_t, 26> kLetterScanCodes = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

std::int32_t virtual_key_to_engine_key(std::int32_t vk) {
  // Digits 49 to 57 give 2 to 10, and 48 gives 11, so 1 through 0 run 2 to 11.
  if (vk >= 49 && vk <= 57) return 2 + (vk - 49);  // 1..9
  // Letters become their keyboard scan codes, the codes the engine's key
  // bindings use (W walks on the map); their character codes would read as
  // other keys (W = 87 is F11).
  if (vk >= 'A' && vk <= 'Z') return kLetterScanCodes[static_cast<std::size_t>(vk - 'A')];
  switch (vk) {
    case 8:
      return 14;
    case 9:
      return 15;
    case 13:
      return kKeyDecide;
    case 16:
    case 160:
    case 161:
      return kKeyShift;
    case 17:
    case 162:
    case 163:
      return kKeyCtrl;
    case 27:
      return kKeyCancel;
    case 32:
      return 57;
    case 33:
      return 201;
    case 34:
      return 209;
    case 37:
      return kKeyLeft;
    case 38:
      return kKeyUp;
    case 39:
      return kKeyRight;
    case 40:
      return kKeyDown;
    case 48:
      return 11;
    default:
      // Any other code passes on as its low byte; for example, 0x1234 gives 0x34.
      return vk & 0xFF;
  }
}

std::optional<std::int32_t> gamepad_virtual_button(std::int32_t code) {
  // Most buttons are reachable from two codes, and backlog and skip-hold from three. Unknown codes
  // give none.
  switch (code) {
    case 0:
    case 96:
      return QP_VBUTTON_CONFIRM;
    case 1:
    case 97:
      return QP_VBUTTON_CANCEL;
    case 2:
    case 99:
      return QP_VBUTTON_HIDE_UI;
    case 3:
    case 100:
      return QP_VBUTTON_SKIP_MODE;
    case 4:
    case 102:
    case 104:
      return QP_VBUTTON_BACKLOG;
    case 5:
    case 103:
    case 105:
      return QP_VBUTTON_SKIP_HOLD;
    case 6:
    case 109:
      return QP_VBUTTON_AUTO_MODE;
    case 7:
    case 108:
      return QP_VBUTTON_MENU;
    case 8:
    case 19:
      return QP_VBUTTON_UP;
    case 9:
    case 20:
      return QP_VBUTTON_DOWN;
    case 10:
    case 21:
      return QP_VBUTTON_LEFT;
    case 11:
    case 22:
      return QP_VBUTTON_RIGHT;
    default:
      return std::nullopt;
  }
}

void key_event_vk(EngineCore& core, std::int32_t vk, bool pressed) {
  // The key is converted before the lock is taken, because the conversion needs no runtime state.
  const std::int32_t key = virtual_key_to_engine_key(vk);
  with_main_lock(core, [&] {
    core.runtime->handle_key(key, pressed);
    publish_frame(core);
  });
}

void select_choice_number(Runtime& runtime, std::int32_t n) {
  std::int32_t id = n - 1;  // saturating: n is at least INT32_MIN + 1 here
  // While a selection is waiting, n counts the offered choices from 1 and sends that choice's id.
  // For example, n = 2 with ids [5, 7] sends 7.
  if (const auto* select = std::get_if<WaitState::WaitSelect>(&runtime.vm.state.wait_state.value)) {
    const auto position = static_cast<std::size_t>(std::max(id, 0));
    // When n is past the offered choices, or no selection is waiting, n - 1 is sent as the id
    // unchanged.
    if (position < select->choices.size()) id = select->choices[position].choice_id;
  }
  HostCommand c = HostCommand::of(HostCommand::Kind::SelectChoice);
  c.value = id;
  apply_dropping_errors(runtime, c);
}

void press_virtual_button(EngineCore& core, std::int32_t button, bool pressed) {
  // A button with the virtual-key flag carries a key code in its low 16 bits and skips the button
  // table.
  if ((button & QP_VBUTTON_VIRTUAL_KEY) != 0) {
    key_event_vk(core, button & 0xFFFF, pressed);
    return;
  }
  with_main_lock(core, [&] {
    Runtime& rt = *core.runtime;
    // Skip-hold sets the held flag and also holds Ctrl. It returns without publishing a frame.
    if (button == QP_VBUTTON_SKIP_HOLD) {
      HostCommand c = HostCommand::of(HostCommand::Kind::SetSkipHeld);
      c.flag = pressed;
      apply_dropping_errors(rt, c);
      rt.handle_key(kKeyCtrl, pressed);
      return;
    }
    const std::optional<std::int32_t> key = button_key(button);
    // A release only lets go of a direction or decide key, or of the cancel key for the menu
    // button; switches and choices do nothing on release, and no frame is published.
    if (!pressed) {
      if (key) {
        rt.handle_key(*key, false);
      } else if (button == QP_VBUTTON_MENU) {
        rt.handle_key(kKeyCancel, false);
      }
      return;
    }
    if (key) {
      rt.handle_key(*key, true);
    } else if (const auto kind = button_command(button)) {
      apply_dropping_errors(rt, HostCommand::of(*kind));
    } else if (button >= QP_VBUTTON_CHOICE_1 && button <= QP_VBUTTON_CHOICE_9) {
      select_choice_number(rt, button - QP_VBUTTON_CHOICE_1 + 1);
    }
    publish_frame(core);
  });
}

void gamepad_axis(PluginInstance& instance, std::int32_t axis, float value) {
  EngineCore* core = instance.core.get();
  // Without a core, the axis flags are not updated either.
  if (!core) return;
  // The flags change under the axis mutex; the buttons go out after it.
  struct Change {
    bool now;
    std::int32_t button;
  };
  // Each axis branch reports at most two flags, so two slots always suffice.
  Change changes[2];
  std::size_t count = 0;
  {
    std::lock_guard lock(instance.axis_mutex);
    AxisFlags& a = instance.axes;
    const auto note = [&](bool& flag, bool now, std::int32_t button) {
      if (flag == now) return;
      flag = now;
      // Only a change of a flag emits a button. For example, -0.7 on axis 0 sets left and clears
      // right, and a repeated -0.8 emits nothing.
      changes[count++] = Change{now, button};
    };
    const bool low = value <= -kAxisThreshold;
    const bool high = value >= kAxisThreshold;
    // Axes 0 and 15 drive left and right, and 1 and 16 drive up and down. Axes 4 and 5 react only
    // to the positive side, and any other axis is ignored.
    if (axis == 0 || axis == 15) {
      note(a.left, low, QP_VBUTTON_LEFT);
      note(a.right, high, QP_VBUTTON_RIGHT);
    } else if (axis == 1 || axis == 16) {
      note(a.up, low, QP_VBUTTON_UP);
      note(a.down, high, QP_VBUTTON_DOWN);
    } else if (axis == 4) {
      note(a.axis4, high, QP_VBUTTON_BACKLOG);
    } else if (axis == 5) {
      note(a.axis5, high, QP_VBUTTON_SKIP_HOLD);
    }
  }
  // Buttons go out after the axis mutex is released, so the main lock is never taken while that
  // mutex is held.
  for (std::size_t i = 0; i < count; ++i) {
    press_virtual_button(*core, changes[i].button, changes[i].now);
  }
}

void type_text(EngineCore& core, const char* utf8) {
  if (!utf8) return;
  // Never read past what could be a valid text: one byte more tells a text
  // that is too long.
  const std::string_view text(utf8, strnlen(utf8, kLongestTypedText + 1));
  if (text.empty() || text.size() > kLongestTypedText || !is_valid_utf8(text)) return;
  // Only newline, carriage return, space and digits 1 to 9 act; every other byte, including the
  // bytes of multibyte characters, is ignored. For example, "1\r\n" selects choice 1 and confirms
  // once.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      press_and_release(core, QP_VBUTTON_CONFIRM);
    } else if (c == '\r') {
      press_and_release(core, QP_VBUTTON_CONFIRM);
      // A "\r\n" pair confirms once, not twice.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == ' ') {
      press_and_release(core, QP_VBUTTON_HIDE_UI);
    } else if (c >= '1' && c <= '9') {
      press_and_release(core, QP_VBUTTON_CHOICE_1 + (c - '1'));
    }
  }
}

}  // namespace quorel
