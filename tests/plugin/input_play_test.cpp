// Playing through input alone: touches, the mouse, the wheel, gamepad axes,
// typed text, numbered commands, options and the translation exchange, on
// the sample game and on small games written for one behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/sample_game/sample_game.h"
#include "fixtures/script/mes_assembler.h"
#include "fixtures/text/font_builder.h"
#include "plugin_env.h"

namespace quorel::plugin_test {
namespace {

using Text = fixtures::SampleGameText;
// One tick of a 60-per-second loop.
constexpr double kTick = 1.0 / 60.0;

// Builds an event field by field in declaration order. Below, a touch uses b for its phase, a
// mouse uses a for the button and b for press or release, a key uses a for the key and b for 1
// down or 0 up, and axes and the wheel carry their amount in value.
QpInputEvent event(std::uint32_t kind, std::int32_t a = 0, std::int32_t b = 0, float x = 0,
                   float y = 0, float value = 0) {
  return QpInputEvent{kind, a, b, x, y, value};
}

// The sample game with the fixture font, booted and played to its first line.
class Played : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writes the fixture font into the game folder; the config points at the folder that holds it.
    fonts_ = folders_.game().write("fonts/fixture.ttf",
                                   fixtures::build_fixture_font(fixtures::standard_fixture_spec()))
                 .parent_path()
                 .string();
    QpPluginConfig config = folders_.config();
    // fonts_ is a member, so the c_str pointer stays valid while create reads the config.
    config.fonts_dir = fonts_.c_str();
    h_ = create(config, &recorder_);
    ASSERT_TRUE(*h_);
    // On failure, the engine's own reason is printed.
    ASSERT_EQ(api().boot(h()), 0) << api().last_error(h());
    tick_for(h(), 0.5);
    ASSERT_EQ(current_text(h()), Text::kFirstLine);
  }
  QpPluginInstance* h() const { return h_->get(); }
  void send(const QpInputEvent& e) const { api().input_event(h(), &e); }
  // Sends the event, then plays a quarter second.
  void send_and_play(const QpInputEvent& e) const {
    send(e);
    tick_for(h(), 0.25);
  }
  // The text-layout JSON: what text the frame shows.
  std::string layout() const {
    // 64 KiB for the layout. Only the n bytes reported are kept, and n ≤ 0 gives an empty string,
    // so shows() is then false.
    std::vector<char> buf(1 << 16);
    std::uint64_t sequence = 0;
    const std::int32_t n = copy_text_layout()(h(), &sequence, buf.data(), buf.size());
    return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
  }
  bool shows(std::string_view text) const { return layout().find(text) != std::string::npos; }
  // The frame sequence grows each time a new frame is published; tests compare it before and after
  // a step.
  std::uint64_t frame_sequence() const {
    QpFrameInfo info{};
    api().get_frame(h(), &info);
    return info.frame_sequence;
  }
  void play_to_the_choice() const {
    // Each advance is given a quarter second to play out; this is how tests reach the choice.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(api().command(h(), QP_CMD_ADVANCE, 0), 0);
      tick_for(h(), 0.25);
    }
  }

  PluginGame folders_;
  std::string fonts_;
  HostRecord recorder_;
  std::unique_ptr<Instance> h_;
};

// --- touches, mouse, wheel, axes -------------------------------------------

TEST(PluginInput, TheTapTable) {
  struct Case {
    const char* what;
    std::vector<QpInputEvent> touches;
    bool advances;
  };
  // Each case starts a new game. The tap ends 24 pixels away on both axes. The drag ends 25 pixels
  // from its begin. A cancel must not advance.
  const Case cases[] = {
      {"begin then end within 24 pixels",
       {event(QP_INPUT_TOUCH, 0, QP_TOUCH_BEGIN, 100, 100),
        event(QP_INPUT_TOUCH, 0, QP_TOUCH_END, 124, 76)},
       true},
      {"a drag",
       {event(QP_INPUT_TOUCH, 0, QP_TOUCH_BEGIN, 100, 100),
        event(QP_INPUT_TOUCH, 0, QP_TOUCH_MOVE, 150, 100),
        event(QP_INPUT_TOUCH, 0, QP_TOUCH_END, 125, 100)},
       false},
      {"an end without a begin", {event(QP_INPUT_TOUCH, 0, QP_TOUCH_END, 320, 240)}, true},
      {"a cancel only releases",
       {event(QP_INPUT_TOUCH, 0, QP_TOUCH_BEGIN, 100, 100),
        event(QP_INPUT_TOUCH, 0, QP_TOUCH_CANCEL, 100, 100)},
       false},
  };
  for (const Case& c : cases) {
    PluginGame folders;
    const auto h = create(folders.config());
    ASSERT_EQ(api().boot(h->get()), 0);
    tick_for(h->get(), 0.5);
    // All events of a case go in before a single quarter second of play.
    for (const QpInputEvent& e : c.touches) api().input_event(h->get(), &e);
    tick_for(h->get(), 0.25);
    EXPECT_EQ(current_text(h->get()), c.advances ? Text::kSecondLine : Text::kFirstLine) << c.what;
  }
}

TEST_F(Played, WheelNotchesOpenTheBacklog) {
  ASSERT_TRUE(shows(Text::kFirstLine));
  // Wheel amounts add up: half a notch leaves the dialogue shown, and the second half completes a
  // notch.
  send_and_play(event(QP_INPUT_WHEEL, 0, 0, 0, 0, 0.5f));
  EXPECT_TRUE(shows(Text::kFirstLine));  // half a notch
  send_and_play(event(QP_INPUT_WHEEL, 0, 0, 0, 0, 0.5f));
  EXPECT_FALSE(shows(Text::kFirstLine));  // the backlog covers the dialogue
  // One notch back closes the backlog, and the current line is unchanged.
  send_and_play(event(QP_INPUT_WHEEL, 0, 0, 0, 0, -1.0f));
  EXPECT_TRUE(shows(Text::kFirstLine));
  EXPECT_EQ(current_text(h()), Text::kFirstLine);
}

TEST_F(Played, MouseButtonTwoHidesTheWindowAndALeftPressAcknowledges) {
  // Button two, pressed and released, hides the window.
  send_and_play(event(QP_INPUT_MOUSE_BUTTON, 2, QP_MOUSE_PRESS, 300, 200));
  send_and_play(event(QP_INPUT_MOUSE_BUTTON, 2, QP_MOUSE_RELEASE, 300, 200));
  EXPECT_FALSE(shows(Text::kFirstLine));
  // The first left click only brings the window back.
  send_and_play(event(QP_INPUT_MOUSE_BUTTON, 1, QP_MOUSE_PRESS, 300, 200));
  send_and_play(event(QP_INPUT_MOUSE_BUTTON, 1, QP_MOUSE_RELEASE, 300, 200));
  EXPECT_TRUE(shows(Text::kFirstLine));
  EXPECT_EQ(current_text(h()), Text::kFirstLine);
  // This press and release are played in the same quarter second, and together they advance.
  send(event(QP_INPUT_MOUSE_BUTTON, 1, QP_MOUSE_PRESS, 300, 200));
  send_and_play(event(QP_INPUT_MOUSE_BUTTON, 1, QP_MOUSE_RELEASE, 300, 200));
  EXPECT_EQ(current_text(h()), Text::kSecondLine);
}

TEST_F(Played, AnAxisPressesOnceAndReleasesOnReturn) {
  // Axis 4 past its threshold is the backlog button: one toggle per crossing.
  send_and_play(event(QP_INPUT_GAMEPAD_AXIS, 4, 0, 0, 0, 0.7f));
  EXPECT_FALSE(shows(Text::kFirstLine));
  send_and_play(event(QP_INPUT_GAMEPAD_AXIS, 4, 0, 0, 0, 0.9f));
  EXPECT_FALSE(shows(Text::kFirstLine));  // still held: not pressed again
  send_and_play(event(QP_INPUT_GAMEPAD_AXIS, 4, 0, 0, 0, 0.0f));
  EXPECT_FALSE(shows(Text::kFirstLine));  // the release toggles nothing
  send_and_play(event(QP_INPUT_GAMEPAD_AXIS, 4, 0, 0, 0, 1.0f));
  EXPECT_TRUE(shows(Text::kFirstLine));
}

TEST_F(Played, KeysAndGamepadButtonsPlayOn) {
  // Space hides the window, like the blank in typed text.
  send_and_play(event(QP_INPUT_KEY, QP_KEY_SPACE, 1));
  EXPECT_FALSE(shows(Text::kFirstLine));
  send_and_play(event(QP_INPUT_KEY, QP_KEY_ENTER, 1));  // shows the window only
  EXPECT_TRUE(shows(Text::kFirstLine));
  // The Enter release is sent before keypad Enter, so the next key down counts as a new press.
  send_and_play(event(QP_INPUT_KEY, QP_KEY_ENTER, 0));
  send_and_play(event(QP_INPUT_KEY, QP_KEY_KEYPAD_ENTER, 1));
  EXPECT_EQ(current_text(h()), Text::kSecondLine);
  // Gamepad button 96 advances from the second line to the question.
  send_and_play(event(QP_INPUT_GAMEPAD_BUTTON, 96, 1));
  EXPECT_EQ(current_text(h()), Text::kQuestion);
}

// The first box of the block showing `text` in the layout JSON, as its
// centre; none when no block shows it.
std::optional<std::pair<float, float>> box_centre(const std::string& layout, std::string_view text) {
  // Finds the first block whose utf8_text is exactly `text`, then reads the first x, w, y and h
  // after it, counting a missing key as 0. With x=100, w=80, y=300 and h=40 the centre is (140,
  // 320).
  const std::size_t at = layout.find("\"utf8_text\":\"" + std::string(text) + "\"");
  if (at == std::string::npos) return std::nullopt;
  const auto number_after = [&](std::string_view key) {
    const std::size_t k = layout.find(key, at);
    return k == std::string::npos ? 0.0f : std::strtof(layout.c_str() + k + key.size(), nullptr);
  };
  return std::pair{number_after("\"x\":") + number_after("\"w\":") / 2,
                   number_after("\"y\":") + number_after("\"h\":") / 2};
}

TEST_F(Played, TheGameIsPlayedToItsEndByTapsAlone) {
  const auto tap_at = [&](float x, float y) {
    send(event(QP_INPUT_TOUCH, 0, QP_TOUCH_BEGIN, x, y));
    send_and_play(event(QP_INPUT_TOUCH, 0, QP_TOUCH_END, x, y));
  };
  // The screen centre is a tap on the dialogue, so it advances.
  tap_at(320, 240);
  EXPECT_EQ(current_text(h()), Text::kSecondLine);
  tap_at(320, 240);
  EXPECT_EQ(current_text(h()), Text::kQuestion);
  // Beside the buttons a tap picks nothing.
  tap_at(1, 1);
  EXPECT_EQ(current_text(h()), Text::kQuestion);
  // The rest button's position comes from the layout rather than a fixed point, so the test
  // follows wherever the engine draws it.
  const auto rest = box_centre(layout(), Text::kChoiceRest);
  ASSERT_TRUE(rest) << layout();
  tap_at(rest->first, rest->second);
  EXPECT_EQ(current_text(h()), Text::kRestLine);
  tap_at(320, 240);
  // The last tap ends the game: tick answers 1, and the rest line stays the current text.
  EXPECT_EQ(api().tick(h(), kTick), 1);
  EXPECT_EQ(current_text(h()), Text::kRestLine);
}

// --- typed text -----------------------------------------------------------------

TEST_F(Played, TypedTextPicksConfirmsAndHides) {
  play_to_the_choice();
  // One invalid byte rejects the whole string, even the valid "1" before it.
  api().type_text(h(), "1\xff\xfe");  // not UTF-8: nothing
  tick_for(h(), 0.25);
  EXPECT_EQ(current_text(h()), Text::kQuestion);
  // "1" picks the first choice, CR LF confirms it, and the trailing space hides the window.
  api().type_text(h(), "1\r\n ");
  tick_for(h(), 0.25);
  EXPECT_EQ(current_text(h()), Text::kWalkLine);
  EXPECT_FALSE(shows(Text::kWalkLine));  // the blank hid the window
  // One confirm for CR LF: it only brings the window back.
  api().type_text(h(), "\r\n");
  tick_for(h(), 0.25);
  EXPECT_TRUE(shows(Text::kWalkLine));
  // Nothing is left to play, so tick answers 1.
  EXPECT_EQ(api().tick(h(), kTick), 1);
}

// --- commands -----------------------------------------------------------------

TEST_F(Played, CommandIdsOutsideTheTableAnswerMinusOne) {
  // 0 and 31 lie outside the command table. Both are refused, and the line stays.
  EXPECT_EQ(api().command(h(), 0, 0), -1);
  EXPECT_EQ(api().command(h(), 31, 0), -1);
  EXPECT_EQ(current_text(h()), Text::kFirstLine);
}

TEST_F(Played, CommandNineNineNineMutes) {
  // Draining a second of queued audio means the next pull holds only what the following tick made.
  pull_audio(h(), 44100);
  api().tick(h(), kTick);
  EXPECT_TRUE(audible(pull_audio(h(), 735)));
  EXPECT_EQ(api().command(h(), QP_CMD_MUTE_ALIAS, 1), 0);
  api().tick(h(), kTick);
  EXPECT_FALSE(audible(pull_audio(h(), 735)));
  // Through the input event too: -1 flips it back.
  const QpInputEvent unmute = event(QP_INPUT_COMMAND, QP_CMD_MUTE_ALIAS, -1);
  send(unmute);
  pull_audio(h(), 44100);
  api().tick(h(), kTick);
  EXPECT_TRUE(audible(pull_audio(h(), 735)));
}

TEST_F(Played, AutoModeAdvancesAfterTheAutoWait) {
  EXPECT_EQ(api().command(h(), QP_CMD_AUTO_WAIT, 10), 0);  // 90 ms
  EXPECT_EQ(api().command(h(), QP_CMD_AUTO_MODE, 1), 0);
  // 0.15 s is longer than one 90 ms wait but shorter than two (180 ms), so exactly one advance
  // happens.
  tick_for(h(), 0.15);  // one wait of 90 ms, not two
  EXPECT_EQ(current_text(h()), Text::kSecondLine);
  // -1 turns auto mode off, and a whole second then changes nothing.
  EXPECT_EQ(api().command(h(), QP_CMD_AUTO_MODE, -1), 0);  // off again
  tick_for(h(), 1.0);
  EXPECT_EQ(current_text(h()), Text::kSecondLine);
}

TEST_F(Played, SkipModeRunsToTheChoice) {
  EXPECT_EQ(api().command(h(), QP_CMD_SKIP_MODE, 1), 0);
  tick_for(h(), 0.5);
  EXPECT_EQ(current_text(h()), Text::kQuestion);
  // Choice 1 leads to the walk line, as typed "1" does.
  EXPECT_EQ(api().command(h(), QP_CMD_SELECT_CHOICE, 1), 0);
  tick_for(h(), 0.5);
  EXPECT_EQ(current_text(h()), Text::kWalkLine);
}

TEST_F(Played, RestartShowsTheFirstLineAgain) {
  play_to_the_choice();
  ASSERT_EQ(current_text(h()), Text::kQuestion);
  EXPECT_EQ(api().command(h(), QP_CMD_RESTART, 0), 0);
  tick_for(h(), 0.5);
  EXPECT_EQ(current_text(h()), Text::kFirstLine);
  EXPECT_TRUE(shows(Text::kFirstLine));
}

TEST_F(Played, QuickSaveAndQuickLoadGoBackToTheSavedLine) {
  // Nothing saved yet: the load answers -1 and why; the game goes on.
  EXPECT_EQ(api().command(h(), QP_CMD_QUICK_LOAD, 0), -1);
  EXPECT_STREQ(api().last_error(h()), "Load failed: runtime error: save slot FLAG900 not found");
  EXPECT_EQ(current_text(h()), Text::kFirstLine);
  EXPECT_EQ(api().command(h(), QP_CMD_QUICK_SAVE, 0), 0);
  // The quick save lands in the save folder as snapshot_900.json.
  EXPECT_TRUE(std::filesystem::is_regular_file(folders_.save().path("snapshot_900.json")));
  EXPECT_EQ(api().command(h(), QP_CMD_ADVANCE, 0), 0);
  tick_for(h(), 0.25);
  ASSERT_EQ(current_text(h()), Text::kSecondLine);
  const std::uint64_t frames = frame_sequence();
  EXPECT_EQ(api().command(h(), QP_CMD_QUICK_LOAD, 0), 0);
  // The loaded state is published at once, before any tick.
  EXPECT_GT(frame_sequence(), frames);  // published at once
  tick_for(h(), 0.25);
  EXPECT_EQ(current_text(h()), Text::kFirstLine);
  EXPECT_EQ(api().command(h(), QP_CMD_ADVANCE, 0), 0);
  tick_for(h(), 0.25);
  EXPECT_EQ(current_text(h()), Text::kSecondLine);
}

// Music volumes as the host hears them: 2000 per mille plays as 1000, a
// negative volume is silence and 500 half the amplitude.
TEST(PluginCommands, MusicVolumesClamp) {
  // Each volume gets a fresh game that plays one second of music and returns the largest absolute
  // sample. Samples are widened to int32 before abs so -32768 cannot overflow.
  const auto peak_for = [](std::int32_t per_mille, std::vector<std::int16_t>* samples) {
    PluginGame folders;
    const auto h = create(folders.config());
    EXPECT_EQ(api().boot(h->get()), 0);
    EXPECT_EQ(api().command(h->get(), QP_CMD_BGM_VOLUME, per_mille), 0);
    std::vector<std::int16_t> all;
    for (int i = 0; i < 60; ++i) {
      api().tick(h->get(), kTick);
      const std::vector<std::int16_t> part = pull_audio(h->get(), 735);
      all.insert(all.end(), part.begin(), part.end());
    }
    std::int32_t peak = 0;
    for (const std::int16_t s : all) peak = std::max(peak, std::abs(static_cast<std::int32_t>(s)));
    if (samples) *samples = std::move(all);
    return peak;
  };
  std::vector<std::int16_t> full;
  std::vector<std::int16_t> beyond;
  const std::int32_t full_peak = peak_for(1000, &full);
  // Full volume must be clearly audible, or the comparisons below would prove nothing.
  EXPECT_GT(full_peak, 1000);
  EXPECT_EQ(peak_for(2000, &beyond), full_peak);
  // The sample streams are identical, not merely equal in peak.
  EXPECT_EQ(beyond, full);
  EXPECT_EQ(peak_for(-3, nullptr), 0);
  // Half volume must land within 2% (plus one) of half the full peak.
  EXPECT_NEAR(peak_for(500, nullptr), full_peak / 2, full_peak / 50 + 1);
}

// --- options ------------------------------------------------------------------

TEST_F(Played, OptionsThroughTheSlot) {
  EXPECT_EQ(api().set_option(h(), "volume", "50"), 0);  // not an option: ignored
  // A known option with a value it cannot parse is refused.
  EXPECT_EQ(api().set_option(h(), "bgm_volume", "loud"), -1);
  EXPECT_EQ(api().set_option(h(), "bgm_volume", "0.0"), 0);
  pull_audio(h(), 44100);
  api().tick(h(), kTick);
  // A music volume of 0.0 silences the track until music_volume is set again.
  EXPECT_FALSE(audible(pull_audio(h(), 735)));
  EXPECT_EQ(api().set_option(h(), "music_volume", "100"), 0);
  pull_audio(h(), 44100);
  api().tick(h(), kTick);
  EXPECT_TRUE(audible(pull_audio(h(), 735)));

  // At the fast auto speed, 1.5 s carries the game from the first line to the question.
  EXPECT_EQ(api().set_option(h(), "auto_speed", "fast"), 0);
  EXPECT_EQ(api().command(h(), QP_CMD_AUTO_MODE, 1), 0);
  tick_for(h(), 1.5);
  EXPECT_EQ(current_text(h()), Text::kQuestion);

  const std::uint64_t before = frame_sequence();
  EXPECT_EQ(api().set_option(h(), "textscale", "0"), -1);
  // A refused scale publishes no frame.
  EXPECT_EQ(frame_sequence(), before);
  EXPECT_EQ(api().set_option(h(), "textscale", "1.5"), 0);
  tick_for(h(), kTick);
  EXPECT_GT(frame_sequence(), before);  // the text is drawn larger
  EXPECT_EQ(api().set_option(h(), "mute_audio", "yes"), 0);
  api().tick(h(), kTick);
  EXPECT_FALSE(audible(pull_audio(h(), 735)));
}

// --- translation ----------------------------------------------------------------

TEST_F(Played, TranslationThroughTheSlots) {
  char small[8];
  // With translation off the request is refused, yet the buffer still gets a leading NUL.
  EXPECT_EQ(api().get_translation_request(h(), small, sizeof small), -1);  // off
  EXPECT_EQ(small[0], '\0');

  // Generation 5 is what requests carry and what submissions must match. Turning the mode on
  // announces one request to the host.
  EXPECT_EQ(api().set_translation_mode(h(), 1, 1, 5), 0);
  EXPECT_EQ(recorder_.count("translation_request_ready"), 1u);
  std::vector<char> request(4096);
  ASSERT_EQ(api().get_translation_request(h(), request.data(), request.size()), 0);
  const std::string text(request.data());
  EXPECT_NE(text.find(std::string("\"") + Text::kFirstLine + "\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"generation\":5"), std::string::npos) << text;
  // Exactly the text's length leaves no room for its NUL.
  std::vector<char> exact(text.size(), '#');
  // -2 means too small, and the buffer is left as it was.
  EXPECT_EQ(api().get_translation_request(h(), exact.data(), exact.size()), -2);
  EXPECT_EQ(exact[0], '#');
  // The same request is announced once.
  tick_for(h(), 0.25);
  EXPECT_EQ(recorder_.count("translation_request_ready"), 1u);

  // A stale generation changes nothing.
  const std::uint64_t before = frame_sequence();
  // The stale submission is accepted with 0, yet it draws nothing.
  EXPECT_EQ(api().submit_translation(h(), R"({"generation":4,"text":"Guten Tag"})"), 0);
  tick_for(h(), kTick);
  EXPECT_EQ(frame_sequence(), before);
  EXPECT_FALSE(shows("Guten Tag"));

  EXPECT_EQ(api().submit_translation(h(), R"({"generation":5,"text":"Guten Tag"})"), 0);
  // A matching generation publishes a frame at once and clears the pending request, so the next
  // get answers -1.
  EXPECT_GT(frame_sequence(), before);  // drawn in the frame handed out next
  EXPECT_TRUE(shows("Guten Tag"));
  EXPECT_EQ(api().get_translation_request(h(), request.data(), request.size()), -1);

  // Refused texts say why.
  EXPECT_EQ(api().submit_translation(h(), "{broken"), -1);
  EXPECT_NE(std::string(api().last_error(h())).find("invalid submit_translation JSON"),
            std::string::npos);
  // Empty, invalid UTF-8 and null texts are all refused.
  EXPECT_EQ(api().submit_translation(h(), ""), -1);
  EXPECT_EQ(api().submit_translation(h(), "\xff"), -1);
  EXPECT_EQ(api().submit_translation(h(), nullptr), -1);

  // The next line is asked for and announced again.
  api().command(h(), QP_CMD_ADVANCE, 0);
  tick_for(h(), 0.25);
  // The new line makes a second request and a second announcement.
  EXPECT_EQ(recorder_.count("translation_request_ready"), 2u);
  ASSERT_EQ(api().get_translation_request(h(), request.data(), request.size()), 0);
  EXPECT_NE(std::string(request.data()).find(Text::kSecondLine), std::string::npos);
}

// --- a game of its own: the built-in title menu -----------------------------

TEST(PluginInput, EnterOnTheTitleMenuStartsTheGame) {
  PluginGame folders(false);
  fixtures::MesAssembler a;
  a.args({0, 0}).syscall(0x1F, 32);  // the built-in title menu
  // The message "Started" follows the menu, so it shows only once the menu is left.
  a.msg_id(1).ascii("Started").args({0}).syscall(0x1F, 0);
  a.op(OpKind::Exit);
  // A 640x480 game whose script is start.mes.
  folders.game().write_text("quorel.ini", "[display]\nwidth=640\nheight=480\n");
  folders.game().write("start.mes", a.build());
  const auto h = create(folders.config());
  ASSERT_EQ(api().boot(h->get()), 0);
  tick_for(h->get(), 0.25);
  // The title menu shows no dialogue text until Enter picks its start.
  EXPECT_EQ(current_text(h->get()), "");
  const QpInputEvent enter = event(QP_INPUT_KEY, QP_KEY_ENTER, 1);
  api().input_event(h->get(), &enter);
  tick_for(h->get(), 0.25);
  EXPECT_EQ(current_text(h->get()), "Started");
}

}  // namespace
}  // namespace quorel::plugin_test
