/*
 * Runs many short engine lifetimes to exercise its threading: each round creates, boots and ticks
 * an instance for 180 ticks with a fixed script of commands and lifecycle calls, then destroys it,
 * odd rounds after a stop and even rounds while still running. AudioHammer's thread calls
 * render_audio in a tight loop on whatever handle was last published, including null between
 * rounds and a handle that is being destroyed. The session ends at the first failing create, boot
 * or tick and writes the outcome and pull counts to stress.json.
 */
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "output_files.h"
#include "sessions.h"

namespace quorel_host {

namespace {

// Three seconds of game time per round at 60 ticks a second.
constexpr int kTicksPerRound = 180;
// Frames per pull; the buffer holds 512 interleaved samples.
constexpr std::int32_t kPullFrames = 256;

// Pulls without pause from whatever handle is current, also while it is
// being stopped and destroyed; counts the pulls that brought sound.
class AudioHammer {
 public:
  explicit AudioHammer(const QpPluginDescriptor& api) : api_(api), thread_([this] { run(); }) {}
  ~AudioHammer() { finish(); }

  // The release store pairs with run()'s acquire load, so the audio thread sees the instance as
  // created.
  void set_handle(QpPluginInstance* h) { handle_.store(h, std::memory_order_release); }

  // Also run by the destructor; a second call finds the thread already joined.
  void finish() {
    quit_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  std::uint64_t pulls() const { return pulls_.load(); }
  std::uint64_t audible_pulls() const { return audible_.load(); }

 private:
  void run() {
    std::vector<std::int16_t> buffer(kPullFrames * 2);
    while (!quit_.load()) {
      // The handle may be destroyed between this load and the pull: the
      // engine must cope with a pull that overlaps or follows destroy.
      QpPluginInstance* h = handle_.load(std::memory_order_acquire);
      api_.render_audio(h, buffer.data(), nullptr, kPullFrames);
      bool audible = false;
      // A pull is audible when any of its 512 samples is nonzero.
      for (const std::int16_t s : buffer) audible = audible || s != 0;
      pulls_.fetch_add(1);
      if (audible) audible_.fetch_add(1);
      std::this_thread::yield();
    }
  }

  const QpPluginDescriptor& api_;
  std::atomic<QpPluginInstance*> handle_{nullptr};
  std::atomic<bool> quit_{false};
  std::atomic<std::uint64_t> pulls_{0};
  std::atomic<std::uint64_t> audible_{0};
  std::thread thread_;
};

// One round's main-thread work between boot and destroy.
bool play_round(const QpPluginDescriptor& api, QpPluginInstance* h, int round) {
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < kTicksPerRound; ++i) {
    // Advance at ticks 10, 50, 90, 130 and 170, the choice command at 30, 70, 110 and 150; mute
    // covers ticks 60 to 69 and audio suspend 80 to 84.
    if (i % 40 == 10) api.command(h, QP_CMD_ADVANCE, 0);
    if (i % 40 == 30) api.command(h, QP_CMD_SELECT_CHOICE, 1);
    if (i == 60) api.command(h, QP_CMD_MUTE, 1);
    if (i == 70) api.command(h, QP_CMD_MUTE, 0);
    if (i == 80) api.lifecycle(h, QP_LIFECYCLE_AUDIO_SUSPEND);
    if (i == 85) api.lifecycle(h, QP_LIFECYCLE_AUDIO_RESUME);
    if (i == 100) api.lifecycle(h, QP_LIFECYCLE_BACKGROUND_FLUSH);
    if (i == 110) api.lifecycle(h, QP_LIFECYCLE_RESUME);
    if (i == 120) api.lifecycle(h, QP_LIFECYCLE_TRIM_MEMORY);
    // Only a negative tick fails the round; 0 is accepted here.
    if (api.tick(h, kTickSeconds) < 0) return false;
    // At ticks 0, 20 and on to 160, nine rounds of frame, text and info queries whose answers are
    // not checked.
    if (i % 20 == 0) {
      QpFrameInfo frame{};
      api.get_frame(h, &frame);
      std::int32_t w = 0;
      std::int32_t hh = 0;
      // A null buffer asks for the size; pixels are copied only when the answer is too small, into
      // w * hh * 4 bytes.
      if (api.copy_frame(h, nullptr, 0, &w, &hh) == QP_BUFFER_TOO_SMALL) {
        pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(hh) * 4);
        api.copy_frame(h, pixels.data(), pixels.size(), &w, &hh);
      }
      char text[512];
      std::uint64_t sequence = 0;
      api.get_current_text(h, &sequence, nullptr, 0, text, sizeof text);
      QpPluginInfo info{};
      api.get_info(h, &info);
    }
  }
  // Odd rounds stop first; even rounds are destroyed while still running.
  if (round % 2 == 1) {
    // After stop, each of the five ticks must answer 0.
    api.stop(h);
    for (int i = 0; i < 5; ++i) {
      if (api.tick(h, kTickSeconds) != 0) return false;
    }
  }
  return true;
}

}  // namespace

// Returns 1 at the first failure; an instance whose boot or tick failed is still destroyed.
int run_stress_session(const PluginLibrary& library, const HostOptions& options) {
  const QpPluginDescriptor& api = library.api();
  std::error_code ec;
  std::filesystem::create_directories(options.out_dir, ec);
  std::filesystem::create_directories(options.save_dir, ec);
  const HostConfig config = make_config(options);
  const QpPluginConfig record = config.record();

  AudioHammer audio(api);
  bool ok = true;
  std::string failure;
  for (std::uint32_t round = 0; round < options.stress_rounds && ok; ++round) {
    // No callbacks are given in stress mode.
    QpPluginInstance* h = api.create(&record, nullptr);
    if (!h) {
      ok = false;
      failure = std::string("create: ") + api.last_error(nullptr);
      break;
    }
    // Published before boot so the pulls overlap boot and every tick.
    audio.set_handle(h);
    if (api.boot(h) != 0) {
      ok = false;
      failure = std::string("boot: ") + api.last_error(h);
    } else if (!play_round(api, h, static_cast<int>(round))) {
      ok = false;
      failure = std::string("tick: ") + api.last_error(h);
    }
    if (options.progress) {
      std::fprintf(stderr, "\r  stress round %u/%u, %llu pulls", round + 1, options.stress_rounds,
                   static_cast<unsigned long long>(audio.pulls()));
    }
    // Cleared before destroy so later pulls use null; a pull that loaded the handle just before
    // may still reach it during destroy.
    audio.set_handle(nullptr);
    api.destroy(h);
  }
  // A few more pulls with no instance at all.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  audio.finish();
  if (options.progress) std::fprintf(stderr, "\n");

  const nlohmann::json report = {{"mode", "stress"},
                                 {"rounds", options.stress_rounds},
                                 {"ok", ok},
                                 {"failure", failure},
                                 {"audio_pulls", audio.pulls()},
                                 {"audible_pulls", audio.audible_pulls()}};
  // The report goes to the output folder whether or not the rounds passed.
  write_file(std::filesystem::path(options.out_dir) / "stress.json", report.dump(2));
  std::printf("quorel_host: stress %s: %u rounds, %llu audio pulls (%llu audible)\n",
              ok ? "ok" : failure.c_str(), options.stress_rounds,
              static_cast<unsigned long long>(audio.pulls()),
              static_cast<unsigned long long>(audio.audible_pulls()));
  return ok ? 0 : 1;
}

}  // namespace quorel_host
