// Sound as the frame tick makes it: the script's effect sounds read through
// the asset file system, decoded, started on the mixer's effect bus, the
// sample ring filled with a 60 Hz tick's share of frames at a time and
// drained as 16-bit stereo into a WAV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "demo/demo_error.h"
#include "demo/open_game.h"

namespace quorel::demo {

inline constexpr std::uint32_t kOutputRate = 44100;
inline constexpr std::uint32_t kTicksPerSecond = 60;

struct PlayedSound {
  std::string name;
  std::string format;  // as sniffed
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  std::uint64_t frames = 0;  // of the decoded file
};

struct AudioReport {
  std::vector<PlayedSound> sounds;
  std::uint32_t output_rate = kOutputRate;
  std::uint64_t ticks = 0;
  std::uint64_t frames = 0;  // stereo frames written
  std::int32_t peak = 0;     // largest absolute sample
};

// A sound that is missing is recorded in the asset store's missing list and
// skipped; one that does not decode fails the step.
Result<AudioReport, DemoError> play_effect_sounds(const OpenedGame& game,
                                                  const std::filesystem::path& wav_path);

}  // namespace quorel::demo
