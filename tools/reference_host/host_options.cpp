/*
 * Turns the reference host's argv into HostOptions or a usage error. Options are read left to
 * right, and later values replace earlier ones except --tap, which collects. Numbers must pass
 * strict whole-string checks. The save and log folders get their defaults only after the loop, so
 * those defaults follow the output folder wherever it appears.
 */
#include "host_options.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace quorel_host {

namespace {

bool parse_double(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  // Accepts only a whole, non-negative number: "2.5" passes, while "", "2s", "-1" and "nan" fail.
  return end != text && *end == '\0' && out >= 0.0;
}

bool parse_u32(const char* text, std::uint32_t& out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  // Rejects text with anything after the digits and values above 4294967295.
  if (end == text || *end != '\0' || v > 0xFFFFFFFFul) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

const char* host_usage() {
  return "usage: quorel_host [options] <out-dir>\n"
         "  --help               this text\n"
         "  --game DIR           game folder (default: the sample game built with the library)\n"
         "  --save DIR           save folder (default: <out-dir>/save)\n"
         "  --fonts DIR          fonts folder handed to the engine\n"
         "  --log-dir DIR        the engine's log folder (default: <out-dir>/log)\n"
         "  --settings JSON      settings JSON text for create\n"
         "  --library PATH       the plug-in to load (default: the one built with this host)\n"
         "  --rate HZ            audio output rate (default 44100)\n"
         "  --seconds N          game time to play at most (default 60)\n"
         "  --frame-every N      also write every Nth tick's frame as PNG\n"
         "  --tap SECONDS        tap the canvas centre at that game time (repeatable)\n"
         "  --advance-every S    send the advance command and pick choice 1 every S seconds\n"
         "  --quiet              no progress line\n"
         "  --stress ROUNDS      stress mode: an audio thread pulls while rounds of create,\n"
         "                       boot, tick, stop and destroy run on the main thread\n";
}

ParsedOptions parse_host_options(int argc, char** argv) {
  HostOptions o;
  o.library = QUOREL_PLUGIN_PATH;
  // A progress line only where someone watches it.
  o.progress = isatty(STDERR_FILENO) != 0;
  o.game_dir = QUOREL_SAMPLE_GAME_DIR;
  std::optional<std::string> save_dir;
  std::optional<std::string> log_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Moves i past the value so it is not read again as an argument. The next argument is taken
    // whatever it looks like, so "--game --quiet" sets the game folder to "--quiet". At the end of
    // argv it answers null, which the callers report as a bad value.
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const auto bad = [&](std::string_view what) {
      return ParsedOptions{std::nullopt, std::string("bad or missing value for ") + std::string(what)};
    };
    // --help answers at once, so arguments after it go unchecked; arguments before it have already
    // been checked.
    if (arg == "--help") {
      ParsedOptions help;
      help.help = true;
      return help;
    }
    if (arg == "--quiet") {
      o.progress = false;
    } else if (arg == "--game" || arg == "--save" || arg == "--fonts" || arg == "--log-dir" ||
               arg == "--settings" || arg == "--library") {
      const char* v = value();
      if (!v) return bad(arg);
      if (arg == "--game") o.game_dir = v;
      if (arg == "--save") save_dir = v;
      if (arg == "--fonts") o.fonts_dir = v;
      if (arg == "--log-dir") log_dir = v;
      if (arg == "--settings") o.settings_json = v;
      if (arg == "--library") o.library = v;
    } else if (arg == "--seconds" || arg == "--tap" || arg == "--advance-every") {
      const char* v = value();
      double d = 0.0;
      if (!v || !parse_double(v, d)) return bad(arg);
      if (arg == "--seconds") o.seconds = d;
      if (arg == "--tap") o.taps.push_back(d);
      if (arg == "--advance-every") o.advance_every = d;
    } else if (arg == "--frame-every" || arg == "--stress" || arg == "--rate") {
      const char* v = value();
      std::uint32_t n = 0;
      if (!v || !parse_u32(v, n)) return bad(arg);
      if (arg == "--frame-every") o.frame_every = n;
      if (arg == "--stress") o.stress_rounds = n;
      if (arg == "--rate") o.sample_rate = static_cast<std::int32_t>(n);
    } else if (!arg.empty() && arg.front() == '-') {
      return {std::nullopt, "unknown option " + std::string(arg)};
    } else if (o.out_dir.empty()) {
      o.out_dir = arg;
    } else {
      return {std::nullopt, "more than one output folder"};
    }
  }
  if (o.out_dir.empty()) return {std::nullopt, "no output folder"};
  // With out-dir "run1" and no --save this gives "run1/save".
  o.save_dir = save_dir ? *save_dir : o.out_dir + "/save";
  o.log_dir = log_dir ? *log_dir : o.out_dir + "/log";
  return {std::move(o), {}};
}

}  // namespace quorel_host
