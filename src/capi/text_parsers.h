// The value texts apps send in settings and options: volumes, switches and
// auto-advance speeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorel {

// A volume as per mille 0..1000: a decimal fraction up to 1 is a share
// ("0.5" -> 500), a larger decimal a percentage ("1.5" -> 15); a whole number
// up to 100 is a percentage ("50" -> 500), from 101 per mille. Surrounding
// white space is ignored; anything else fails.
std::optional<std::int32_t> parse_number_text(std::string_view text);
// A finite decimal float: digits with an optional fraction, exponent and
// sign; white space around it is ignored.
std::optional<float> parse_decimal_float(std::string_view text);
// "1", "true", "yes", "on" and "0", "false", "no", "off", any ASCII case.
std::optional<bool> parse_bool_text(std::string_view text);
// "fast" 50, "normal"/"medium"/"default" 100, "slow" 200, or a whole number;
// clamped to 10..1000.
std::optional<std::int32_t> parse_auto_speed(std::string_view text);

}  // namespace quorel
