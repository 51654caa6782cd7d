/*
 * Turns host option text into values. Each parser trims surrounding white space, and every
 * unparsable input yields nullopt, which the option code answers with -1. Numbers become per-mille
 * volumes, switch words become booleans, and speed names or numbers become an auto wait.
 */
#include "capi/text_parsers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "common/ascii.h"
#include "encoding/unicode.h"

namespace quorel {

namespace {

bool is_bare_sign(std::string_view t) { return t.empty() || t == "+" || t == "-"; }

// A 32-bit signed decimal with an optional sign and digits only.
std::optional<std::int32_t> parse_i32(std::string_view t) {
  // Digits accumulate in 64 bits and stop once past INT32_MAX + 1, so a long digit string cannot
  // overflow. That one extra value lets -2147483648 parse. Inner white space and a bare sign fail.
  std::string_view digits = t;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(),
                                     [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Rounds half away from zero and saturates to the 32-bit signed range.
std::int32_t round_saturated(double v) {
  const double r = std::round(v);
  // Rounded values beyond the 32-bit range saturate instead of being cast.
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(r);
}

}  // namespace

std::optional<float> parse_decimal_float(std::string_view text) {
  std::string_view body = trim_white_space(text);
  // std::from_chars accepts no leading '+', so one '+' is stripped by hand.
  if (!body.empty() && body.front() == '+') {
    body.remove_prefix(1);
    if (!body.empty() && body.front() == '-') return std::nullopt;  // one sign at most
  }
  float x = 0.0f;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), x);
  // Trailing text is refused, and so are overflowing and non-finite values.
  if (body.empty() || ec != std::errc() || end != body.data() + body.size() || !std::isfinite(x)) {
    return std::nullopt;
  }
  return x;
}

std::optional<std::int32_t> parse_number_text(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (is_bare_sign(t)) return std::nullopt;
  if (t.find('.') != std::string_view::npos) {
    const std::optional<float> x = parse_decimal_float(t);
    if (!x) return std::nullopt;
    const double v = *x;
    // A decimal up to 1 is a fraction and a larger one is a percent. So 0.5 gives 500, 55.5 gives
    // 555 and 1.0 gives 1000.
    const double per_mille = v <= 1.0 ? std::max(v, 0.0) * 1000.0 : std::min(v, 100.0) * 10.0;
    return std::clamp(round_saturated(per_mille), 0, 1000);
  }
  const auto n = parse_i32(t);
  if (!n) return std::nullopt;
  // Integers up to 100 are percents and larger ones are per mille. So 40 gives 400, 750 stays 750,
  // 5000 caps at 1000, and a plain 1 gives only 10.
  if (*n <= 100) return std::max(*n, 0) * 10;
  return std::min(*n, 1000);
}

std::optional<bool> parse_bool_text(std::string_view text) {
  // Words compare without regard to ASCII case.
  const std::string t = ascii_lower(trim_white_space(text));
  if (t == "1" || t == "true" || t == "yes" || t == "on") return true;
  if (t == "0" || t == "false" || t == "no" || t == "off") return false;
  return std::nullopt;
}

std::optional<std::int32_t> parse_auto_speed(std::string_view text) {
  const std::string t = ascii_lower(trim_white_space(text));
  if (is_bare_sign(t)) return std::nullopt;
  if (t == "fast") return 50;
  if (t == "normal" || t == "medium" || t == "default") return 100;
  if (t == "slow") return 200;
  const auto n = parse_i32(t);
  if (!n) return std::nullopt;
  // Numbers clamp to 10..1000, so 5 waits 10.
  return std::clamp(*n, 10, 1000);
}

}  // namespace quorel
