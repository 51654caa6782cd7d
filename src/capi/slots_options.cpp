// Key/value options: volumes, mute, auto speed, text scale, skipping unread
// text, integer scaling, text-layout tracking and fonts. A key the engine
// does not know is accepted and ignored.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "capi/engine_commands.h"
#include "capi/plugin_instance.h"
#include "capi/plugin_slots.h"
#include "capi/text_parsers.h"
#include "encoding/unicode.h"
#include "runtime/font_candidates.h"

namespace quorel {

namespace {

// Each value is one setting that set_option handles; several keys in kOptionKeys lead to the same
// one.
enum class Option : std::uint8_t {
  MusicVolume,
  SoundVolume,
  VoiceVolume,
  MuteAudio,
  AutoSpeed,
  TextScale,
  SkipUnread,
  IntegerScaling,
  TextLayoutTracking,
  FontPath,
  CustomFontPath,
  CustomFontPolicy,
  TranslationFontPath,
  TranslationFontsDir,
};

struct OptionKey {
  std::string_view key;
  Option option;
};

// Keys compare byte for byte: case matters.
constexpr std::array<OptionKey, 20> kOptionKeys = {{
    {"bgm_volume", Option::MusicVolume},
    {"music_volume", Option::MusicVolume},
    {"se_volume", Option::SoundVolume},
    {"sound_volume", Option::SoundVolume},
    {"voice_volume", Option::VoiceVolume},
    {"mute_audio", Option::MuteAudio},
    {"auto_speed", Option::AutoSpeed},
    {"textscale", Option::TextScale},
    {"text_scale", Option::TextScale},
    {"skip_unread", Option::SkipUnread},
    {"skip_unseen", Option::SkipUnread},
    {"integer_scaling", Option::IntegerScaling},
    {"quorel.integer_scaling", Option::IntegerScaling},
    {"quorel.integerScaling", Option::IntegerScaling},
    {"text_layout_tracking", Option::TextLayoutTracking},
    {"font_path", Option::FontPath},
    {"custom_font_path", Option::CustomFontPath},
    {"custom_font_policy", Option::CustomFontPolicy},
    {"translation_font_path", Option::TranslationFontPath},
    {"translation_fonts_dir", Option::TranslationFontsDir},
}};

// A linear scan with exact byte comparison. It gives nullopt for a key not in the table, which
// plugin_set_option accepts with 0 and ignores.
std::optional<Option> option_of(std::string_view key) {
  for (const OptionKey& k : kOptionKeys) {
    if (k.key == key) return k.option;
  }
  return std::nullopt;
}

// The volume commands' per-mille values.
std::int32_t volume_option(EngineCore* core, std::int32_t command, std::string_view value) {
  // The value becomes 0 to 1000 per mille, so both "50" and "0.5" send 500. An unparsable value
  // returns -1 without sending a command.
  const std::optional<std::int32_t> per_mille = parse_number_text(value);
  if (!per_mille) return -1;
  return dispatch_command(core, command, *per_mille);
}

// A switch handed to `apply`, which answers the option's result.
template <class F>
std::int32_t bool_option(std::string_view value, F&& apply) {
  // An unrecognised switch word returns -1, and apply is never called.
  const std::optional<bool> on = parse_bool_text(value);
  if (!on) return -1;
  return apply(*on);
}

std::int32_t set_option(PluginInstance& instance, Option option, std::string_view value) {
  EngineCore* core = instance.core.get();
  // Only the font cases read this trimmed copy; the number and switch parsers trim the raw value
  // themselves.
  const std::string trimmed(trim_white_space(value));
  switch (option) {
    case Option::MusicVolume:
      return volume_option(core, QP_CMD_BGM_VOLUME, value);
    case Option::SoundVolume:
      return volume_option(core, QP_CMD_SE_VOLUME, value);
    case Option::VoiceVolume:
      return volume_option(core, QP_CMD_VOICE_VOLUME, value);
    case Option::MuteAudio:
      // The mute command's result is dropped, so a valid switch always answers 0.
      return bool_option(value, [&](bool on) {
        dispatch_command(core, QP_CMD_MUTE, on ? 1 : 0);
        return 0;
      });
    case Option::AutoSpeed: {
      const std::optional<std::int32_t> wait = parse_auto_speed(value);
      if (!wait) return -1;
      return dispatch_command(core, QP_CMD_AUTO_WAIT, *wait);
    }
    case Option::TextScale: {
      const std::optional<float> scale = parse_decimal_float(value);
      // Zero and negative scales are rejected; the parser already refuses NaN and infinities.
      if (!scale || !(*scale > 0.0f)) return -1;
      return set_text_scale(core, *scale);
    }
    case Option::SkipUnread:
      return bool_option(value, [&](bool on) { return dispatch_command(core, QP_CMD_SKIP_UNREAD, on ? 1 : 0); });
    case Option::IntegerScaling:
      return bool_option(value, [&](bool on) {
        set_integer_scaling(core, on);
        return 0;
      });
    case Option::TextLayoutTracking:
      return bool_option(value, [&](bool on) { return set_text_layout_tracking(core, on); });
    case Option::FontPath:
      // A blank path, or one that is not a regular file, is ignored with 0. custom_font_path below
      // answers -1 for a path that is not a regular file.
      if (!trimmed.empty() && names_regular_file(trimmed)) set_font_path(core, trimmed);
      return 0;
    case Option::CustomFontPath:
      // A blank value clears the custom font.
      if (trimmed.empty()) return set_custom_font_path(core, nullptr);
      if (!names_regular_file(trimmed)) return -1;
      return set_custom_font_path(core, trimmed.c_str());
    case Option::CustomFontPolicy:
      return set_custom_font_policy(core, trimmed.empty() ? nullptr : trimmed.c_str());
    case Option::TranslationFontPath:
      // A blank value resets the translation font to none.
      set_translation_font_path(core, trimmed.empty() ? std::nullopt
                                                      : std::optional<std::string>(trimmed));
      return 0;
    case Option::TranslationFontsDir:
      // Directories are only ever added here; a blank value changes nothing.
      if (!trimmed.empty()) add_translation_fonts_dir(core, trimmed);
      return 0;
  }
  // Reached only for a value outside the enumeration.
  return 0;
}

}  // namespace

// A null handle or key, or a key that is not valid UTF-8, returns -1. A null value, or one with
// invalid UTF-8, is handled as empty text. That clears custom_font_path and the translation font,
// but fails a volume with -1.
std::int32_t plugin_set_option(QpPluginInstance* handle, const char* key,
                               const char* value) noexcept {
  try {
    PluginInstance* instance = instance_of(handle);
    if (!instance || !key) return -1;
    const std::string_view k(key);
    if (!is_valid_utf8(k)) return -1;
    const std::optional<Option> option = option_of(k);
    if (!option) return 0;
    std::string_view v = value ? std::string_view(value) : std::string_view();
    if (!is_valid_utf8(v)) v = {};
    return set_option(*instance, *option, v);
  } catch (...) {
    return -1;
  }
}

}  // namespace quorel
