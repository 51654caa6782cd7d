// The engine object behind a plug-in handle: the runtime behind the main
// mutex, the copies of the frame and the current text the app is handed
// (each with a sequence number that moves only with the content), the fault
// and error texts, counters, and the flags the audio thread reads without a
// lock.
//
// Lock order: main mutex, then the error-text mutex; the instance's own
// mutexes are never held together with the main mutex.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/overwrite_buffer.h"
#include "platform/clock.h"
#include "runtime/log_sink.h"
#include "runtime/runtime.h"

namespace quorel {

// A reading of the platform's monotonic clock.
using MonoTime = std::chrono::nanoseconds;

struct PublishedFrame {
  OverwriteBytes pixels;             // RGBA8, rows without gaps; copied over whole
  std::uint64_t generation = 0;      // of the composed frame it was copied from
  std::int32_t width = 0;            // preset to the runtime's frame size
  std::int32_t height = 0;
  bool present = false;
};

struct PublishedText {
  std::string text;
  std::uint64_t event_counter = 0;  // the runtime's text-event count when taken
};

class EngineCore {
 public:
  EngineCore(std::unique_ptr<Runtime> runtime, std::shared_ptr<LogSink> log_sink,
             std::optional<std::string> log_dir, bool start_muted);
  EngineCore(const EngineCore&) = delete;
  EngineCore& operator=(const EngineCore&) = delete;

  // Shared with the runtime, which fills it during the tick; the audio
  // thread drains it without a lock.
  std::shared_ptr<AudioRing> audio_ring;
  // The platform's clock the runtime was opened with; set once, read from
  // any thread.
  std::shared_ptr<const Clock> clock;

  std::mutex main_mutex;
  // --- guarded by main_mutex -----------------------------------------------
  std::unique_ptr<Runtime> runtime;
  PublishedFrame frame;
  PublishedText text;
  std::vector<std::string> font_paths;  // fonts handed to the text renderer
  std::optional<std::string> log_dir;
  std::optional<std::string> fault;  // present: faulted
  MonoTime fps_window_start;
  std::uint64_t fps_frames = 0;
  double fps = 0.0;
  std::shared_ptr<LogSink> log_sink;
  std::uint64_t frame_sequence = 0;  // saturating
  std::uint64_t text_sequence = 0;   // saturating
  std::uint64_t tick_count = 0;      // saturating
  std::uint64_t screenshot_requests = 0;
  std::uint32_t fast_forward = 1;
  // The app's display parameters; recorded only (scale mode 4 stands for
  // integer scaling).
  std::int32_t display_param = 0;
  std::int32_t scale_mode = 0;
  bool booted = false;
  bool halted = false;
  bool paused = false;

  // --- without the main mutex ----------------------------------------------
  std::atomic<std::uint64_t> audio_frames_out{0};  // stereo frames handed to the app

  std::mutex error_mutex;
  std::string error_text;  // guarded by error_mutex; NUL bytes already blanked

  // The engine's own silence (not booted, stopped, paused, faulted) and the
  // user's mute (the one mute flag: dispatch_command's QP_CMD_MUTE changes
  // it); written under the main mutex, read by the audio thread.
  std::atomic<bool> audio_muted{true};
  std::atomic<bool> mute{false};
};

// What the slots read of the core and the runtime after releasing the main
// mutex. Without a core every field is 0 except cursor_visible.
struct HostSnapshot {
  std::uint32_t frame_width = 0;
  std::uint32_t frame_height = 0;
  std::uint32_t running = 0;
  std::uint32_t paused = 0;
  std::uint32_t skip_toggle = 0;
  std::uint32_t auto_mode = 0;
  std::uint64_t frame_sequence = 0;
  std::uint64_t screenshot_requests = 0;
  std::int32_t warp_x = 0;
  std::int32_t warp_y = 0;
  std::uint64_t warp_sequence = 0;
  std::uint32_t cursor_visible = 1;
  std::uint32_t cursor_has_image = 0;
  std::int32_t cursor_hotspot_x = 0;
  std::int32_t cursor_hotspot_y = 0;
  std::uint64_t cursor_generation = 0;
};

// ---- texts -------------------------------------------------------------------

// The text with every NUL byte turned into a blank; c_str() is then the
// NUL-terminated copy handed to the app.
std::string to_c_string_lossy(std::string_view text);
// The text a caught fault carries, or "unknown panic".
std::string panic_message(const std::exception_ptr& fault);
// The calling thread's last create failure ("" before any).
void set_thread_last_error(std::string_view message);
const char* thread_last_error();

// ---- faults and errors (main mutex held) --------------------------------------

void set_error_text(EngineCore& core, std::string_view message);
// The fault path: "QUOREL runtime fault: {}" logged, stored as the fault,
// the core halted and silenced, the error text set.
void record_fault(EngineCore& core, std::string_view panic);
// A runtime error a slot reports: logged, stored as the fault, the error text
// set; `halt` also halts and silences the core.
void record_runtime_error(EngineCore& core, std::string_view message, bool halt);
void log_to_app(EngineCore& core, std::int32_t level, std::string_view text);

// Runs `body` under the main mutex. A fault escaping it takes the fault path
// (still under the mutex) and the answer is false.
template <class F>
bool with_main_lock(EngineCore& core, F&& body) noexcept {
  try {
    std::lock_guard lock(core.main_mutex);
    try {
      body();
      return true;
    } catch (...) {
      try {
        record_fault(core, panic_message(std::current_exception()));
      } catch (...) {
        // Not even the fault text could be stored: the core still stops.
        core.halted = true;
        core.audio_muted.store(true);
      }
    }
  } catch (...) {
  }
  return false;
}

// ---- publishing (main mutex held) ---------------------------------------------

// Copies the runtime's composed frame when its generation or size changed.
void publish_frame(EngineCore& core);
// Takes over the shown dialogue page, or else the newest recent line.
void publish_current_text(EngineCore& core);

// ---- operations taking the main mutex themselves -----------------------------

HostSnapshot take_host_snapshot(EngineCore* core);
// Pauses or resumes the core and the runtime; pausing also silences.
void set_paused(EngineCore& core, bool paused);
// Writes the engine-state report to the log folder (when one is configured)
// and the read-message bits to the save folder; -1 after a fault inside.
std::int32_t flush_persist(EngineCore& core);
// Persists, stops the runtime, halts and silences the core and drops queued audio.
void stop_engine(EngineCore& core);

// Silences the audio thread at once: muted, queued samples dropped.
void silence_audio(EngineCore& core);

}  // namespace quorel
