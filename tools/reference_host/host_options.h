// The reference host's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorel_host {

struct HostOptions {
  std::string out_dir;
  std::string library;  // the plug-in to load
  std::string game_dir;
  std::string save_dir;  // default <out>/save
  std::optional<std::string> fonts_dir;
  std::string log_dir;  // default <out>/log
  std::optional<std::string> settings_json;
  std::int32_t sample_rate = 44100;
  double seconds = 60.0;          // game time played at most
  std::uint32_t frame_every = 0;  // also write every Nth tick's frame
  std::vector<double> taps;       // game times of scripted taps at the canvas centre
  double advance_every = 0.0;     // advance command (and choice 1) every S seconds
  bool progress = true;
  std::uint32_t stress_rounds = 0;  // stress mode when > 0
};

// Parses argv; on a usage error answers the message to print.
struct ParsedOptions {
  std::optional<HostOptions> options;
  std::string error;
  bool help = false;  // --help: print the usage and stop
};
ParsedOptions parse_host_options(int argc, char** argv);

const char* host_usage();

}  // namespace quorel_host
