// What stands behind an app's handle: the instance (the engine core, the
// app's callbacks, the app-side input and presentation state) and the small
// handle cell the app holds.
//
// The cell outlives its instance: destroy detaches the instance from the cell
// first, then waits for the audio pulls that already got hold of it, then
// frees it. An audio pull that arrives on a detached cell reads nothing of the
// instance and answers silence, so the audio thread never touches freed
// memory and never waits on a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "capi/engine_core.h"
#include "engine_quorel.h"

namespace quorel {

// The touch press the next touch end is measured against.
struct TouchPress {
  bool pressed = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The app's pointer, the one record of it in this layer: where it is, the
// mouse buttons held, the wheel's unspent part and the touch press.
struct AppPointer {
  double x = 0.0;  // canvas pixels
  double y = 0.0;
  bool initialised = false;
  std::uint32_t held_buttons = 0;
  double wheel_accumulator = 0.0;
  TouchPress press;
};

// The app-side pointer, presentation and cursor state, behind the state mutex.
struct AppState {
  AppPointer pointer;
  std::int32_t canvas_width = 0;  // 0 until the first frame
  std::int32_t canvas_height = 0;
  std::uint64_t last_presented_sequence = 0;
  std::uint64_t frames_presented = 0;
  std::uint64_t present_interval_sum_ns = 0;
  std::uint64_t present_interval_max_ns = 0;
  std::optional<MonoTime> previous_present;
  std::uint64_t warp_sequence_seen = 0;
  bool cursor_known = false;
  bool cursor_visible = false;
  std::uint64_t cursor_generation_seen = 0;
};

// The six gamepad-axis flags: left, right, up, down, axis 4 and axis 5 past
// their thresholds.
struct AxisFlags {
  bool left = false;
  bool right = false;
  bool up = false;
  bool down = false;
  bool axis4 = false;
  bool axis5 = false;
};

class PluginInstance {
 public:
  PluginInstance(std::unique_ptr<EngineCore> core, std::optional<QpHostCallbacks> callbacks,
                 std::int32_t auto_speed);
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  std::mutex translation_mutex;
  std::optional<std::string> announced_request;  // guarded by translation_mutex

  std::mutex state_mutex;
  AppState state;  // guarded by state_mutex

  std::unique_ptr<EngineCore> core;
  std::optional<QpHostCallbacks> callbacks;
  std::atomic<std::uint64_t> screenshot_seen{0};
  std::int32_t auto_speed = 0;  // from the configuration; re-applied by boot

  std::mutex axis_mutex;
  AxisFlags axes;  // guarded by axis_mutex

  std::atomic<std::uint8_t> input_mode{0};  // the app's last input mode; kept only
  std::atomic<bool> audio_suspended{false};
  std::atomic<bool> background{false};
  std::atomic<bool> booted{false};
  std::atomic<bool> exit_requested{false};
};

// Sends one app event when the app gave an event callback.
void send_app_event(const PluginInstance& instance, const char* name, const std::string& json);

// ---- handles -------------------------------------------------------------------

// A new handle owning the instance.
QpPluginInstance* attach_instance(std::unique_ptr<PluginInstance> instance);
// The live instance of a handle, or null (null handle, destroyed instance).
// For the main thread's slots only.
PluginInstance* instance_of(QpPluginInstance* handle);
// The engine core of a live instance, or null.
EngineCore* core_of(QpPluginInstance* handle);
// Detaches the instance, waits until no audio pull uses it and hands it back
// for freeing; null when there was none.
std::unique_ptr<PluginInstance> detach_instance(QpPluginInstance* handle,
                                                void (*silence)(PluginInstance&));

// An audio pull's hold on an instance: counted in on construction (null when
// the handle has no instance), counted out on destruction. Lock-free.
class AudioPull {
 public:
  explicit AudioPull(QpPluginInstance* handle) noexcept;
  ~AudioPull();
  AudioPull(const AudioPull&) = delete;
  AudioPull& operator=(const AudioPull&) = delete;
  PluginInstance* instance() const { return instance_; }

 private:
  QpPluginInstance* handle_;
  PluginInstance* instance_ = nullptr;
};

}  // namespace quorel
