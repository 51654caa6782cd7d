/*
 * Builds an opened game instance from the app's configuration record. create_engine checks the two
 * required paths, reads the optional log and font folders, and fills a RuntimeConfig with a
 * defaulted sample rate and a capped auto speed before opening the runtime. An open failure or an
 * exception becomes the thread's last error. After the open, the runtime is wrapped in an
 * EngineCore and apply_create_settings loads fonts and replays the settings onto it. The core then
 * goes into a PluginInstance that attach_instance turns into the returned handle.
 */
#include "capi/engine_create.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "capi/create_settings.h"
#include "capi/engine_commands.h"
#include "capi/app_log_sink.h"
#include "capi/plugin_instance.h"
#include "common/format.h"
#include "encoding/unicode.h"
#include "runtime/font_candidates.h"

namespace quorel {

namespace fs = std::filesystem;

namespace {

// An optional path argument: none when null, empty or not UTF-8.
std::optional<std::string> optional_path_arg(const char* text) {
  // Unlike c_path_arg, a relative path is accepted here, and nothing is reported for a rejected
  // one.
  if (!text || !*text) return std::nullopt;
  const std::string_view view(text);
  if (!is_valid_utf8(view)) return std::nullopt;
  return std::string(view);
}

bool names_directory(const fs::path& p) {
  // The error_code overload makes a missing or unreadable path count as "not a directory" instead
  // of throwing.
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The fonts the text renderer holds, or its primary font's path alone.
std::vector<std::string> loaded_fonts(EngineCore& core) {
  std::vector<std::string> loaded;
  // The list is copied out while the main lock is held, so the caller gets a snapshot.
  with_main_lock(core, [&] { loaded = core.runtime->loaded_font_paths(); });
  return loaded;
}

void load_font_candidate(EngineCore& core, const std::string& path) {
  // A path with an embedded NUL byte is dropped silently and sets no error text.
  if (path.find('\0') != std::string::npos) return;
  with_main_lock(core, [&] {
    // Each failure records its text on the core and returns, so one bad candidate does not stop
    // the ones after it.
    if (!names_regular_file(path)) {
      set_error_text(core, format("Font file not found: {}", path));
      return;
    }
    if (auto added = core.runtime->add_font_file(path); !added) {
      set_error_text(core, added.error().message());
      return;
    }
    auto& paths = core.font_paths;
    // Paths are compared as fs::path values, so each font is listed in core.font_paths at most
    // once.
    if (std::none_of(paths.begin(), paths.end(),
                     [&](const std::string& p) { return fs::path(p) == fs::path(path); })) {
      paths.push_back(path);
    }
  });
}

// Everything create does to a freshly built core: fonts, then the settings
// and the record's values.
void apply_create_settings(EngineCore& core, const QpPluginConfig& config,
                           const CreateSettings& settings,
                           const std::optional<std::string>& fonts_dir,
                           const FontPlaces& places) {
  // Both the fonts folder itself and a "translation" folder under its parent are registered, the
  // second only when that parent is non-empty and the folder exists.
  if (fonts_dir) {
    add_translation_fonts_dir(&core, *fonts_dir);
    const fs::path beside = parent_folder(*fonts_dir) / "translation";
    if (!parent_folder(*fonts_dir).empty() && names_directory(beside)) {
      add_translation_fonts_dir(&core, beside.string());
    }
  }
  if (settings.translation_fonts_dir) {
    add_translation_fonts_dir(&core, *settings.translation_fonts_dir);
  }
  if (!settings.system_fallback_fonts.empty()) {
    with_main_lock(core, [&] {
      core.runtime->set_system_fallback_fonts(settings.system_fallback_fonts);
    });
  }

  // This list collects the fonts already loaded plus the custom and translation fonts set below,
  // and goes to font_candidates as the loaded set.
  std::vector<std::string> loaded = loaded_fonts(core);
  if (settings.custom_font_policy) set_custom_font_policy(&core, settings.custom_font_policy->c_str());
  if (settings.custom_font_path) {
    set_custom_font_path(&core, settings.custom_font_path->c_str());
    loaded.push_back(*settings.custom_font_path);
  }
  const std::optional<std::string>& translation_font = settings.translation_font_path;
  if (translation_font) {
    set_translation_font_path(&core, translation_font);
    // "font_path" names the main font too, unless a custom font was asked for.
    if (settings.font_path_is_string && !settings.custom_font_path_given) {
      set_font_path(&core, *translation_font);
      loaded.push_back(*translation_font);
    }
  }

  FontCandidateInput input;
  input.fonts_dir = fonts_dir;
  input.translation_fonts_dir = settings.translation_fonts_dir;
  input.system_fallback_fonts = settings.system_fallback_fonts;
  input.loaded = std::move(loaded);
  input.translation_font = translation_font;
  input.system = places.named_files();
  // Candidates are loaded one by one, and each one takes the main lock on its own.
  for (const std::string& path : font_candidates(input)) load_font_candidate(core, path);

  // Volume commands go through the ordinary command dispatcher in the order the settings list
  // them.
  for (const auto& [command, value] : settings.volume_commands) {
    dispatch_command(&core, command, value);
  }
  if (settings.auto_wait) dispatch_command(&core, QP_CMD_AUTO_WAIT, *settings.auto_wait);
  if (settings.text_scale) set_text_scale(&core, *settings.text_scale);
  // The record's scale comes last, so it wins over the settings.
  const float scale = config.text_scale;
  // A scale of 0, a negative or non-finite scale, or one within 0.0001 of 1 leaves the settings'
  // scale in place. For example, 1.00005 is skipped and 1.5 is applied.
  if (scale > 0.0f && std::isfinite(scale) && std::fabs(scale - 1.0f) > 0.0001f) {
    set_text_scale(&core, scale);
  }
}

}  // namespace

Result<std::string, std::string> c_path_arg(const char* text, std::string_view label) {
  if (!text || !*text || !is_valid_utf8(std::string_view(text))) {
    return Err{format("Missing {} path.", label)};
  }
  // Only a leading '/' counts as absolute, so "games/x" is refused with the absolute-path message.
  if (text[0] != '/') return Err{format("The {} path must be absolute.", label)};
  return std::string(text);
}

QpPluginInstance* create_engine(const QpPluginConfig* config, const QpHostCallbacks* callbacks,
                                Platform platform) {
  if (!config) return nullptr;
  std::optional<QpHostCallbacks> callbacks_copy;
  // The callbacks are copied, so the caller's struct need not outlive create.
  if (callbacks) callbacks_copy = *callbacks;

  std::optional<std::string_view> settings_text;
  if (config->settings_json) settings_text = std::string_view(config->settings_json);
  const CreateSettings settings = read_create_settings(settings_text);

  auto game_root = c_path_arg(config->game_root, "game_root");
  if (!game_root) {
    set_thread_last_error(game_root.error());
    return nullptr;
  }
  auto save_root = c_path_arg(config->save_root, "save_root");
  if (!save_root) {
    set_thread_last_error(save_root.error());
    return nullptr;
  }
  const std::optional<std::string> log_dir = optional_path_arg(config->log_dir);
  const std::optional<std::string> fonts_dir = optional_path_arg(config->fonts_dir);

  RuntimeConfig runtime_config;
  runtime_config.game_root = Runtime::game_root_of(*game_root, *platform.game_files);
  runtime_config.save_root = *save_root;
  runtime_config.log_dir = log_dir;
  runtime_config.fonts_dir = fonts_dir;
  // The fonts handle is taken here because platform is moved into the runtime config on the next
  // line.
  const std::shared_ptr<const FontPlaces> font_places = platform.fonts;
  runtime_config.platform = std::move(platform);
  runtime_config.encoding_option = settings.encoding;
  runtime_config.sample_rate =
      config->sample_rate > 0 ? static_cast<std::uint32_t>(config->sample_rate) : kDefaultSampleRate;
  // A positive auto speed is capped at kLongestAutoSpeed, and 0 or below uses kDefaultAutoSpeed.
  runtime_config.auto_speed =
      config->auto_speed > 0
          ? static_cast<std::uint32_t>(std::min(config->auto_speed, kLongestAutoSpeed))
          : static_cast<std::uint32_t>(kDefaultAutoSpeed);

  std::shared_ptr<LogSink> sink;
  // A log sink exists only when callbacks were given; the same sink is shared by the runtime and
  // the EngineCore.
  if (callbacks_copy) sink = std::make_shared<AppLogSink>(*callbacks_copy);
  runtime_config.log_sink = sink;

  std::unique_ptr<Runtime> runtime;
  // Any exception thrown while opening is caught and reported as a last error, so it never crosses
  // the C boundary.
  try {
    auto opened = Runtime::open(std::move(runtime_config));
    if (!opened) {
      set_thread_last_error(opened.error().message());
      return nullptr;
    }
    runtime = std::move(opened).value();
  } catch (...) {
    set_thread_last_error(
        format("QUOREL create panicked: {}", panic_message(std::current_exception())));
    return nullptr;
  }

  auto core = std::make_unique<EngineCore>(std::move(runtime), sink, log_dir,
                                           config->start_muted != 0);
  // Settings are applied before the instance is attached, so no handle exists yet while fonts
  // load.
  apply_create_settings(*core, *config, settings, fonts_dir, *font_places);
  auto instance =
      std::make_unique<PluginInstance>(std::move(core), callbacks_copy, config->auto_speed);
  return attach_instance(std::move(instance));
}

}  // namespace quorel
