// The reference host's two ways to drive the engine.
//   play:   create, boot, tick at 60 Hz while an audio thread pulls the sound;
//           frames, audio, texts, events and log lines go to the output folder.
//   stress: rounds of create, boot, tick, stop and destroy on the main thread
//           while an audio thread pulls without pause, for the thread checkers.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine_quorel.h"
#include "host_options.h"
#include "plugin_library.h"

namespace quorel_host {

// One tick per display frame of a 60 Hz screen.
inline constexpr double kTickSeconds = 1.0 / 60.0;

// What the engine's callbacks brought; they arrive on the main thread.
struct CallbackRecord {
  std::ofstream log_file;  // "level tag: message" lines, written as they come
  std::uint64_t log_lines = 0;
  std::map<std::string, std::uint64_t> event_counts;
  std::vector<std::string> first_events;  // "name json", the first few
};

// The callbacks record that fills `record`.
QpHostCallbacks recording_callbacks(CallbackRecord& record);

// The configuration record for the options' folders (made absolute).
struct HostConfig {
  std::string game_root;
  std::string save_root;
  std::string log_dir;
  std::optional<std::string> fonts_dir;
  std::optional<std::string> settings;
  std::int32_t sample_rate = 44100;

  // The record create reads; it points into this object.
  QpPluginConfig record() const;
};
HostConfig make_config(const HostOptions& options);

int run_play_session(const PluginLibrary& library, const HostOptions& options);
int run_stress_session(const PluginLibrary& library, const HostOptions& options);

}  // namespace quorel_host
