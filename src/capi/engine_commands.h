// The engine operations that several slots share: numbered commands, the
// auto speed and text scale, the font setters, the display switches, cache
// trimming and the translation-request announcement (releasing every held
// input is app_input.h's). Each takes the main mutex for its own short
// section; a null core is answered, never dereferenced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "capi/engine_core.h"
#include "capi/plugin_instance.h"

namespace quorel {

// Auto-advance speeds: the default and the slowest an app may ask for.
inline constexpr std::int32_t kDefaultAutoSpeed = 60;
inline constexpr std::int32_t kLongestAutoSpeed = 240;
// The largest fast-forward factor.
inline constexpr std::uint32_t kLargestFastForward = 16;

// Runs command `id` with `value`: 0, or -1 for a null core, an id outside
// 1..30, a failed restart, or a failed slot save or load (the error text
// then says why).
std::int32_t dispatch_command(EngineCore* core, std::int32_t id, std::int32_t value);
// A command as the app sends it: QP_CMD_MUTE_ALIAS is a second name of
// QP_CMD_MUTE; everything else as dispatch_command.
std::int32_t run_app_command(EngineCore* core, std::int32_t id, std::int32_t value);

// The auto-advance speed: 0 means 60, larger values stop at 240.
void set_auto_speed(EngineCore* core, std::int32_t speed);
// The text scale, clamped to 0.5..2; -1 for a value not positive and finite.
std::int32_t set_text_scale(EngineCore* core, float scale);
// The main font; a file that is missing or cannot be read leaves the error text.
void set_font_path(EngineCore* core, const std::string& path);
// The custom font (null or blank removes it): 0, or -1 with the error text set.
std::int32_t set_custom_font_path(EngineCore* core, const char* path);
std::int32_t set_custom_font_policy(EngineCore* core, const char* policy);
// Scale mode 4 (integer scaling) recorded, or taken back.
void set_integer_scaling(EngineCore* core, bool on);
// On: the frame and the text-layout export are brought up to date at once.
std::int32_t set_text_layout_tracking(EngineCore* core, bool on);
void set_translation_font_path(EngineCore* core, const std::optional<std::string>& path);
void add_translation_fonts_dir(EngineCore* core, const std::string& path);

// Empties the decoded-image, decoded-sound and glyph caches and the published
// frame's spare room (main mutex held).
void trim_caches(EngineCore& core);

// Sends "translation_request_ready" when a new request text is pending.
void check_translation_request(PluginInstance& instance);

}  // namespace quorel
