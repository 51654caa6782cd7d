// The diagnostics record of the runtime host: the newest script names and log
// messages and the activity counters the status reports show.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace quorel {

inline constexpr std::size_t kScriptHistoryLimit = 128;
inline constexpr std::size_t kMessageLogLimit = 128;

struct RuntimeStats {
  std::deque<std::string> script_history;  // oldest first
  std::deque<std::string> warnings;        // the message log, oldest first
  std::uint64_t scripts_loaded = 0;
  std::uint64_t images_loaded = 0;
  std::uint64_t audio_plays = 0;
  std::uint64_t movies_loaded = 0;
  std::uint64_t fades_started = 0;
  std::uint64_t saves_written = 0;
  std::uint64_t saves_loaded = 0;
  std::uint64_t texts_emitted = 0;
  std::uint64_t choices_shown = 0;
  std::uint64_t title_calls = 0;
  std::uint64_t total_warnings = 0;  // every message ever logged
};

// Adds one to a counter, stopping at the largest value.
inline void saturating_increment(std::uint64_t& counter) {
  if (counter != UINT64_MAX) ++counter;
}
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Appends a message to the message log, dropping the oldest beyond 128.
void push_message_log(RuntimeStats& stats, std::string message);
// Records a loaded script's name: normalised, libraries and an immediate
// repeat (any ASCII case) left out, the oldest dropped beyond 128.
void push_script_history(RuntimeStats& stats, std::string_view name);

}  // namespace quorel
