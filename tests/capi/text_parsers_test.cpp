/*
 * Checks three text parsers against tables of input and expected result, with std::nullopt marking
 * text the parser must refuse. The number parser gives a per-mille value, the bool parser a flag,
 * and the auto-speed parser a speed within the clamped range the cases show. Each loop streams the
 * input text, so a failing row is named.
 */
#include "capi/text_parsers.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorel {
namespace {

TEST(TextParsers, NumberTextAsPerMille) {
  // Worked cases: " 7 " trims to 70; "-3" and "-0.5" clamp to 0, and "2000" to 1000; "0.0005" is
  // 0.5 per mille and rounds to 1, while "0.0004" rounds to 0. "2147483648" is one past the int32
  // maximum and is refused, not clamped.
  const struct {
    const char* text;
    std::optional<std::int32_t> per_mille;
  } cases[] = {
      {"0.5", 500},         {"1.0", 1000},       {"1.5", 15},       {"150.0", 1000},
      {"50", 500},          {"100", 1000},       {"101", 101},      {"-3", 0},
      {" 7 ", 70},          {"2000", 1000},      {"0.0005", 1},     {"0.0004", 0},
      {"+40", 400},         {"-0.5", 0},         {"", std::nullopt}, {"+", std::nullopt},
      {"-", std::nullopt},  {"2147483648", std::nullopt},            {"abc", std::nullopt},
      {"5x", std::nullopt}, {"1.2.3", std::nullopt},                 {"+-5", std::nullopt},
      {"nan.", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_number_text(c.text), c.per_mille) << c.text;
}

// "yes", "on", "1" and "true" read as true and their opposites as false, in any case and with
// blanks trimmed; "2" and "yess" are refused.
TEST(TextParsers, BoolTextIgnoresCaseAndBlanks) {
  const struct {
    const char* text;
    std::optional<bool> value;
  } cases[] = {
      {" Yes ", true}, {"on", true},   {"1", true},        {"TRUE", true},
      {"OFF", false},  {"no", false},  {"0", false},       {"false", false},
      {"2", std::nullopt}, {"", std::nullopt}, {"yess", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_bool_text(c.text), c.value) << c.text;
}

// fast gives 50, slow 200, and default, normal and medium 100. Numbers clamp into 10 to 1000, so
// "5" gives 10. "99999999999" is beyond int32 and is refused.
TEST(TextParsers, AutoSpeedNamesAndClamp) {
  const struct {
    const char* text;
    std::optional<std::int32_t> speed;
  } cases[] = {
      {"fast", 50},   {"SLOW", 200},        {"Default", 100},     {"normal", 100},
      {"medium", 100}, {"5", 10},           {"5000", 1000},       {" 250 ", 250},
      {"-", std::nullopt}, {"", std::nullopt}, {"quick", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_auto_speed(c.text), c.speed) << c.text;
}

}  // namespace
}  // namespace quorel
