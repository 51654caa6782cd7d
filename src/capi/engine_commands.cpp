/*
 * Implements the numbered app commands and the engine setters on top of EngineCore, the entry
 * points running their work inside with_main_lock so a throw becomes a recorded fault and a -1 or
 * a no-op. dispatch_command maps a command id to HostCommands applied to the runtime, key strokes,
 * or changes to core fields, republishing the frame where the screen changes at once. Font setters
 * check that files exist before handing them to the runtime and report failures through the error
 * text. check_translation_request compares the runtime's pending request with the last one
 * announced and sends an app event only for a new one.
 */
#include "capi/engine_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "capi/app_input.h"
#include "common/format.h"
#include "encoding/unicode.h"
#include "runtime/font_candidates.h"

namespace quorel {

namespace fs = std::filesystem;

namespace {

// set_integer_scaling clears the scale mode only when it holds this value, leaving any other mode
// alone.
constexpr std::int32_t kIntegerScaleMode = 4;

// Engine key codes of the arrow commands: up, down, left, right.
constexpr std::array<std::int32_t, 4> kArrowKeys = {kKeyUp, kKeyDown, kKeyLeft, kKeyRight};

// A text the app passed: absent when null, not UTF-8 or blank; else trimmed.
std::optional<std::string> trimmed_app_text(const char* text) {
  if (!text) return std::nullopt;
  const std::string_view raw(text);
  if (!is_valid_utf8(raw)) return std::nullopt;
  const std::string_view trimmed = trim_white_space(raw);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// A per-mille volume as the mixer's gain.
float volume_gain(std::int32_t per_mille) {
  // Clamped to 0..1000 first: 250 gives 0.25, -5 gives 0, 1500 gives 1.0.
  return static_cast<float>(std::clamp(per_mille, 0, 1000)) / 1000.0f;
}

// A switch command: a negative value flips, any other sets on when non-zero.
HostCommand switch_command(HostCommand::Kind toggle, HostCommand::Kind set, std::int32_t value) {
  if (value < 0) return HostCommand::of(toggle);
  HostCommand c = HostCommand::of(set);
  c.flag = value != 0;
  return c;
}

// A failed save or load answers -1 and leaves why in the error text
// (main mutex held).
std::int32_t report_slot_failure(EngineCore& core, std::string_view action,
                                 const Result<void, RuntimeError>& done) {
  // A Result converts to true on success; only a failure touches the error text, as in "Save
  // failed: " followed by the runtime's message.
  if (done) return 0;
  set_error_text(core, format("{} failed: {}", action, done.error().message()));
  return -1;
}

void apply(Runtime& runtime, const HostCommand& command) {
  // The commands here only set values; a refusal changes nothing worth telling.
  (void)runtime.apply_command(command);
}

}  // namespace

std::int32_t dispatch_command(EngineCore* core, std::int32_t id, std::int32_t value) {
  // A null core answers -1 without taking any lock.
  if (!core) return -1;
  // Stays 0 unless a case reports otherwise; a fault inside the lock still makes the answer -1
  // through ok.
  std::int32_t result = 0;
  const bool ok = with_main_lock(*core, [&] {
    Runtime& rt = *core->runtime;
    switch (id) {
      case QP_CMD_ADVANCE:
        apply(rt, HostCommand::of(HostCommand::Kind::Advance));
        break;
      case QP_CMD_BACK:
        apply(rt, HostCommand::of(HostCommand::Kind::Back));
        break;
      case QP_CMD_SKIP_MODE:
        apply(rt, switch_command(HostCommand::Kind::ToggleSkip, HostCommand::Kind::SetSkip, value));
        break;
      case QP_CMD_SKIP_HOLD: {
        HostCommand c = HostCommand::of(HostCommand::Kind::SetSkipHeld);
        c.flag = value != 0;
        apply(rt, c);
        break;
      }
      case QP_CMD_AUTO_MODE:
        apply(rt, switch_command(HostCommand::Kind::ToggleAuto, HostCommand::Kind::SetAuto, value));
        break;
      case QP_CMD_HIDE_UI:
        apply(rt, switch_command(HostCommand::Kind::ToggleHideWindow,
                                 HostCommand::Kind::SetHideWindow, value));
        break;
      case QP_CMD_BACKLOG:
        apply(rt, HostCommand::of(HostCommand::Kind::ToggleBacklog));
        break;
      case QP_CMD_KEY_UP:
      case QP_CMD_KEY_DOWN:
      case QP_CMD_KEY_LEFT:
      case QP_CMD_KEY_RIGHT: {
        // The index relies on the four key ids running consecutively from QP_CMD_KEY_UP in up,
        // down, left, right order.
        const std::int32_t key = kArrowKeys[static_cast<std::size_t>(id - QP_CMD_KEY_UP)];
        // A press followed at once by a release, so the runtime sees one whole stroke and no key
        // stays held.
        rt.handle_key(key, true);
        rt.handle_key(key, false);
        break;
      }
      case QP_CMD_SELECT_CHOICE:
        // Zero or negative choice numbers are ignored and still answer 0.
        if (value > 0) select_choice_number(rt, value);
        break;
      case QP_CMD_MENU:
        apply(rt, HostCommand::of(HostCommand::Kind::Menu));
        // Republished in the same locked section, so the app's copy shows the menu when the call
        // returns.
        publish_frame(*core);
        break;
      case QP_CMD_AUTO_WAIT: {
        HostCommand c = HostCommand::of(HostCommand::Kind::SetAutoWait);
        // Clamped before the unsigned cast so negatives cannot wrap: -5 gives 10, 2000 gives 1000.
        c.unsigned_value = static_cast<std::uint32_t>(std::clamp(value, 10, 1000));
        apply(rt, c);
        break;
      }
      case QP_CMD_MUTE: {
        // The one place the mute changes; boot applies it to the runtime again.
        const bool muted = value < 0 ? !core->mute.load() : value != 0;
        core->mute.store(muted);
        // The runtime gets the resolved flag, never the toggle, so core and runtime agree: stored
        // true with value -1 sends false to both.
        HostCommand c = HostCommand::of(HostCommand::Kind::SetMute);
        c.flag = muted;
        apply(rt, c);
        break;
      }
      case QP_CMD_AUTO_SPEED: {
        HostCommand c = HostCommand::of(HostCommand::Kind::SetAutoSpeed);
        // Zero or negative means the default 60; larger values stop at 240, so 300 gives 240.
        c.value = value > 0 ? std::min(value, kLongestAutoSpeed) : kDefaultAutoSpeed;
        apply(rt, c);
        break;
      }
      case QP_CMD_SCREENSHOT:
        // Only counted here; take_host_snapshot reports the count.
        saturating_increment(core->screenshot_requests);
        break;
      case QP_CMD_BGM_VOLUME:
      case QP_CMD_SE_VOLUME:
      case QP_CMD_VOICE_VOLUME:
      case QP_CMD_MASTER_VOLUME: {
        const HostCommand::Kind kind = id == QP_CMD_BGM_VOLUME   ? HostCommand::Kind::SetMusicVolume
                                       : id == QP_CMD_SE_VOLUME  ? HostCommand::Kind::SetSoundVolume
                                       : id == QP_CMD_VOICE_VOLUME ? HostCommand::Kind::SetVoiceVolume
                                                               : HostCommand::Kind::SetMasterVolume;
        HostCommand c = HostCommand::of(kind);
        c.gain = volume_gain(value);
        apply(rt, c);
        break;
      }
      case QP_CMD_TRIM_CACHES:
        trim_caches(*core);
        break;
      case QP_CMD_PERSIST_AND_STOP:
        // The same steps as stop_engine, done inline because the main mutex is already held and
        // stop_engine would lock it again.
        rt.write_read_message_file();
        rt.stop();
        core->halted = true;
        silence_audio(*core);
        break;
      case QP_CMD_FAST_FORWARD:
        // Clamped to 1..16 in 64 bits: 0 gives 1, 100 gives 16.
        core->fast_forward = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(value, 1, kLargestFastForward));
        break;
      case QP_CMD_SKIP_UNREAD:
        break;
      case QP_CMD_SAVE_SLOT:
        // A negative slot toggles the save screen; any other number saves straight into that slot.
        if (value < 0) {
          apply(rt, HostCommand::of(HostCommand::Kind::ToggleSaveScreen));
          publish_frame(*core);
        } else {
          result = report_slot_failure(*core, "Save", rt.save_slot(value));
        }
        break;
      case QP_CMD_QUICK_SAVE:
        // Zero or negative means the runtime's quick save, whose failure is reported like a slot
        // save.
        result = report_slot_failure(*core, "Save",
                                     value <= 0 ? rt.apply_command(HostCommand::of(HostCommand::Kind::QuickSave))
                                                : rt.save_slot(value));
        break;
      case QP_CMD_LOAD_SLOT:
        if (value < 0) {
          apply(rt, HostCommand::of(HostCommand::Kind::ToggleLoadScreen));
          publish_frame(*core);
        } else {
          result = report_slot_failure(*core, "Load", rt.load_slot(value));
          // The frame is republished only after a successful load.
          if (result == 0) publish_frame(*core);
        }
        break;
      case QP_CMD_QUICK_LOAD:
        result = report_slot_failure(*core, "Load",
                                     value <= 0 ? rt.apply_command(HostCommand::of(HostCommand::Kind::QuickLoad))
                                                : rt.load_slot(value));
        if (result == 0) publish_frame(*core);
        break;
      case QP_CMD_RESTART:
        if (!rt.apply_command(HostCommand::of(HostCommand::Kind::Restart))) {
          // The core stays as it was; the app may try again.
          result = -1;
          break;
        }
        // Only after a successful restart is the core marked booted, unhalted and unpaused, and
        // both published copies refreshed.
        core->booted = true;
        core->halted = false;
        core->paused = false;
        publish_frame(*core);
        publish_current_text(*core);
        // Only the engine's own silence is lifted; the user's mute flag stays as it was.
        core->audio_muted.store(false);
        break;
      default:
        // Ids with no case answer -1.
        result = -1;
        break;
    }
  });
  return ok ? result : -1;
}

std::int32_t run_app_command(EngineCore* core, std::int32_t id, std::int32_t value) {
  return dispatch_command(core, id == QP_CMD_MUTE_ALIAS ? QP_CMD_MUTE : id, value);
}

void set_auto_speed(EngineCore* core, std::int32_t speed) {
  if (!core) return;
  with_main_lock(*core, [&] {
    HostCommand c = HostCommand::of(HostCommand::Kind::SetAutoSpeed);
    // 0 means 60; any other value is read as unsigned and stops at 240, so -1 also gives 240.
    c.value = speed == 0 ? kDefaultAutoSpeed
                         : static_cast<std::int32_t>(std::min<std::uint32_t>(
                               static_cast<std::uint32_t>(speed), kLongestAutoSpeed));
    apply(*core->runtime, c);
  });
}

std::int32_t set_text_scale(EngineCore* core, float scale) {
  if (!core) return -1;
  // The negated comparison also rejects NaN, which fails every comparison; isfinite rejects
  // infinity.
  if (!(scale > 0.0f) || !std::isfinite(scale)) return -1;
  const bool ok = with_main_lock(*core, [&] {
    core->runtime->set_text_scale(scale);
  });
  return ok ? 0 : -1;
}

void set_font_path(EngineCore* core, const std::string& path) {
  if (!core) return;
  with_main_lock(*core, [&] {
    if (!names_regular_file(path)) {
      set_error_text(*core, format("Font file not found: {}", path));
      return;
    }
    // The Result's error goes to the error text; its value decides whether the path is recorded
    // below.
    auto set = core->runtime->set_primary_font(path);
    if (!set) {
      set_error_text(*core, set.error().message());
      return;
    }
    if (!*set) return;
    auto& paths = core->font_paths;
    // Compared as std::filesystem::path values, not as raw strings, so a path already listed is
    // not added again.
    if (std::none_of(paths.begin(), paths.end(),
                     [&](const std::string& p) { return fs::path(p) == fs::path(path); })) {
      paths.push_back(path);
    }
  });
}

std::int32_t set_custom_font_path(EngineCore* core, const char* text) {
  // Null, blank or non-UTF-8 text becomes no path, which the runtime receives as removing the
  // custom font.
  const std::optional<std::string> path = trimmed_app_text(text);
  if (!core) return -1;
  std::int32_t result = -1;
  with_main_lock(*core, [&] {
    // Only a given path is checked for a file; an absent one goes straight to the runtime.
    if (path && !names_regular_file(*path)) {
      set_error_text(*core, format("Custom font file not found: {}", *path));
      return;
    }
    if (auto set = core->runtime->set_custom_font(path); !set) {
      set_error_text(*core, set.error().message());
      return;
    }
    // The frame is refreshed only after the runtime accepted the change.
    core->runtime->refresh_frame();
    result = 0;
  });
  // Stays -1 for a missing file, a runtime refusal or a fault inside the lock.
  return result;
}

std::int32_t set_custom_font_policy(EngineCore* core, const char* policy) {
  // Worked out before the lock: null, empty or non-UTF-8 policy text is passed on as an empty
  // view.
  const bool readable = policy && *policy && is_valid_utf8(std::string_view(policy));
  if (!core) return -1;
  const bool ok = with_main_lock(*core, [&] {
    core->runtime->set_custom_font_policy(readable ? std::string_view(policy) : std::string_view());
  });
  return ok ? 0 : -1;
}

void set_integer_scaling(EngineCore* core, bool on) {
  if (!core) return;
  with_main_lock(*core, [&] {
    if (on) {
      core->scale_mode = kIntegerScaleMode;
    } else if (core->scale_mode == kIntegerScaleMode) {
      core->scale_mode = 0;
    }
  });
}

std::int32_t set_text_layout_tracking(EngineCore* core, bool on) {
  if (!core) return -1;
  const bool ok = with_main_lock(*core, [&] {
    // The export follows every composition; switching on brings it up to date now.
    if (on) core->runtime->refresh_frame();
  });
  return ok ? 0 : -1;
}

void set_translation_font_path(EngineCore* core, const std::optional<std::string>& path) {
  if (!core) return;
  with_main_lock(*core, [&] {
    core->runtime->set_translation_font_path(path);
    // The frame is republished in the same locked section as the font change.
    publish_frame(*core);
  });
}

void add_translation_fonts_dir(EngineCore* core, const std::string& path) {
  if (!core) return;
  with_main_lock(*core, [&] { core->runtime->add_translation_fonts_dir(path); });
}

void trim_caches(EngineCore& core) {
  core.runtime->trim_caches();
  core.frame.pixels.shrink_to_fit();
}

void check_translation_request(PluginInstance& instance) {
  // The request is copied out under the main mutex and that lock released before translation_mutex
  // is taken, keeping the two apart as engine_core.h's lock order requires.
  std::optional<std::string> current;
  if (EngineCore* core = instance.core.get()) {
    with_main_lock(*core, [&] {
      if (const std::string* request = core->runtime->translation_request()) current = *request;
    });
  }
  bool announce = false;
  {
    std::lock_guard lock(instance.translation_mutex);
    std::optional<std::string>& announced = instance.announced_request;
    // The first request announces; a different text announces; a cleared request is stored as none
    // without announcing. Requests "A", "A", none, "A" announce at the first and the fourth.
    if (!announced) {
      if (current) {
        announced = current;
        announce = true;
      }
    } else if (!current || *current != *announced) {
      announce = current.has_value();
      announced = std::move(current);
    }
  }
  // The event is sent after translation_mutex is released.
  if (announce) send_app_event(instance, "translation_request_ready", "{}");
}

}  // namespace quorel
