/*
 * Builds the EngineCore around a runtime and supplies the helpers that keep its published state:
 * NUL-blanked texts for the app, error and fault recording, copying the composed frame and current
 * text into the app's copies, and the operations that take the main mutex themselves. Publishing
 * compares what the runtime holds with what was last copied and moves a sequence counter only on
 * real change. Fault recording halts the core and sets audio_muted, which the audio thread reads
 * without the lock.
 */
#include "capi/engine_core.h"

#include <algorithm>
#include <cstring>

#include "common/format.h"
#include "runtime/engine_state_report.h"

namespace quorel {

namespace {

// Engine level 2, which AppLogSink hands to the app as level 3.
constexpr std::int32_t kErrorLevel = 2;

// Kept per thread, so a failure is read back on the thread that made it; the pointer
// thread_last_error returns stays valid until that thread's next failure.
thread_local std::string t_last_create_error;

// Sizes above INT32_MAX saturate instead of wrapping negative.
std::int32_t to_i32(std::uint32_t v) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(v, INT32_MAX));
}

}  // namespace

// audio_ring and clock are read through runtime_in before it is moved into runtime, and
// fps_window_start reads clock; this relies on those members being declared before runtime and
// clock, in that order.
EngineCore::EngineCore(std::unique_ptr<Runtime> runtime_in, std::shared_ptr<LogSink> sink,
                       std::optional<std::string> log_dir_in, bool start_muted)
    : audio_ring(runtime_in->audio_ring()),
      clock(runtime_in->config().platform.clock),
      runtime(std::move(runtime_in)),
      log_dir(std::move(log_dir_in)),
      fps_window_start(clock->monotonic()),
      log_sink(std::move(sink)) {
  mute.store(start_muted);
  // Preset before any copy, so a snapshot reports the runtime's size while present is still false.
  frame.width = to_i32(runtime->frame_width());
  frame.height = to_i32(runtime->frame_height());
}

// ---- texts -------------------------------------------------------------------

std::string to_c_string_lossy(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\0', ' ');
  return out;
}

std::string panic_message(const std::exception_ptr& fault) {
  try {
    // A null pointer falls through to the default text.
    if (fault) std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown panic";
}

void set_thread_last_error(std::string_view message) {
  t_last_create_error = to_c_string_lossy(message);
}

const char* thread_last_error() { return t_last_create_error.c_str(); }

// ---- faults and errors -------------------------------------------------------

void log_to_app(EngineCore& core, std::int32_t level, std::string_view text) {
  if (core.log_sink) core.log_sink->log(level, text);
}

void set_error_text(EngineCore& core, std::string_view message) {
  std::string text = to_c_string_lossy(message);
  std::lock_guard lock(core.error_mutex);
  core.error_text = std::move(text);
}

void record_runtime_error(EngineCore& core, std::string_view message, bool halt) {
  log_to_app(core, kErrorLevel, message);
  // Stored as the fault even without halt, so the core counts as faulted while it keeps running.
  core.fault = std::string(message);
  if (halt) {
    core.halted = true;
    core.audio_muted.store(true);
  }
  // Taken last, after the main-lock state, matching the lock order of main mutex then error mutex.
  set_error_text(core, message);
}

void record_fault(EngineCore& core, std::string_view panic) {
  const std::string text = format("QUOREL runtime fault: {}", panic);
  log_to_app(core, kErrorLevel, text);
  core.fault = text;
  core.halted = true;
  core.audio_muted.store(true);
  set_error_text(core, text);
}

// ---- publishing --------------------------------------------------------------

void publish_frame(EngineCore& core) {
  const Runtime& rt = *core.runtime;
  const Surface& composed = rt.frame();
  const auto width = to_i32(composed.width);
  const auto height = to_i32(composed.height);
  PublishedFrame& out = core.frame;
  // Same generation and size as the copy already held: nothing is copied and frame_sequence does
  // not move.
  if (out.present && out.generation == rt.frame_generation() && out.width == width &&
      out.height == height && out.pixels.size() == composed.pixels.size()) {
    return;
  }
  // An empty or zero-sized frame is never published; the previous copy stays.
  if (width < 1 || height < 1 || composed.pixels.empty()) return;
  out.pixels.resize(composed.pixels.size());
  std::memcpy(out.pixels.data(), composed.pixels.data(), composed.pixels.size());
  out.width = width;
  out.height = height;
  out.generation = rt.frame_generation();
  out.present = true;
  saturating_increment(core.frame_sequence);
}

void publish_current_text(EngineCore& core) {
  const CurrentText now = core.runtime->current_text();
  const std::uint64_t counter = now.texts_emitted;
  PublishedText& out = core.text;
  if (now.page_shown) {
    // A shown page lifts text_sequence to at least its serial and 1 rather than adding one:
    // sequence 3 with serial 7 gives 7, and a later change with serial 7 still leaves 7.
    if (now.page_serial > core.text_sequence || counter != out.event_counter ||
        now.page_body != out.text) {
      core.text_sequence = std::max<std::uint64_t>({core.text_sequence, now.page_serial, 1});
      out.event_counter = counter;
      out.text = now.page_body;
    }
    return;
  }
  // Without a shown page, an empty newest line keeps the previous text and sequence.
  if (now.newest_line.empty()) return;
  if (counter != out.event_counter || now.newest_line != out.text) {
    // Each change of the newest line or of the event count adds one.
    saturating_increment(core.text_sequence);
    out.event_counter = counter;
    out.text = now.newest_line;
  }
}

// ---- operations taking the main mutex ------------------------------------------

HostSnapshot take_host_snapshot(EngineCore* core) {
  HostSnapshot s;
  if (!core) return s;
  with_main_lock(*core, [&] {
    publish_frame(*core);
    publish_current_text(*core);
    const Runtime& rt = *core->runtime;
    const PointerAndCursor pointer = rt.pointer_and_cursor();
    s.frame_width = static_cast<std::uint32_t>(std::max(core->frame.width, 0));
    s.frame_height = static_cast<std::uint32_t>(std::max(core->frame.height, 0));
    // Running needs the runtime booted and the core booted and not halted.
    s.running = rt.run_state().booted() && core->booted && !core->halted ? 1 : 0;
    s.paused = core->paused || rt.run_state().paused() ? 1 : 0;
    s.skip_toggle = rt.run_state().skip_toggle() ? 1 : 0;
    s.auto_mode = rt.run_state().auto_mode() ? 1 : 0;
    s.frame_sequence = core->frame_sequence;
    s.screenshot_requests = core->screenshot_requests;
    s.warp_x = pointer.x;
    s.warp_y = pointer.y;
    s.warp_sequence = pointer.warp_count;
    s.cursor_visible = pointer.cursor_shown ? 1 : 0;
    // The hotspot is filled only when a cursor image exists; otherwise it stays 0.
    if (const CursorImage* current = pointer.cursor_image) {
      s.cursor_has_image = 1;
      s.cursor_hotspot_x = to_i32(current->hotspot_x);
      s.cursor_hotspot_y = to_i32(current->hotspot_y);
    }
    s.cursor_generation = pointer.cursor_serial;
  });
  return s;
}

void set_paused(EngineCore& core, bool paused) {
  with_main_lock(core, [&] {
    core.paused = paused;
    core.runtime->set_paused(paused);
    core.audio_muted.store(paused);
  });
}

std::int32_t flush_persist(EngineCore& core) {
  const bool ok = with_main_lock(core, [&] {
    // The diagnostic log is best effort: a folder that cannot be made or
    // written leaves the previous file and changes nothing else.
    if (core.log_dir) (void)write_engine_state_file(*core.runtime, *core.log_dir);
    core.runtime->write_read_message_file();
  });
  return ok ? 0 : -1;
}

void silence_audio(EngineCore& core) {
  core.audio_muted.store(true);
  core.audio_ring->discard();
}

void stop_engine(EngineCore& core) {
  // The same steps as dispatch_command's persist-and-stop, here taking the main mutex itself.
  with_main_lock(core, [&] {
    core.runtime->write_read_message_file();
    core.runtime->stop();
    core.halted = true;
    silence_audio(core);
  });
}

}  // namespace quorel
