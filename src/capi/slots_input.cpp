// The host's input: pointer, touch, mouse, wheel, keyboard, gamepad,
// commands, input mode, relative motion and hover events; typed text; and
// letting go of everything held.
#include <cmath>

#include "capi/engine_commands.h"
#include "capi/host_input.h"
#include "capi/plugin_slots.h"

namespace quorel {

namespace {

// The unspent wheel amount is held within ±32, so one burst scrolls at most 32 notches.
constexpr double kLargestWheelBacklog = 32.0;
// Wheel events whose source code equals this are dropped entirely.
constexpr std::int32_t kWheelFromTouchpad = 1;

// The held-button bit of a host mouse-button code (0 is none).
std::uint32_t button_bit(std::int32_t code) {
  if (code == 2) return kButtonBitSecond;
  if (code == 3) return kButtonBitThird;
  // Any other code, 1 or negative included, maps to the main button; mouse_button screens out 0
  // first.
  return kButtonBitMain;
}

// A snapshot taken under the state mutex, released before any core call, as the input layer
// requires.
std::uint32_t held_buttons(PluginInstance& instance) {
  std::lock_guard lock(instance.state_mutex);
  return instance.state.held_buttons;
}

void move_to(EngineCore& core, CanvasPoint p, std::uint32_t bits) {
  pointer_event(core, PointerKind::Move, static_cast<float>(p.x), static_cast<float>(p.y), bits);
}

void mouse_button(PluginInstance& instance, EngineCore& core, const QpInputEvent& e) {
  const CanvasPoint p = map_view_to_canvas(instance, e.x, e.y);
  // Code 0 means no button: only a move, reporting whatever is held.
  if (e.a == 0) {
    move_to(core, p, held_buttons(instance));
    return;
  }
  const std::uint32_t bit = button_bit(e.a);
  // Any phase other than press, move or cancel counts as a release.
  PointerKind kind = PointerKind::Release;
  {
    std::lock_guard lock(instance.state_mutex);
    std::uint32_t& held = instance.state.held_buttons;
    switch (e.b) {
      case QP_MOUSE_PRESS:
        held |= bit;
        kind = PointerKind::Press;
        break;
      case QP_MOUSE_MOVE:
        kind = PointerKind::Move;
        break;
      case QP_MOUSE_CANCEL:
        // Cancel lets go of every held button, not just this one.
        held = 0;
        kind = PointerKind::Cancel;
        break;
      default:
        held &= ~bit;
        break;
    }
  }
  // Sent after the lock is released, carrying only this button's bit rather than the whole held
  // set.
  pointer_event(core, kind, static_cast<float>(p.x), static_cast<float>(p.y), bit);
}

void wheel(PluginInstance& instance, EngineCore& core, const QpInputEvent& e) {
  if (e.a == kWheelFromTouchpad || !std::isfinite(e.value)) return;
  double notches = 0.0;
  {
    std::lock_guard lock(instance.state_mutex);
    double& acc = instance.state.wheel_accumulator;
    // Whole notches go out and the fraction stays: 0.4 + 1.8 gives 2 notches and leaves 0.2; -1.5
    // gives -1 (truncated toward zero) and leaves -0.5.
    acc = std::clamp(acc + e.value, -kLargestWheelBacklog, kLargestWheelBacklog);
    notches = std::trunc(acc);
    acc -= notches;
  }
  if (notches == 0.0) return;
  // The runtime's pointer is moved to the stored point first so the wheel acts there.
  move_to(core, instance_pointer(instance), 0);
  pointer_event(core, PointerKind::Wheel, 0.0f, static_cast<float>(notches), 0);
}

void relative_motion(PluginInstance& instance, EngineCore& core, const QpInputEvent& e) {
  if (!std::isfinite(e.x) || !std::isfinite(e.y)) return;
  CanvasPoint p;
  std::uint32_t bits = 0;
  {
    std::lock_guard lock(instance.state_mutex);
    HostState& s = instance.state;
    // The first relative motion once the canvas size is known starts from its centre: 800 by 600
    // gives 400, 300.
    if (!s.pointer_initialised && s.canvas_width > 0 && s.canvas_height > 0) {
      s.pointer_x = static_cast<float>(s.canvas_width) / 2.0f;
      s.pointer_y = static_cast<float>(s.canvas_height) / 2.0f;
      s.pointer_initialised = true;
    }
    // The delta is added, then clamped to 0 .. size - 1 on each axis.
    std::tie(s.pointer_x, s.pointer_y) =
        clamp_to_canvas(s.canvas_width, s.canvas_height, s.pointer_x + e.x, s.pointer_y + e.y);
    p = {nearest_i32(s.pointer_x), nearest_i32(s.pointer_y)};
    bits = s.held_buttons;
  }
  move_to(core, p, bits);
}

void hover(PluginInstance& instance, EngineCore& core, const QpInputEvent& e) {
  // A nonzero phase means the pointer is over the view.
  if (e.b != 0) {
    move_to(core, map_view_to_canvas(instance, e.x, e.y), held_buttons(instance));
    return;
  }
  // The pointer left the view: whatever it held is let go.
  bool was_holding = false;
  {
    std::lock_guard lock(instance.state_mutex);
    was_holding = instance.state.held_buttons != 0;
    instance.state.held_buttons = 0;
  }
  // A cancel goes out only when something was held, at the stored pointer.
  if (!was_holding) return;
  const CanvasPoint p = instance_pointer(instance);
  pointer_event(core, PointerKind::Cancel, static_cast<float>(p.x), static_cast<float>(p.y), 0);
}

void command_event(PluginInstance& instance, EngineCore& core, const QpInputEvent& e) {
  if (e.a == kCmdMute || e.a == kCmdMuteAlias) {
    // A negative value flips the mute; otherwise nonzero mutes. The alias always reaches the
    // engine as kCmdMute with 0 or 1.
    const bool muted = e.b < 0 ? !instance.mute.load() : e.b != 0;
    instance.mute.store(muted);
    dispatch_command(&core, kCmdMute, muted ? 1 : 0);
    return;
  }
  // Input has no result: a refused command is dropped.
  dispatch_command(&core, e.a, e.b);
}

void input_event(PluginInstance& instance, EngineCore& core, const QpInputEvent& e) {
  switch (e.kind) {
    case QP_INPUT_POINTER_MOVE:
      // A plain pointer move reports no held buttons.
      move_to(core, map_view_to_canvas(instance, e.x, e.y), 0);
      break;
    case QP_INPUT_TOUCH:
      touch_event(core, map_view_to_canvas(instance, e.x, e.y), e.b);
      break;
    case QP_INPUT_MOUSE_BUTTON:
      mouse_button(instance, core, e);
      break;
    case QP_INPUT_WHEEL:
      wheel(instance, core, e);
      break;
    case QP_INPUT_KEY:
      // Unmapped usages and gamepad codes are dropped; any nonzero phase is a press.
      if (const auto vk = usage_to_virtual_key(e.a)) key_event_vk(core, *vk, e.b != 0);
      break;
    case QP_INPUT_GAMEPAD_BUTTON:
      if (const auto button = gamepad_virtual_button(e.a)) {
        press_virtual_button(core, *button, e.b != 0);
      }
      break;
    case QP_INPUT_GAMEPAD_AXIS:
      gamepad_axis(instance, e.a, e.value);
      break;
    case QP_INPUT_COMMAND:
      command_event(instance, core, e);
      break;
    case QP_INPUT_MODE: {
      // Switching input mode also drops the unspent wheel fraction.
      instance.input_mode.store(e.b != 0 ? 1 : 0);
      std::lock_guard lock(instance.state_mutex);
      instance.state.wheel_accumulator = 0.0;
      break;
    }
    case QP_INPUT_RELATIVE_MOTION:
      relative_motion(instance, core, e);
      break;
    case QP_INPUT_HOVER:
      hover(instance, core, e);
      break;
    default:
      break;
  }
}

}  // namespace

void plugin_input_event(QpPluginInstance* handle, const QpInputEvent* event) noexcept {
  try {
    PluginInstance* instance = instance_of(handle);
    // A missing handle, core or event is ignored; input has no result, so exceptions are swallowed
    // too.
    if (!instance || !instance->core || !event) return;
    input_event(*instance, *instance->core, *event);
  } catch (...) {
  }
}

void plugin_type_text(QpPluginInstance* handle, const char* utf8) noexcept {
  try {
    if (EngineCore* core = core_of(handle)) type_text(*core, utf8);
  } catch (...) {
  }
}

// Clears the axis flags, then the wheel fraction and held buttons, each under its own mutex and
// never nested, and only then releases everything in the core.
void plugin_reset_input(QpPluginInstance* handle) noexcept {
  try {
    PluginInstance* instance = instance_of(handle);
    if (!instance) return;
    {
      std::lock_guard lock(instance->axis_mutex);
      instance->axes = AxisFlags{};
    }
    {
      std::lock_guard lock(instance->state_mutex);
      instance->state.wheel_accumulator = 0.0;
      instance->state.held_buttons = 0;
    }
    if (EngineCore* core = instance->core.get()) release_all_inputs(*core);
  } catch (...) {
  }
}

}  // namespace quorel
