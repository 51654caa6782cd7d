// The app's input turned into the runtime's, all in one place: canvas
// points, pointer events with the app's button bits, taps told from drags,
// Windows virtual keys and USB keyboard usages as engine key codes, gamepad
// buttons, sticks and virtual buttons, typed text and choices by number. The
// app's pointer lives in one record (AppPointer, in the instance); the
// runtime keeps its own for the scripts, and this layer never reads it back.
// Each operation on the core takes the main mutex for its own call; the
// instance's state and axis mutexes are taken and released before it.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "capi/engine_core.h"
#include "capi/plugin_instance.h"

namespace quorel {

// The app's mouse-button bits (held buttons and pointer events).
inline constexpr std::uint32_t kButtonBitMain = 1;
inline constexpr std::uint32_t kButtonBitThird = 2;   // app button code 3
inline constexpr std::uint32_t kButtonBitSecond = 4;  // app button code 2

// A touch that ends within this many pixels of its start on both axes is a tap.
inline constexpr std::int32_t kTapSlop = 24;

enum class PointerKind : std::uint8_t { Move = 0, Press = 1, Release = 2, Cancel = 3, Wheel = 4 };

struct CanvasPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const CanvasPoint&) const = default;
};

// Nearest integer, halves away from zero, saturated; not a number gives 0.
std::int32_t nearest_i32(double v);
// Each coordinate clamped to 0 .. size - 1 (only below, at 0, when the size
// is not positive).
std::pair<double, double> clamp_to_canvas(std::int32_t width, std::int32_t height, double x,
                                          double y);
// Stores a finite point, clamped to the canvas, as the app's pointer;
// answers the pointer (the stored one when x or y is not finite).
CanvasPoint map_view_to_canvas(PluginInstance& instance, float x, float y);

// One pointer event with the app's button bits: bit 2 is the engine's second
// button; bit 4 alone presses "hide the window" and releases the third
// button. A cancel lets go of every button where the runtime's pointer is;
// for a wheel, `y` is the notch count. The frame is republished.
void pointer_event(EngineCore& core, PointerKind kind, float x, float y, std::uint32_t bits);

// The Windows virtual key of a USB HID keyboard usage, or none.
std::optional<std::int32_t> usage_to_virtual_key(std::int32_t usage);
// The engine key code of a Windows virtual key.
std::int32_t virtual_key_to_engine_key(std::int32_t vk);
// The virtual button of a gamepad button index or Android key code, or none.
std::optional<std::int32_t> gamepad_virtual_button(std::int32_t code);

void key_event_vk(EngineCore& core, std::int32_t vk, bool pressed);
void press_virtual_button(EngineCore& core, std::int32_t button, bool pressed);
// Picks choice `n` counted from 1: the offered choice at that position, else
// the id n - 1 (main mutex held).
void select_choice_number(Runtime& runtime, std::int32_t n);

// Lets go of everything the app holds: the gamepad-axis flags, the held mouse
// buttons, the wheel's unspent part and the touch press; then every key,
// button and the skip hold in the runtime.
void release_all_inputs(PluginInstance& instance);

}  // namespace quorel
