/*
 * Tests read_create_settings, which parses an optional JSON text into a CreateSettings record and
 * keeps only the values it accepts. Volume keys become ordered command pairs, auto speed becomes a
 * clamped wait, text scale and font entries are checked or trimmed, and a font path counts only
 * when its file exists. Each test feeds literal JSON and compares fields, and the font test writes
 * real files into a temporary game directory for that reason.
 */
#include "capi/create_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixtures/arc/game_dir.h"

namespace quorel {
namespace {

using Commands = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Each of these texts, from no text through cut-off or non-object JSON, yields a record whose
// checked fields are all at their defaults.
TEST(CreateSettings, TextsThatAreNoSettingsGiveDefaults) {
  const std::optional<std::string_view> texts[] = {
      std::nullopt, "", "{", "[]", "null", "42", "\"musicVolume\"", "{\"musicVolume\":",
      std::string_view("{\"musicVolume\":\"\xff\"}"),
  };
  for (const auto& text : texts) {
    const CreateSettings s = read_create_settings(text);
    EXPECT_TRUE(s.volume_commands.empty());
    EXPECT_FALSE(s.encoding);
    EXPECT_FALSE(s.auto_wait);
    EXPECT_FALSE(s.text_scale);
    EXPECT_TRUE(s.system_fallback_fonts.empty());
  }
}

// Music keys send command 20, se keys 21 and voice keys 22. A number up to 1.0 is a fraction times
// 1000, a larger one is a percent times 10 capped at 1000, and a negative gives 0: 0.5 and 50 both
// give 500, 1.5 gives 15, and 150 gives 1000. A numeric string counts as a number, while other
// strings, booleans and null send nothing.
TEST(CreateSettings, VolumeForms) {
  const struct {
    const char* json;
    // Pairs in send order, which runs by command and then key form rather than JSON order:
    // bgmVolume 0.2 comes before music_volume 80.
    Commands commands;
  } cases[] = {
      {R"({"musicVolume":0.5})", {{20, 500}}},
      {R"({"musicVolume":50})", {{20, 500}}},
      {R"({"musicVolume":150})", {{20, 1000}}},
      {R"({"musicVolume":-3})", {{20, 0}}},
      {R"({"musicVolume":1.0})", {{20, 1000}}},
      {R"({"musicVolume":1.5})", {{20, 15}}},
      {R"({"musicVolume":18446744073709551615})", {{20, 1000}}},
      {R"({"musicVolume":"0.25"})", {{20, 250}}},
      {R"({"musicVolume":"loud"})", {}},
      {R"({"musicVolume":true})", {}},
      {R"({"musicVolume":null})", {}},
      // Every alias present is sent, in reading order: the last one wins.
      {R"({"music_volume":80,"bgmVolume":0.2})", {{20, 200}, {20, 800}}},
      {R"({"se_volume":10,"voice_volume":30,"seVolume":20})", {{21, 200}, {21, 100}, {22, 300}}},
      {R"({"voiceVolume":0,"bgm_volume":100,"soundVolume":0.75})",
       {{20, 1000}, {21, 750}, {22, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_create_settings(c.json).volume_commands, c.commands) << c.json;
  }
}

// The wait is clamped to 10..1000, so 5 and -7 give 10 and 5000 gives 1000, and the words fast and
// slow give 50 and 200. Under autoSpeed, the fraction 2.5, a number too large to fit and the word
// never all leave no wait.
TEST(CreateSettings, AutoSpeedTakesTheCamelKeyWhenPresent) {
  const struct {
    const char* json;
    std::optional<std::int32_t> wait;
  } cases[] = {
      {R"({"autoSpeed":5})", 10},
      {R"({"autoSpeed":5000})", 1000},
      {R"({"autoSpeed":"fast"})", 50},
      {R"({"auto_speed":"slow"})", 200},
      {R"({"auto_speed":300})", 300},
      // A present camel key decides even when its value is ignored.
      {R"({"autoSpeed":2.5,"auto_speed":300})", std::nullopt},
      {R"({"autoSpeed":"never","auto_speed":300})", std::nullopt},
      {R"({"autoSpeed":18446744073709551615})", std::nullopt},
      {R"({"autoSpeed":-7})", 10},
  };
  for (const auto& c : cases) EXPECT_EQ(read_create_settings(c.json).auto_wait, c.wait) << c.json;
}

TEST(CreateSettings, TextScaleEncodingAndFontLists) {
  const CreateSettings s = read_create_settings(
      R"({"text_scale":1.25,"encoding":" gbk ","system_fallback_fonts":[" /a.ttf ",3,"","/b.ttf"],)"
      R"("translation_fonts_dir":"  /fonts/tr  ","custom_font_policy":" force "})");
  EXPECT_EQ(s.text_scale, 1.25f);
  EXPECT_EQ(s.encoding, " gbk ");  // handed on untrimmed
  // List entries are trimmed, and the number 3 and the empty string are dropped.
  EXPECT_EQ(s.system_fallback_fonts, (std::vector<std::string>{"/a.ttf", "/b.ttf"}));
  EXPECT_EQ(s.translation_fonts_dir, "/fonts/tr");
  EXPECT_EQ(s.custom_font_policy, "force");
  // A scale is kept only when it is a positive number that fits a float, so 0, -1, the string "2"
  // and 1e300 are all dropped.
  for (const char* bad : {R"({"text_scale":0})", R"({"text_scale":-1})", R"({"text_scale":"2"})",
                          R"({"text_scale":1e300})"}) {
    EXPECT_FALSE(read_create_settings(bad).text_scale) << bad;
  }
  // A value made only of blanks trims to nothing and is not set.
  EXPECT_FALSE(read_create_settings(R"({"translation_fonts_dir":"   "})").translation_fonts_dir);
}

// translation_font_path is asked before font_path, and the chosen value is trimmed and kept only
// when the file exists. custom_font_path is tracked twice: the given flag for any non-blank
// string, the path only for an existing file.
TEST(CreateSettings, TranslationFontTheFirstPresentKeyDecides) {
  fixtures::TempGameDir dir;
  const std::string good = dir.write_text("good.ttf", "font").string();
  const std::string other = dir.write_text("other.ttf", "font").string();
  const std::string missing = (dir.root() / "missing.ttf").string();
  // Builds a flat object of string members in the listed order, so the key order in the text
  // matches the list.
  const auto json = [](std::initializer_list<std::pair<const char*, std::string>> keys) {
    std::string text = "{";
    for (const auto& [k, v] : keys) {
      if (text.size() > 1) text += ",";
      text += "\"" + std::string(k) + "\":\"" + v + "\"";
    }
    return text + "}";
  };
  EXPECT_EQ(read_create_settings(json({{"font_path", good}})).translation_font_path, good);
  EXPECT_EQ(read_create_settings(json({{"translationFontPath", " " + good + " "}}))
                .translation_font_path,
            good);
  EXPECT_EQ(read_create_settings(json({{"translation_font_path", other}, {"font_path", good}}))
                .translation_font_path,
            other);
  // A present key with a bad value gives no path; later keys are not asked.
  EXPECT_FALSE(read_create_settings(json({{"translation_font_path", missing}, {"font_path", good}}))
                   .translation_font_path);
  const CreateSettings s = read_create_settings(json({{"font_path", good}, {"custom_font_path", missing}}));
  EXPECT_TRUE(s.font_path_is_string);
  EXPECT_TRUE(s.custom_font_path_given);  // a non-blank string, file or not
  EXPECT_FALSE(s.custom_font_path);
  EXPECT_EQ(read_create_settings(json({{"custom_font_path", other}})).custom_font_path, other);
}

}  // namespace
}  // namespace quorel
