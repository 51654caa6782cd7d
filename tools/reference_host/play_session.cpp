/*
 * Drives one play session: creates and boots the engine from the loaded plug-in, then ticks it at
 * a fixed step until the time limit, a stop, a fault or a halted wait state, writing frames,
 * audio, texts and a JSON report into the output folder. AudioPump runs a second thread that
 * renders exactly the audio the ticks so far make due and hands it over through SampleQueue, a
 * one-writer one-reader ring, which the main thread drains into the WavWriter after each tick. The
 * CallbackRecord and HostConfig must outlive the engine instance, since the callbacks and the
 * config record point into them. The pump must be stopped and drained before the WAV is finished,
 * or the last samples are dropped.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "output_files.h"
#include "sessions.h"

namespace quorel_host {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Only the first 32 events are kept verbatim in the report; every event is still counted by name.
constexpr std::size_t kKeptEvents = 32;
// Largest pull per render call, in stereo frames; 512 frames fill the 1024-sample chunk buffer.
constexpr std::uint64_t kAudioChunkFrames = 512;

// Interleaved samples from the audio thread to the main thread: one writer,
// one reader and a fixed size, so what waits for the file never grows.
class SampleQueue {
 public:
  // Capacity counts interleaved samples, not frames.
  explicit SampleQueue(std::size_t capacity) : buffer_(capacity) {}

  // The writer's side.
  std::size_t space() const {
    // Free slots are the capacity minus the samples pushed and not yet drained. Both counters only
    // grow, so their difference is the fill even after they pass the buffer size; the acquire on
    // read_ makes sure the reader is done with slots before they are reused.
    return buffer_.size() - static_cast<std::size_t>(written_.load(std::memory_order_relaxed) -
                                                     read_.load(std::memory_order_acquire));
  }
  // At most space() samples.
  void push(const std::int16_t* samples, std::size_t count) {
    // Only the writer stores written_, so a relaxed load of its own counter is enough.
    const std::uint64_t written = written_.load(std::memory_order_relaxed);
    const std::size_t at = static_cast<std::size_t>(written % buffer_.size());
    // A run that reaches the end wraps: with capacity 8, written 14 and count 5, at is 6, the
    // first 2 go to the end and the other 3 to the front.
    const std::size_t first = std::min(count, buffer_.size() - at);
    std::copy_n(samples, first, buffer_.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy_n(samples + first, count - first, buffer_.begin());
    // The release store publishes the copied samples; the reader's acquire load of written_ then
    // sees them complete.
    written_.store(written + count, std::memory_order_release);
  }

  // The reader's side: hands every waiting run of samples to `sink`.
  template <typename Sink>
  void drain(Sink&& sink) {
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    std::uint64_t read = read_.load(std::memory_order_relaxed);
    // At most two runs per call: up to the buffer's end, then from its start.
    while (read < written) {
      const std::size_t at = static_cast<std::size_t>(read % buffer_.size());
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(written - read, buffer_.size() - at));
      sink(buffer_.data() + at, n);
      read += n;
    }
    // Slots are handed back to the writer only after sink has consumed them.
    read_.store(read, std::memory_order_release);
  }

 private:
  std::vector<std::int16_t> buffer_;
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
};

// The audio thread: pulls exactly the frames the ticks produced so far, so
// the WAV follows game time however fast the main thread ticks. The main
// thread appends what it pulled to the WAV file, keeping file writes off the
// pull path.
class AudioPump {
 public:
  // The thread starts last because thread_ is declared after queue_ and the atomics, so run()
  // finds them constructed. The descriptor and the WAV writer are held by reference and must
  // outlive the pump.
  AudioPump(const QpPluginDescriptor& api, QpPluginInstance* handle, std::uint32_t rate,
            WavWriter& wav)
      : api_(api),
        handle_(handle),
        rate_(rate),
        wav_(wav),
        // A second of sound, well over the quarter second the pull may lag by.
        queue_(2 * std::max<std::size_t>(rate, 4 * kAudioChunkFrames)),
        thread_([this] { run(); }) {}
  // An explicit stop() followed by this one is harmless: nothing is due, the thread is already
  // joined and the queue is empty.
  ~AudioPump() { stop(); }

  // After a tick: `ticks` ticks of game time are due.
  void ticks_done(std::uint64_t ticks) {
    // Frames due follow game time: at 48000 Hz, 60 ticks make 48000 frames due and each tick adds
    // 800.
    due_.store(ticks * rate_ / 60, std::memory_order_release);
    // Keep the audio thread within a quarter second so the engine's ring never overflows.
    while (due_.load() > pulled_.load() + rate_ / 4 && !quit_.load()) {
      // Draining inside the wait frees queue space; without it a full queue would keep run() from
      // pulling and this loop could only end on quit.
      write_pulled();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Writes whatever has arrived even when the audio thread is within reach.
    write_pulled();
  }

  // Stops pulling once the thread has caught up with the last tick, and
  // writes the rest.
  void stop() {
    // Waits for the last due frames so the WAV covers every tick; quit is set only afterwards,
    // since run() leaves its loop at once on quit.
    while (pulled_.load() < due_.load()) {
      write_pulled();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    quit_.store(true);
    if (thread_.joinable()) thread_.join();
    // Pushes made after the waiting loop's final drain are written here.
    write_pulled();
  }

  // Two interleaved samples per frame, counted from what reached the WAV writer.
  std::uint64_t frames() const { return wav_.samples_written() / 2; }
  // Clamped because the magnitude of -32768 is 32768, one past the int16 range.
  std::int16_t peak() const { return static_cast<std::int16_t>(std::min(peak_, 32767)); }

 private:
  void run() {
    std::vector<std::int16_t> chunk(kAudioChunkFrames * 2);
    while (!quit_.load()) {
      const std::uint64_t due = due_.load(std::memory_order_acquire);
      const std::uint64_t pulled = pulled_.load();
      // Pulls in chunks of at most 512 frames: with 1300 frames due it renders 512, 512 and then
      // 276.
      const std::uint64_t frames = pulled < due ? std::min(due - pulled, kAudioChunkFrames) : 0;
      // Nothing due, or the main thread has not yet written what waits.
      if (frames == 0 || queue_.space() < frames * 2) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      api_.render_audio(handle_, chunk.data(), nullptr, static_cast<std::int32_t>(frames));
      queue_.push(chunk.data(), static_cast<std::size_t>(frames) * 2);
      // pulled_ advances only after the push, so the main thread never waits on frames it cannot
      // drain yet.
      pulled_.store(pulled + frames);
    }
  }

  // The main thread's side.
  void write_pulled() {
    queue_.drain([this](const std::int16_t* samples, std::size_t count) {
      wav_.append(samples, count);
      for (std::size_t i = 0; i < count; ++i) {
        // The peak is the largest absolute sample over the whole recording; only write_pulled
        // updates it, on the main thread.
        peak_ = std::max(peak_, std::abs(static_cast<int>(samples[i])));
      }
    });
  }

  const QpPluginDescriptor& api_;
  QpPluginInstance* handle_;
  std::uint64_t rate_;
  WavWriter& wav_;  // the main thread's
  int peak_ = 0;    // the main thread's
  // Both counts are stereo frames since the session began; only the main thread stores due_ and
  // only the audio thread stores pulled_.
  std::atomic<std::uint64_t> due_{0};
  std::atomic<std::uint64_t> pulled_{0};
  std::atomic<bool> quit_{false};
  SampleQueue queue_;
  std::thread thread_;
};

// One text the engine showed, with the game time at the start of the tick after which it was first
// read.
struct SeenText {
  std::uint64_t sequence = 0;
  std::string speaker;
  std::string text;
  double at_seconds = 0.0;
};

// The frame now, written as PNG; its description for the report.
Json write_frame(const QpPluginDescriptor& api, QpPluginInstance* h, const fs::path& path) {
  QpFrameInfo frame{};
  // Null when no frame is ready or the PNG cannot be made or written, so the caller skips it or
  // reports null.
  if (api.get_frame(h, &frame) != QP_FRAME_READY) return nullptr;
  const auto png = encode_png(frame.pixels, static_cast<std::uint32_t>(frame.width),
                              static_cast<std::uint32_t>(frame.height));
  if (png.empty() || !write_file(path, png)) return nullptr;
  // Only the file name goes in the report, relative to the output folder.
  return Json{{"file", path.filename().string()},
              {"width", frame.width},
              {"height", frame.height},
              {"sequence", frame.frame_sequence}};
}

// The current text when its sequence moved.
bool read_text(const QpPluginDescriptor& api, QpPluginInstance* h, SeenText& seen) {
  std::uint64_t sequence = 0;
  char speaker[256];
  std::vector<char> text(16384);
  // The speaker gets 256 bytes and the text 16 KiB; any nonzero answer counts as no text.
  if (api.get_current_text(h, &sequence, speaker, sizeof speaker, text.data(), text.size()) != 0) {
    return false;
  }
  // A text is new when either its sequence or its content changed, so an unchanged pair is
  // recorded once.
  if (sequence == seen.sequence && text.data() == seen.text) return false;
  seen.sequence = sequence;
  seen.speaker = speaker;
  seen.text = text.data();
  return true;
}

// The engine's own status document as it gave it; empty when it offers none.
// The host learns the size it needs only by trying a larger buffer.
std::string engine_status_text(const QpPluginDescriptor& api, QpPluginInstance* h) {
  std::vector<char> buffer(1 << 16);
  // Sizes tried: 64 KiB, 256 KiB, 1 MiB, 4 MiB, 16 MiB and 64 MiB. An answer of 1 is success, -2
  // means too small, anything else gives empty.
  for (int attempt = 0; attempt < 6; ++attempt) {
    const std::int32_t rc = api.get_status_json(h, buffer.data(), buffer.size());
    if (rc == 1) return buffer.data();
    if (rc != -2) return {};
    buffer.resize(buffer.size() * 4);
  }
  return {};
}

Json engine_status(const QpPluginDescriptor& api, QpPluginInstance* h) {
  const std::string text = engine_status_text(api, h);
  // With exceptions off, malformed text parses to a discarded value instead of throwing, so the
  // caller's is_object test simply fails.
  return text.empty() ? Json(nullptr) : Json::parse(text, nullptr, false);
}

Json text_layout(const PluginLibrary& library, QpPluginInstance* h) {
  std::uint64_t sequence = 0;
  // Asks for the length with no buffer first, then copies into one byte more for the terminator;
  // if the two answers differ the layout is null.
  const std::int32_t length = library.copy_text_layout()(h, &sequence, nullptr, 0);
  if (length <= 0) return nullptr;
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  if (library.copy_text_layout()(h, &sequence, buffer.data(), buffer.size()) != length) {
    return nullptr;
  }
  return Json::parse(buffer.data(), nullptr, false);
}

Json info_json(const QpPluginDescriptor& api, QpPluginInstance* h) {
  QpPluginInfo info{};
  info.size = sizeof info;
  api.get_info(h, &info);
  return Json{{"running", info.running},
              {"paused", info.paused},
              {"booted", (info.flags & QP_INFO_FLAG_BOOTED) != 0},
              {"frame_width", info.frame_width},
              {"frame_height", info.frame_height},
              {"frame_sequence", info.frame_sequence},
              {"frames_presented", info.frames_presented}};
}

// A tap at the canvas centre: a touch that begins and ends at one point.
void tap_centre(const QpPluginDescriptor& api, QpPluginInstance* h) {
  QpFrameInfo frame{};
  if (api.get_frame(h, &frame) != QP_FRAME_READY) return;
  QpInputEvent e{};
  e.kind = QP_INPUT_TOUCH;
  // The centre in frame pixels: a 1280 x 720 frame gives (640, 360).
  e.x = static_cast<float>(frame.width) / 2.0f;
  e.y = static_cast<float>(frame.height) / 2.0f;
  e.b = QP_TOUCH_BEGIN;
  api.input_event(h, &e);
  // Same event at the same point with only the phase changed, so the touch has no movement.
  e.b = QP_TOUCH_END;
  api.input_event(h, &e);
}

void progress_line(double t, std::uint64_t ticks, std::uint64_t frame_sequence,
                   const SeenText& text) {
  // At most 40 bytes, with line breaks turned into spaces so the carriage return keeps the
  // progress on one terminal line.
  std::string shown = text.text.substr(0, 40);
  for (char& c : shown) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "\r  %6.2fs  tick %6llu  frame %5llu  text: %-40s", t,
               static_cast<unsigned long long>(ticks),
               static_cast<unsigned long long>(frame_sequence), shown.c_str());
  std::fflush(stderr);
}

}  // namespace

// Returns 0 only when boot succeeded and the last tick did not fault; a failed create writes a
// report holding just the error and returns 1.
int run_play_session(const PluginLibrary& library, const HostOptions& options) {
  const QpPluginDescriptor& api = library.api();
  const fs::path out = options.out_dir;
  std::error_code ec;
  // Errors are ignored here; a folder that cannot be made shows later as files that were not
  // written.
  fs::create_directories(out, ec);
  fs::create_directories(options.save_dir, ec);

  // record and config live until after destroy: the callbacks carry record's address and
  // config_record points into config's strings.
  CallbackRecord record;
  record.log_file.open(out / "log.txt", std::ios::binary | std::ios::trunc);
  const QpHostCallbacks callbacks = recording_callbacks(record);
  const HostConfig config = make_config(options);
  const QpPluginConfig config_record = config.record();
  Json report = {{"library", options.library},
                 {"descriptor",
                  {{"interface_version", api.interface_version},
                   {"engine_id", api.engine_id},
                   {"build_name", api.build_name}}},
                 {"game", config.game_root}};

  QpPluginInstance* h = api.create(&config_record, &callbacks);
  if (!h) {
    report["create"] = {{"ok", false}, {"error", api.last_error(nullptr)}};
    write_file(out / "status.json", report.dump(2));
    std::fprintf(stderr, "quorel_host: create failed: %s\n", api.last_error(nullptr));
    return 1;
  }
  report["create"] = {{"ok", true}};
  // A nonzero boot skips the tick loop, but the last frame, info and status are still gathered.
  const std::int32_t booted = api.boot(h);
  report["boot"] = {{"result", booted}, {"error", booted == 0 ? "" : api.last_error(h)}};

  WavWriter wav(out / "audio.wav", static_cast<std::uint32_t>(options.sample_rate));
  AudioPump audio(api, h, static_cast<std::uint32_t>(options.sample_rate), wav);
  std::vector<SeenText> texts;
  SeenText current;
  Json frames = Json::array();
  std::vector<double> taps = options.taps;
  std::sort(taps.begin(), taps.end());
  std::size_t next_tap = 0;
  // The first advance comes at advance_every seconds of game time, then one every advance_every
  // after.
  double next_advance = options.advance_every;
  std::uint64_t ticks = 0;
  // 1 is the tick answer for running; -1 after a failed boot makes the exit code 1.
  std::int32_t last_result = booted == 0 ? 1 : -1;
  std::string stop_reason = "time";
  QpFrameInfo frame{};

  while (booted == 0) {
    // Game time at the start of this tick: tick n starts at n/60 s.
    const double t = static_cast<double>(ticks) * kTickSeconds;
    if (t >= options.seconds) break;
    // Taps are sorted, so each fires once, at the first tick whose start time reaches it; taps due
    // together fire in the same tick.
    while (next_tap < taps.size() && taps[next_tap] <= t) {
      tap_centre(api, h);
      ++next_tap;
    }
    if (options.advance_every > 0 && t >= next_advance) {
      // Each step sends both the advance command and the choice command with 1.
      api.command(h, QP_CMD_ADVANCE, 0);
      api.command(h, QP_CMD_SELECT_CHOICE, 1);
      next_advance += options.advance_every;
    }
    last_result = api.tick(h, kTickSeconds);
    ++ticks;
    // Called after every tick so the audio thread may render the new tick's frames; it blocks
    // while the audio lags by more than a quarter second.
    audio.ticks_done(ticks);
    // With frame_every 30, frames are saved at ticks 30, 60, 90 and on, as frame_000030.png and so
    // forth.
    if (options.frame_every > 0 && ticks % options.frame_every == 0) {
      char name[32];
      std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(ticks));
      Json written = write_frame(api, h, out / name);
      if (!written.is_null()) frames.push_back(std::move(written));
    }
    if (read_text(api, h, current)) {
      current.at_seconds = t;
      texts.push_back(current);
    }
    // Every 15 ticks, four times per second of game time.
    if (options.progress && ticks % 15 == 0) {
      api.get_frame(h, &frame);
      progress_line(t, ticks, frame.frame_sequence, current);
    }
    // The tick's answer is checked after its frame and text are recorded, so the output of the
    // last tick before a stop still counts.
    if (last_result != 1) {
      stop_reason = last_result == 0 ? "stopped" : "fault";
      break;
    }
    // The status document is fetched and parsed only every 30 ticks; a halted wait state ends the
    // run.
    const Json status = ticks % 30 == 0 ? engine_status(api, h) : Json(nullptr);
    if (status.is_object() && status.value("wait_state", "") == "Halted") {
      stop_reason = "halted";
      break;
    }
  }
  if (options.progress) std::fprintf(stderr, "\n");

  // The pump drains before finish, since the WAV ignores samples appended once finished.
  audio.stop();
  wav.finish();
  // Taken after the loop, also when boot failed; null when no frame is ready.
  report["last_frame"] = write_frame(api, h, out / "last_frame.png");
  report["frames"] = std::move(frames);
  report["audio"] = {{"file", "audio.wav"},
                     {"rate", options.sample_rate},
                     {"frames", audio.frames()},
                     {"peak", audio.peak()}};
  report["ticks"] = ticks;
  report["game_seconds"] = static_cast<double>(ticks) * kTickSeconds;
  report["last_tick"] = last_result;
  report["stop_reason"] = stop_reason;
  Json text_list = Json::array();
  for (const SeenText& s : texts) {
    text_list.push_back(
        {{"sequence", s.sequence}, {"speaker", s.speaker}, {"text", s.text}, {"at", s.at_seconds}});
  }
  report["texts"] = std::move(text_list);
  report["text_layout"] = text_layout(library, h);
  report["info"] = info_json(api, h);
  // Fetched once as text so the same bytes go into both the report and engine_status.json.
  const std::string status_text = engine_status_text(api, h);
  report["engine_status"] =
      status_text.empty() ? Json(nullptr) : Json::parse(status_text, nullptr, false);
  if (!status_text.empty() && write_file(out / "engine_status.json", status_text)) {
    report["engine_status_file"] = "engine_status.json";
  }
  // Flush writes the engine-state report into the log folder (<out>/log unless told otherwise).
  report["flush"] = api.flush(h);
  // Only whether the file exists is reported; config.log_dir is already absolute.
  const fs::path engine_state = fs::path(config.log_dir) / "quorel_log.log";
  report["engine_state_report"] =
      fs::is_regular_file(engine_state, ec) ? Json(engine_state.string()) : Json(nullptr);
  report["last_error"] = api.last_error(h);
  // Stop, one more tick, then destroy; the handle is not used after destroy.
  api.stop(h);
  api.tick(h, kTickSeconds);  // a stopped engine answers 0 and asks to exit once
  api.destroy(h);

  report["events"] = record.event_counts;
  report["first_events"] = record.first_events;
  report["log_lines"] = record.log_lines;
  record.log_file.close();
  // replace turns invalid UTF-8 in engine texts into replacement characters instead of making dump
  // throw.
  write_file(out / "status.json", report.dump(2, ' ', false, Json::error_handler_t::replace));

  std::printf("quorel_host: %llu ticks (%s), %zu texts, %zu audio frames; wrote %s\n",
              static_cast<unsigned long long>(ticks), stop_reason.c_str(), texts.size(),
              static_cast<std::size_t>(audio.frames()), (out / "status.json").c_str());
  // A stopped (0) or running (1) last tick exits 0; a fault or a failed boot exits 1.
  return booted == 0 && last_result >= 0 ? 0 : 1;
}

// Both callbacks recover the CallbackRecord from user_data, so record must outlive the instance.
QpHostCallbacks recording_callbacks(CallbackRecord& record) {
  QpHostCallbacks callbacks{};
  callbacks.user_data = &record;
  callbacks.log = [](void* user, std::int32_t level, const char* tag, const char* message) {
    auto& r = *static_cast<CallbackRecord*>(user);
    r.log_file << level << ' ' << tag << ": " << message << '\n';
    ++r.log_lines;
  };
  callbacks.event = [](void* user, const char* name, const char* json) {
    auto& r = *static_cast<CallbackRecord*>(user);
    ++r.event_counts[name];
    // Events beyond the first 32 are only counted.
    if (r.first_events.size() < kKeptEvents) r.first_events.push_back(std::string(name) + " " + json);
  };
  return callbacks;
}

HostConfig make_config(const HostOptions& options) {
  // Paths are made absolute against the current directory and normalized, so the engine gets full
  // paths.
  const auto absolute = [](const std::string& p) {
    return fs::absolute(p).lexically_normal().string();
  };
  HostConfig c;
  c.game_root = absolute(options.game_dir);
  c.save_root = absolute(options.save_dir);
  c.log_dir = absolute(options.log_dir);
  if (options.fonts_dir) c.fonts_dir = absolute(*options.fonts_dir);
  c.settings = options.settings_json;
  c.sample_rate = options.sample_rate;
  return c;
}

// The record holds c_str pointers into this HostConfig; it is valid only while this object lives
// and its strings are unchanged.
QpPluginConfig HostConfig::record() const {
  QpPluginConfig r{};
  r.game_root = game_root.c_str();
  r.save_root = save_root.c_str();
  r.log_dir = log_dir.c_str();
  r.fonts_dir = fonts_dir ? fonts_dir->c_str() : nullptr;
  r.settings_json = settings ? settings->c_str() : nullptr;
  r.sample_rate = sample_rate;
  r.text_scale = 1.0f;
  return r;
}

}  // namespace quorel_host
