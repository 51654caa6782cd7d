/*
 * Parses the optional settings JSON given at create into a CreateSettings, returning defaults when
 * the text is absent, empty, not valid UTF-8, unparsable or not an object. Each key is looked up
 * through member, and values of the wrong type are dropped. Font paths are trimmed and, where
 * required, must name a regular file. Volumes and the auto speed are turned into command values.
 */
#include "capi/create_settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "capi/engine_commands.h"
#include "capi/text_parsers.h"
#include "encoding/unicode.h"
#include "runtime/font_candidates.h"

namespace quorel {

namespace {

using Json = nlohmann::json;

struct VolumeKey {
  const char* key;
  std::int32_t command;
};

// Reading order; every alias present is applied.
constexpr std::array<VolumeKey, 10> kVolumeKeys = {{
    {"musicVolume", QP_CMD_BGM_VOLUME},
    {"bgmVolume", QP_CMD_BGM_VOLUME},
    {"music_volume", QP_CMD_BGM_VOLUME},
    {"bgm_volume", QP_CMD_BGM_VOLUME},
    {"soundVolume", QP_CMD_SE_VOLUME},
    {"seVolume", QP_CMD_SE_VOLUME},
    {"sound_volume", QP_CMD_SE_VOLUME},
    {"se_volume", QP_CMD_SE_VOLUME},
    {"voiceVolume", QP_CMD_VOICE_VOLUME},
    {"voice_volume", QP_CMD_VOICE_VOLUME},
}};

const Json* member(const Json& doc, const char* key) {
  if (!doc.is_object()) return nullptr;
  const auto it = doc.find(key);
  return it == doc.end() ? nullptr : &*it;
}

// A string value trimmed; absent for other types and blank text.
std::optional<std::string> trimmed_string(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  const std::string_view t = trim_white_space(value->get_ref<const std::string&>());
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Rounds halves away from zero and clamps to the int32 range before the cast, which would be
// undefined out of range.
std::int32_t round_saturated(double v) {
  const double r = std::round(v);
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

std::optional<std::int32_t> float_volume(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  // Values up to 1 are a share of full volume, larger ones percent: 0.5 gives 500, 1.0 gives 1000,
  // 1.5 gives 15, 250.0 caps at 1000, -3 gives 0.
  return round_saturated(v <= 1.0 ? std::max(v, 0.0) * 1000.0 : std::min(v, 100.0) * 10.0);
}

std::int32_t integer_volume(std::int64_t n) {
  // Integers are percent clamped to 0..100: 1 gives 10 (unlike the float 1.0), 150 gives 1000.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, 100) * 10);
}

// A volume value as per mille; absent when it is ignored.
std::optional<std::int32_t> volume_value(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Unsigned values beyond int64 go through the float path and land at 1000.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return float_volume(static_cast<double>(u));
    }
    return integer_volume(static_cast<std::int64_t>(u));
  }
  if (v.is_number_integer()) return integer_volume(v.get<std::int64_t>());
  if (v.is_number_float()) return float_volume(v.get<double>());
  // A string's value is whatever parse_number_text yields, without the percent or share
  // conversion.
  if (v.is_string()) return parse_number_text(v.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<std::int32_t> auto_speed_value(const Json& v) {
  if (v.is_string()) return parse_auto_speed(v.get_ref<const std::string&>());
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Too large for int64: ignored rather than clamped, unlike the volume path.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    // Whole numbers clamp to 10..1000: 5 gives 10, 5000 gives 1000; floats and other types give no
    // value.
    return static_cast<std::int32_t>(std::clamp<std::uint64_t>(u, 10, 1000));
  }
  if (v.is_number_integer()) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v.get<std::int64_t>(), 10, 1000));
  }
  return std::nullopt;
}

std::optional<std::string> translation_font(const Json& doc) {
  for (const char* key : {"translation_font_path", "font_path", "translationFontPath"}) {
    const Json* value = member(doc, key);
    if (!value) continue;
    // The first key present decides, good value or not.
    auto path = trimmed_string(value);
    if (path && names_regular_file(*path)) return path;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

CreateSettings read_create_settings(std::optional<std::string_view> json_text) {
  CreateSettings s;
  if (!json_text || json_text->empty() || !is_valid_utf8(*json_text)) return s;
  // With exceptions off, malformed text yields a discarded value, checked next.
  const Json doc = Json::parse(*json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return s;

  if (const Json* v = member(doc, "encoding"); v && v->is_string()) {
    s.encoding = v->get<std::string>();
  }
  s.translation_fonts_dir = trimmed_string(member(doc, "translation_fonts_dir"));
  if (const Json* list = member(doc, "system_fallback_fonts"); list && list->is_array()) {
    for (const Json& item : *list) {
      if (auto path = trimmed_string(&item)) s.system_fallback_fonts.push_back(std::move(*path));
    }
  }
  s.custom_font_policy = trimmed_string(member(doc, "custom_font_policy"));
  if (auto custom = trimmed_string(member(doc, "custom_font_path"))) {
    s.custom_font_path_given = true;
    // The flag records any non-blank path even when no such file exists; only an existing file is
    // stored.
    if (names_regular_file(*custom)) s.custom_font_path = std::move(custom);
  }
  s.translation_font_path = translation_font(doc);
  // Set for any string font_path, blank or naming nothing, whichever key chose the translation
  // font.
  if (const Json* v = member(doc, "font_path"); v && v->is_string()) s.font_path_is_string = true;

  for (const VolumeKey& key : kVolumeKeys) {
    const Json* v = member(doc, key.key);
    if (!v) continue;
    // An ignored value, such as a boolean, adds nothing, so an earlier alias of the same group
    // then stands.
    if (auto value = volume_value(*v)) s.volume_commands.emplace_back(key.command, *value);
  }
  const Json* speed = member(doc, "autoSpeed");
  // autoSpeed wins whenever present, even with an unusable value; auto_speed is read only when
  // autoSpeed is absent.
  if (!speed) speed = member(doc, "auto_speed");
  if (speed) s.auto_wait = auto_speed_value(*speed);

  if (const Json* v = member(doc, "text_scale"); v && v->is_number()) {
    // Beyond the float range the scale would not be finite.
    const double d = v->get<double>();
    if (d > 0.0 && d <= std::numeric_limits<float>::max()) {
      const auto scale = static_cast<float>(d);
      // A tiny positive double can round to 0 as a float, so positivity is checked again: 1e-50
      // gives no scale.
      if (scale > 0.0f) s.text_scale = scale;
    }
  }
  return s;
}

}  // namespace quorel
