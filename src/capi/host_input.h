// The host's input turned into the runtime's: canvas points, pointer events
// with the host's button bits, Windows virtual keys and USB keyboard usages
// as engine key codes, gamepad buttons and virtual buttons, choices by
// number. Each operation on the core takes the main mutex for its own call;
// the instance's state and axis mutexes are taken and released before it.
#pragma once

#include <cstdint>
#include <optional>

#include "capi/engine_core.h"
#include "capi/plugin_instance.h"

namespace quorel {

// The host's mouse-button bits (held buttons and pointer events).
inline constexpr std::uint32_t kButtonBitMain = 1;
inline constexpr std::uint32_t kButtonBitThird = 2;   // host button code 3
inline constexpr std::uint32_t kButtonBitSecond = 4;  // host button code 2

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
// Stores a finite point, clamped to the canvas, as the instance's pointer;
// answers the pointer (the stored one when x or y is not finite).
CanvasPoint map_view_to_canvas(PluginInstance& instance, float x, float y);
// The instance's pointer as a canvas point.
CanvasPoint instance_pointer(PluginInstance& instance);

// One pointer event with the host's button bits: bit 2 is the engine's second
// button; bit 4 alone presses "hide the window" and releases the third
// button. For a wheel, `y` is the notch count. The frame is republished.
void pointer_event(EngineCore& core, PointerKind kind, float x, float y, std::uint32_t bits);
// The touch record and the runtime's pointer for one touch phase (1 begin,
// 2 move, 3 cancel, anything else an end: a tap when it began nearby or
// never began).
void touch_event(EngineCore& core, CanvasPoint point, std::int32_t phase);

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

// One stick or trigger of the gamepad: the virtual buttons its new value
// presses or releases.
void gamepad_axis(PluginInstance& instance, std::int32_t axis, float value);
// The characters of typed text as button presses; text that is not UTF-8 or
// is empty or longer than 4096 bytes does nothing. At most 4097 bytes of it
// are read.
void type_text(EngineCore& core, const char* utf8);

}  // namespace quorel
