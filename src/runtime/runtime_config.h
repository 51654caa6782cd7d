// What the plug-in layer hands to Runtime::open, and what the first look at
// the game directory found.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arc/archive.h"
#include "platform/platform.h"
#include "runtime/log_sink.h"

namespace quorel {

struct RuntimeConfig {
  std::string game_root;                       // read only
  std::string save_root;                       // read and write
  std::optional<std::string> log_dir;          // kept for the plug-in layer
  std::optional<std::string> fonts_dir;        // handed to the text renderer
  std::optional<std::string> encoding_option;  // the "encoding" setting
  std::uint32_t sample_rate = 0;               // 0 means 44100
  std::uint32_t auto_speed = 0;                // rewritten by the auto-speed command
  // What the system provides: clocks, font places, save-file steps.
  Platform platform = system_platform();
  // Where log lines go beyond the runtime's own message log, from the start:
  // opening may already have something to say.
  std::shared_ptr<LogSink> log_sink;
};

inline constexpr std::uint32_t kDefaultSampleRate = 44100;

// Which image formats the layer archives hold.
enum class ImageKind : std::uint8_t { AkbOnly = 0, RmtOnly = 1, Both = 2, Neither = 3 };

// What the probe of the mounted game directory found.
struct GameProbe {
  std::string start_script = "START.mes";
  std::vector<ArchiveLayout> layouts;  // distinct, in order of first appearance
  std::optional<std::string> refusal;  // a foreign engine's game: refused at boot
  std::uint32_t width = 800;
  std::uint32_t height = 600;
  bool has_library = false;  // "liblary.lib" is present
  ImageKind image_kind = ImageKind::Neither;
  // What the probe passed over, for the log once the host exists.
  std::vector<std::string> warnings;
  bool operator==(const GameProbe&) const = default;
};

}  // namespace quorel
