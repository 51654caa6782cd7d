// The life of an instance: create, boot, tick, app lifecycle events, flush,
// stop, destroy and the error text.
#include <algorithm>
#include <cmath>

#include "capi/app_input.h"
#include "capi/engine_commands.h"
#include "capi/engine_create.h"
#include "capi/app_events.h"
#include "capi/plugin_instance.h"
#include "capi/plugin_slots.h"

namespace quorel {

namespace {

// count_fps recomputes the rate only after at least this much monotonic time has passed, so the
// figure changes about twice a second.
constexpr double kFpsWindowSeconds = 0.5;

// These are the event numbers plugin_lifecycle accepts from the host; it ignores any other number.
enum LifecycleEvent : std::uint32_t {
  kResume = 1,
  kBackgroundFlush = 2,
  kBackground = 3,
  kForeground = 4,
  kTrimMemory = 5,
  kAudioSuspend = 6,
  kAudioResume = 7,
};

// The time the runtime advances for the app's dt: fast-forwarded, at most
// a quarter second; anything not finite is 0 (the runtime's idle step).
double stepped_seconds(double dt, std::uint32_t fast_forward) {
  // NaN and infinities step nothing, and a negative dt is raised to 0 before scaling. A
  // fast_forward of 0 counts as 1, so dt 0.016 with fast_forward 0 advances 0.016 s.
  if (!std::isfinite(dt)) return 0.0;
  const std::uint32_t factor = std::clamp<std::uint32_t>(fast_forward, 1, kLargestFastForward);
  return std::min(std::max(dt, 0.0) * factor, kLongestTick);
}

void count_fps(EngineCore& core) {
  saturating_increment(core.fps_frames);
  const MonoTime now = core.clock->monotonic();
  const double elapsed = std::chrono::duration<double>(now - core.fps_window_start).count();
  if (elapsed >= kFpsWindowSeconds) {
    // The rate divides by the real elapsed time, not by the window length: 30 frames counted over
    // 0.6 s give 50.
    core.fps = static_cast<double>(core.fps_frames) / elapsed;
    core.fps_frames = 0;
    core.fps_window_start = now;
  }
}

// Under the main mutex: -1 faulted, 0 stopped, 1 running or paused.
std::int32_t step_engine(EngineCore& core, double dt_seconds) {
  // The checks run in this order, so a stored fault answers -1 even on a halted or paused core. A
  // paused core answers 1 without ticking, counting ticks or measuring fps.
  if (core.fault) return -1;
  if (!core.booted || core.halted) return 0;
  if (core.paused) return 1;
  // tick returns false once the runtime has ended. The frame and text of that last tick are still
  // published, then the core is halted and muted, so every later step returns 0 until a new boot.
  const bool still_booted = core.runtime->tick(stepped_seconds(dt_seconds, core.fast_forward));
  saturating_increment(core.tick_count);
  count_fps(core);
  publish_frame(core);
  publish_current_text(core);
  if (!still_booted) {
    core.halted = true;
    core.audio_muted.store(true);
    return 0;
  }
  return 1;
}

// The background flag is set first, so plugin_render_audio outputs silence from then on. The
// previous present is then dropped under the state mutex and held inputs are released. Persistent
// data is flushed only when asked, and only then is the core paused.
void go_to_background(PluginInstance& instance, bool flush) {
  instance.background.store(true);
  {
    std::lock_guard lock(instance.state_mutex);
    instance.state.previous_present.reset();
  }
  release_all_inputs(instance);
  if (EngineCore* core = instance.core.get()) {
    if (flush) flush_persist(*core);
    set_paused(*core, true);
  }
}

void come_to_foreground(PluginInstance& instance) {
  instance.background.store(false);
  if (EngineCore* core = instance.core.get()) set_paused(*core, false);
}

void silence_instance(PluginInstance& instance) {
  if (instance.core) silence_audio(*instance.core);
}

}  // namespace

QpPluginInstance* plugin_create(const QpPluginConfig* config,
                                const QpHostCallbacks* callbacks) noexcept {
  try {
    return create_engine(config, callbacks);
  } catch (...) {
    // The thread's last error keeps whatever create stored last.
    return nullptr;
  }
}

// Boots under the main mutex, and a failure records the runtime's message and returns -1. Success
// clears halt, pause and fault, publishes the first frame and text and unmutes audio; the steps
// after that run outside the lock.
std::int32_t plugin_boot(QpPluginInstance* handle) noexcept {
  try {
    PluginInstance* instance = instance_of(handle);
    EngineCore* core = instance ? instance->core.get() : nullptr;
    if (!core) return -1;
    std::int32_t result = -1;
    with_main_lock(*core, [&] {
      auto booted = core->runtime->boot();
      if (!booted) {
        record_runtime_error(*core, booted.error().message(), false);
        return;
      }
      core->booted = true;
      core->halted = false;
      core->paused = false;
      core->fault.reset();
      publish_frame(*core);
      publish_current_text(*core);
      core->audio_muted.store(false);
      result = 0;
    });
    if (result != 0) return result;

    instance->booted.store(true);
    if (instance->auto_speed > 0) set_auto_speed(core, instance->auto_speed);
    // A mute already set on the core is sent to the freshly booted runtime as a command.
    if (core->mute.load()) dispatch_command(core, QP_CMD_MUTE, 1);
    const HostSnapshot snap = take_host_snapshot(core);
    // Screenshot requests counted so far are marked as seen. The canvas size is taken only when
    // the snapshot has a positive frame size, so a zero size keeps the previous canvas.
    instance->screenshot_seen.store(snap.screenshot_requests);
    std::lock_guard lock(instance->state_mutex);
    if (snap.frame_width > 0 && snap.frame_height > 0) {
      instance->state.canvas_width = static_cast<std::int32_t>(snap.frame_width);
      instance->state.canvas_height = static_cast<std::int32_t>(snap.frame_height);
    }
    instance->state.last_presented_sequence = snap.frame_sequence;
    return 0;
  } catch (...) {
    return -1;
  }
}

std::int32_t plugin_tick(QpPluginInstance* handle, double dt_seconds) noexcept {
  try {
    PluginInstance* instance = instance_of(handle);
    if (!instance) return -1;
    std::int32_t result = -1;
    if (EngineCore* core = instance->core.get()) {
      // A main lock that cannot be taken counts as -1, and after_tick still gets the result either
      // way.
      if (!with_main_lock(*core, [&] { result = step_engine(*core, dt_seconds); })) result = -1;
    }
    after_tick(*instance, result);
    return result;
  } catch (...) {
    return -1;
  }
}

void plugin_lifecycle(QpPluginInstance* handle, std::uint32_t event) noexcept {
  try {
    PluginInstance* instance = instance_of(handle);
    if (!instance) return;
    // Resume and foreground do the same thing. The two background events differ only in flushing.
    // Audio suspend and resume only set a flag that plugin_render_audio reads.
    switch (event) {
      case kResume:
      case kForeground:
        come_to_foreground(*instance);
        break;
      case kBackgroundFlush:
      case kBackground:
        go_to_background(*instance, event == kBackgroundFlush);
        break;
      case kTrimMemory:
        if (EngineCore* core = instance->core.get()) {
          with_main_lock(*core, [&] { trim_caches(*core); });
        }
        break;
      case kAudioSuspend:
        instance->audio_suspended.store(true);
        break;
      case kAudioResume:
        instance->audio_suspended.store(false);
        break;
      default:
        break;
    }
  } catch (...) {
  }
}

std::int32_t plugin_flush(QpPluginInstance* handle) noexcept {
  try {
    EngineCore* core = core_of(handle);
    return core ? flush_persist(*core) : -1;
  } catch (...) {
    return -1;
  }
}

void plugin_stop(QpPluginInstance* handle) noexcept {
  try {
    if (EngineCore* core = core_of(handle)) stop_engine(*core);
  } catch (...) {
  }
}

void plugin_destroy(QpPluginInstance* handle) noexcept {
  try {
    // detach_instance takes ownership and runs silence_instance on the way. The read-message file
    // is written before the runtime stops. The instance and its core are freed when the pointer
    // leaves scope, after the lock is released.
    std::unique_ptr<PluginInstance> instance = detach_instance(handle, silence_instance);
    if (!instance || !instance->core) return;
    EngineCore& core = *instance->core;
    with_main_lock(core, [&] {
      core.runtime->write_read_message_file();
      core.runtime->stop();
    });
  } catch (...) {
  }
}

// With no core, the thread's last error is returned. Otherwise a non-empty stored fault overwrites
// the error text first. The pointer returned points into error_text and stays valid only until
// that string next changes.
const char* plugin_last_error(QpPluginInstance* handle) noexcept {
  try {
    EngineCore* core = core_of(handle);
    if (!core) return thread_last_error();
    with_main_lock(*core, [&] {
      if (core->fault && !core->fault->empty()) set_error_text(*core, *core->fault);
    });
    std::lock_guard lock(core->error_mutex);
    return core->error_text.c_str();
  } catch (...) {
    return "";
  }
}

}  // namespace quorel
