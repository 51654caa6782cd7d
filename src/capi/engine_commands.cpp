#include "capi/engine_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "capi/font_candidates.h"
#include "capi/host_input.h"
#include "common/format.h"
#include "encoding/unicode.h"
#include "render/text/font_files.h"

namespace quorel {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kLargestFastForward = 16;
constexpr std::int32_t kIntegerScaleMode = 4;

// Engine key codes of the arrow commands: up, down, left, right.
constexpr std::array<std::int32_t, 4> kArrowKeys = {kKeyUp, kKeyDown, kKeyLeft, kKeyRight};

// Released when every input is let go, in this order: decide, cancel, shift,
// ctrl, the three mouse buttons and the four arrows.
constexpr std::array<std::int32_t, 11> kReleasedKeys = {
    kKeyDecide,        kKeyCancel,        kKeyShift, kKeyCtrl, kMouseKeyBase,
    kMouseKeyBase + 1, kMouseKeyBase + 2, kKeyUp,    kKeyDown, kKeyLeft,
    kKeyRight};

// A text the host passed: absent when null, not UTF-8 or blank; else trimmed.
std::optional<std::string> trimmed_host_text(const char* text) {
  if (!text) return std::nullopt;
  const std::string_view raw(text);
  if (!is_valid_utf8(raw)) return std::nullopt;
  const std::string_view trimmed = trim_white_space(raw);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// A per-mille volume as the mixer's gain.
float volume_gain(std::int32_t per_mille) {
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
  if (!core) return -1;
  std::int32_t result = 0;
  const bool ok = with_main_lock(*core, [&] {
    Runtime& rt = *core->runtime;
    switch (id) {
      case kCmdAdvance:
        apply(rt, HostCommand::of(HostCommand::Kind::Advance));
        break;
      case kCmdBack:
        apply(rt, HostCommand::of(HostCommand::Kind::Back));
        break;
      case kCmdSkipMode:
        apply(rt, switch_command(HostCommand::Kind::ToggleSkip, HostCommand::Kind::SetSkip, value));
        break;
      case kCmdSkipHold: {
        HostCommand c = HostCommand::of(HostCommand::Kind::SetSkipHeld);
        c.flag = value != 0;
        apply(rt, c);
        break;
      }
      case kCmdAutoMode:
        apply(rt, switch_command(HostCommand::Kind::ToggleAuto, HostCommand::Kind::SetAuto, value));
        break;
      case kCmdHideUi:
        apply(rt, switch_command(HostCommand::Kind::ToggleHideWindow,
                                 HostCommand::Kind::SetHideWindow, value));
        break;
      case kCmdBacklog:
        apply(rt, HostCommand::of(HostCommand::Kind::ToggleBacklog));
        break;
      case kCmdKeyUp:
      case kCmdKeyDown:
      case kCmdKeyLeft:
      case kCmdKeyRight: {
        const std::int32_t key = kArrowKeys[static_cast<std::size_t>(id - kCmdKeyUp)];
        rt.handle_key(key, true);
        rt.handle_key(key, false);
        break;
      }
      case kCmdSelectChoice:
        if (value > 0) select_choice_number(rt, value);
        break;
      case kCmdMenu:
        apply(rt, HostCommand::of(HostCommand::Kind::Menu));
        publish_frame(*core);
        break;
      case kCmdAutoWait: {
        HostCommand c = HostCommand::of(HostCommand::Kind::SetAutoWait);
        c.unsigned_value = static_cast<std::uint32_t>(std::clamp(value, 10, 1000));
        apply(rt, c);
        break;
      }
      case kCmdMute: {
        const bool muted = value < 0 ? !core->mute.load() : value != 0;
        core->mute.store(muted);
        HostCommand c = HostCommand::of(HostCommand::Kind::SetMute);
        c.flag = muted;
        apply(rt, c);
        break;
      }
      case kCmdAutoSpeed: {
        HostCommand c = HostCommand::of(HostCommand::Kind::SetAutoSpeed);
        c.value = value > 0 ? std::min(value, kLongestAutoSpeed) : kDefaultAutoSpeed;
        apply(rt, c);
        break;
      }
      case kCmdScreenshot:
        saturating_increment(core->screenshot_requests);
        break;
      case kCmdBgmVolume:
      case kCmdSeVolume:
      case kCmdVoiceVolume:
      case kCmdMasterVolume: {
        const HostCommand::Kind kind = id == kCmdBgmVolume   ? HostCommand::Kind::SetMusicVolume
                                       : id == kCmdSeVolume  ? HostCommand::Kind::SetSoundVolume
                                       : id == kCmdVoiceVolume ? HostCommand::Kind::SetVoiceVolume
                                                               : HostCommand::Kind::SetMasterVolume;
        HostCommand c = HostCommand::of(kind);
        c.gain = volume_gain(value);
        apply(rt, c);
        break;
      }
      case kCmdTrimCaches:
        trim_caches(*core);
        break;
      case kCmdPersistAndStop:
        write_read_message_file(rt);
        rt.booted = false;
        core->halted = true;
        silence_audio(*core);
        break;
      case kCmdFastForward:
        core->fast_forward = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(value, 1, kLargestFastForward));
        break;
      case kCmdSkipUnread:
        break;
      case kCmdSaveSlot:
        if (value < 0) {
          apply(rt, HostCommand::of(HostCommand::Kind::ToggleSaveScreen));
          publish_frame(*core);
        } else {
          result = report_slot_failure(*core, "Save", rt.save_slot(value));
        }
        break;
      case kCmdQuickSave:
        result = report_slot_failure(*core, "Save",
                                     value <= 0 ? rt.apply_command(HostCommand::of(HostCommand::Kind::QuickSave))
                                                : rt.save_slot(value));
        break;
      case kCmdLoadSlot:
        if (value < 0) {
          apply(rt, HostCommand::of(HostCommand::Kind::ToggleLoadScreen));
          publish_frame(*core);
        } else {
          result = report_slot_failure(*core, "Load", rt.load_slot(value));
          if (result == 0) publish_frame(*core);
        }
        break;
      case kCmdQuickLoad:
        result = report_slot_failure(*core, "Load",
                                     value <= 0 ? rt.apply_command(HostCommand::of(HostCommand::Kind::QuickLoad))
                                                : rt.load_slot(value));
        if (result == 0) publish_frame(*core);
        break;
      case kCmdRestart:
        if (!rt.apply_command(HostCommand::of(HostCommand::Kind::Restart))) {
          // The core stays as it was; the host may try again.
          result = -1;
          break;
        }
        core->booted = true;
        core->halted = false;
        core->paused = false;
        publish_frame(*core);
        publish_current_text(*core);
        core->audio_muted.store(false);
        break;
      default:
        result = -1;
        break;
    }
  });
  return ok ? result : -1;
}

void set_auto_speed(EngineCore* core, std::int32_t speed) {
  if (!core) return;
  with_main_lock(*core, [&] {
    HostCommand c = HostCommand::of(HostCommand::Kind::SetAutoSpeed);
    c.value = speed == 0 ? kDefaultAutoSpeed
                         : static_cast<std::int32_t>(std::min<std::uint32_t>(
                               static_cast<std::uint32_t>(speed), kLongestAutoSpeed));
    apply(*core->runtime, c);
  });
}

std::int32_t set_text_scale(EngineCore* core, float scale) {
  if (!core) return -1;
  if (!(scale > 0.0f) || !std::isfinite(scale)) return -1;
  const bool ok = with_main_lock(*core, [&] {
    RuntimeHost& host = *core->runtime->host;
    const float s = std::clamp(scale, 0.5f, 2.0f);
    if (std::fabs(host.dialogue.look.get().text_scale - s) > 0.0001f) {
      host.dialogue.look.edit().text_scale = s;
    }
    core->runtime->refresh_frame();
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
    RuntimeHost& host = *core->runtime->host;
    std::optional<TextRenderer>& renderer = host.dialogue.text_renderer.edit();
    if (renderer && renderer->primary_path() &&
        canonical_or_self(*renderer->primary_path()) == canonical_or_self(path)) {
      return;
    }
    if (!renderer) {
      auto made = TextRenderer::from_file(path);
      if (!made) {
        set_error_text(*core, RuntimeError(std::move(made).error()).message());
        return;
      }
      renderer.emplace(std::move(made).value());
    } else if (auto set = renderer->set_primary_font_file(path); !set) {
      set_error_text(*core, RuntimeError(std::move(set).error()).message());
      return;
    }
    auto& paths = core->font_paths;
    if (std::none_of(paths.begin(), paths.end(),
                     [&](const std::string& p) { return fs::path(p) == fs::path(path); })) {
      paths.push_back(path);
    }
  });
}

std::int32_t set_custom_font_path(EngineCore* core, const char* text) {
  const std::optional<std::string> path = trimmed_host_text(text);
  if (!core) return -1;
  std::int32_t result = -1;
  with_main_lock(*core, [&] {
    if (path && !names_regular_file(*path)) {
      set_error_text(*core, format("Custom font file not found: {}", *path));
      return;
    }
    if (auto set = core->runtime->set_custom_font(path); !set) {
      set_error_text(*core, set.error().message());
      return;
    }
    core->runtime->refresh_frame();
    result = 0;
  });
  return result;
}

std::int32_t set_custom_font_policy(EngineCore* core, const char* policy) {
  const bool force =
      policy && *policy && is_valid_utf8(std::string_view(policy)) && parse_force_policy(policy);
  if (!core) return -1;
  const bool ok = with_main_lock(*core, [&] {
    RuntimeHost& host = *core->runtime->host;
    if (host.dialogue.text_renderer.get())
      host.dialogue.text_renderer.edit()->set_force_custom_font(force);
    core->runtime->refresh_frame();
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
    if (!on) return;
    core->runtime->refresh_frame();
  });
  return ok ? 0 : -1;
}

void set_translation_font_path(EngineCore* core, const std::optional<std::string>& path) {
  if (!core) return;
  with_main_lock(*core, [&] {
    RuntimeHost& host = *core->runtime->host;
    if (path) {
      host.translation.edit().text_context.translation_font_path = fs::path(*path);
    } else {
      host.translation.edit().text_context.translation_font_path.reset();
    }
    if (host.translation.get().show) {
      core->runtime->refresh_frame();
    }
    publish_frame(*core);
  });
}

void add_translation_fonts_dir(EngineCore* core, const std::string& path) {
  if (!core) return;
  with_main_lock(*core, [&] { core->runtime->host->translation.edit().add_fonts_dir(path); });
}

void trim_caches(EngineCore& core) {
  RuntimeHost& host = *core.runtime->host;
  host.scene.image_cache.clear();
  host.audio.sound_cache.clear();
  if (host.dialogue.text_renderer.get()) host.dialogue.text_renderer.unrevised()->reset_caches();
  core.frame.pixels.shrink_to_fit();
}

void check_translation_request(PluginInstance& instance) {
  std::optional<std::string> current;
  if (EngineCore* core = instance.core.get()) {
    with_main_lock(*core, [&] {
      const TranslationState& t = core->runtime->host->translation.get();
      if (t.enabled && !t.request.empty()) current = t.request;
    });
  }
  bool announce = false;
  {
    std::lock_guard lock(instance.translation_mutex);
    std::optional<std::string>& announced = instance.announced_request;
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
  if (announce) send_host_event(instance, "translation_request_ready", "{}");
}

void release_all_inputs(EngineCore& core) {
  {
    std::lock_guard lock(core.press_mutex);
    core.press = PressState{};
  }
  with_main_lock(core, [&] {
    Runtime& rt = *core.runtime;
    HostCommand c = HostCommand::of(HostCommand::Kind::SetSkipHeld);
    c.flag = false;
    apply(rt, c);
    for (const std::int32_t key : kReleasedKeys) rt.handle_key(key, false);
  });
}

}  // namespace quorel
