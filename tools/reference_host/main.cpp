// quorel_host: a headless host application for libengine_quorel.so. It loads
// the library with dlopen and uses nothing but the public header: create,
// boot, tick at 60 Hz with an audio thread pulling the sound, optional
// scripted input, then the last frame (and every Nth) as PNG, the audio as
// WAV, a status report, the engine's status JSON, its engine-state report
// (written by flush into the log folder) and the log lines in the output
// folder.
#include <cstdio>

#include "host_options.h"
#include "plugin_library.h"
#include "sessions.h"

int main(int argc, char** argv) {
  using namespace quorel_host;
  const ParsedOptions parsed = parse_host_options(argc, argv);
  if (parsed.help) {
    std::printf("%s", host_usage());
    return 0;
  }
  if (!parsed.options) {
    std::fprintf(stderr, "quorel_host: %s\n%s", parsed.error.c_str(), host_usage());
    return 2;
  }
  const HostOptions& options = *parsed.options;
  const PluginLibrary library(options.library);
  if (!library.ok()) {
    std::fprintf(stderr, "quorel_host: cannot load %s: %s\n", options.library.c_str(),
                 library.error().c_str());
    return 1;
  }
  return options.stress_rounds > 0 ? run_stress_session(library, options)
                                   : run_play_session(library, options);
}
