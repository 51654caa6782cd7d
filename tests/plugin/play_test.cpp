// Playing the sample game through the descriptor: boot, ticks, the text and
// frames handed out, buffer sizes, the information record, audio silence and
// the exit request.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "fixtures/sample_game/sample_game.h"
#include "plugin_env.h"

namespace quorel::plugin_test {
namespace {

using Text = fixtures::SampleGameText;

// Each test gets its own folders, a callback recorder passed to create so that host calls such as
// request_exit can be counted, and an instance that is already booted.
class SampleGame : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = create(folders_.config(), &recorder_);
    ASSERT_TRUE(*h_);
    // The plugin's own error text is printed when boot fails.
    ASSERT_EQ(api().boot(h_->get()), 0) << api().last_error(h_->get());
  }
  QpPluginInstance* h() const { return h_->get(); }

  PluginGame folders_;
  HostRecord recorder_;
  std::unique_ptr<Instance> h_;
};

// Sends a command and plays a quarter second.
void command_then_tick(QpPluginInstance* h, std::int32_t command, std::int32_t value) {
  EXPECT_EQ(api().command(h, command, value), 0);
  // A last tick answer of 1 is what a running game gives; after stop or before boot the tests
  // below see 0.
  EXPECT_EQ(tick_for(h, 0.25), 1);
}

TEST_F(SampleGame, DialogueAndChoiceThroughTheCurrentText) {
  EXPECT_EQ(tick_for(h(), 0.5), 1);
  std::uint64_t previous = 0;
  EXPECT_EQ(current_text(h(), &previous), Text::kFirstLine);
  // The first line has already counted at least once, so later lines are compared against this
  // value.
  EXPECT_GE(previous, 1u);

  for (const char* line : {Text::kSecondLine, Text::kQuestion}) {
    command_then_tick(h(), QP_CMD_ADVANCE, 0);
    std::uint64_t sequence = 0;
    EXPECT_EQ(current_text(h(), &sequence), line);
    EXPECT_GT(sequence, previous) << line;
    previous = sequence;
  }
  // The question's click wait ends in the choice; the text stays as it was.
  command_then_tick(h(), QP_CMD_ADVANCE, 0);
  std::uint64_t sequence = 0;
  EXPECT_EQ(current_text(h(), &sequence), Text::kQuestion);
  // Opening the choice brings no new text, so the sequence must not move either.
  EXPECT_EQ(sequence, previous);

  command_then_tick(h(), QP_CMD_SELECT_CHOICE, 2);
  EXPECT_EQ(current_text(h(), &sequence), Text::kRestLine);
  EXPECT_GT(sequence, previous);
  // Polling without change keeps the sequence.
  tick_for(h(), 0.25);
  std::uint64_t again = 0;
  current_text(h(), &again);
  EXPECT_EQ(again, sequence);
}

TEST(PluginPlay, EachAnswerLeadsToItsLine) {
  const struct {
    std::int32_t choice;
    const char* line;
  } cases[] = {{1, Text::kWalkLine}, {2, Text::kRestLine}};
  for (const auto& c : cases) {
    // A fresh folder set and instance for each case, so each answer starts from the first line.
    PluginGame folders;
    const auto h = create(folders.config());
    ASSERT_EQ(api().boot(h->get()), 0);
    tick_for(h->get(), 0.25);
    // Three advances go from the first line to the second line, then the question, then the end of
    // the question's click wait, which opens the choice.
    for (int i = 0; i < 3; ++i) command_then_tick(h->get(), QP_CMD_ADVANCE, 0);
    command_then_tick(h->get(), QP_CMD_SELECT_CHOICE, c.choice);
    EXPECT_EQ(current_text(h->get()), c.line) << c.choice;
  }
}

TEST_F(SampleGame, FrameSequenceMovesOnlyWithThePicture) {
  QpFrameInfo frame{};
  ASSERT_EQ(api().get_frame(h(), &frame), 1);
  EXPECT_EQ(frame.frame_sequence, 1u);  // the frame boot composed
  EXPECT_EQ(frame.width, static_cast<std::int32_t>(fixtures::kSampleGameWidth));
  EXPECT_EQ(frame.height, static_cast<std::int32_t>(fixtures::kSampleGameHeight));
  // Rows are packed: 4 bytes per RGBA8 pixel, so the stride is exactly width times 4.
  EXPECT_EQ(frame.stride, frame.width * 4);
  EXPECT_EQ(frame.pixel_format, QP_PIXEL_FORMAT_RGBA8);

  // The background fades in and the text appears: the picture changes.
  tick_for(h(), 1.0);
  QpFrameInfo shown{};
  ASSERT_EQ(api().get_frame(h(), &shown), 1);
  EXPECT_GT(shown.frame_sequence, frame.frame_sequence);

  // A still picture: same sequence, same bytes, whatever the polling.
  tick_for(h(), 0.5);
  QpFrameInfo still{};
  ASSERT_EQ(api().get_frame(h(), &still), 1);
  tick_for(h(), 0.5);
  QpFrameInfo later{};
  ASSERT_EQ(api().get_frame(h(), &later), 1);
  EXPECT_EQ(later.frame_sequence, still.frame_sequence);
  // The same address as well: an unchanged picture keeps its buffer between polls.
  EXPECT_EQ(later.pixels, still.pixels);

  // copy_frame hands out the same bytes get_frame points at.
  std::vector<std::uint8_t> copy(static_cast<std::size_t>(later.height) *
                                 static_cast<std::size_t>(later.stride));
  std::int32_t w = 0;
  std::int32_t hh = 0;
  ASSERT_EQ(api().copy_frame(h(), copy.data(), copy.size(), &w, &hh), 1);
  EXPECT_EQ(std::memcmp(copy.data(), later.pixels, copy.size()), 0);
}

TEST_F(SampleGame, CopyBuffersAreAllOrNothing) {
  tick_for(h(), 0.5);
  std::int32_t w = 0;
  std::int32_t hh = 0;
  // With no buffer the call answers -2 but still reports the frame size in w and hh, which sizes
  // the buffer below.
  EXPECT_EQ(api().copy_frame(h(), nullptr, 0, &w, &hh), -2);
  const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(hh) * 4;
  std::vector<std::uint8_t> frame(bytes, 0xEE);
  // One byte short is refused, and the untouched first byte shows that nothing was written.
  EXPECT_EQ(api().copy_frame(h(), frame.data(), bytes - 1, &w, &hh), -2);
  EXPECT_EQ(frame.front(), 0xEE);
  EXPECT_EQ(api().copy_frame(h(), frame.data(), bytes, &w, &hh), 1);

  std::uint64_t sequence = 0;
  // A null buffer with size zero asks for the length only, and that length leaves out the
  // terminator, since a buffer of exactly that size is refused below.
  const std::int32_t length = copy_text_layout()(h(), &sequence, nullptr, 0);
  ASSERT_GT(length, 0);
  EXPECT_GT(sequence, 0u);
  std::vector<char> layout(static_cast<std::size_t>(length) + 1, '#');
  EXPECT_EQ(copy_text_layout()(h(), &sequence, layout.data(), static_cast<std::size_t>(length)),
            -2);
  EXPECT_EQ(layout[0], '\0');  // an empty text, nothing more
  EXPECT_EQ(layout[1], '#');
  EXPECT_EQ(copy_text_layout()(h(), &sequence, layout.data(), layout.size()), length);
  EXPECT_EQ(layout.back(), '\0');
  EXPECT_NE(std::string(layout.data()).find(Text::kFirstLine), std::string::npos);

  char text[64];
  // The buffer must hold the line plus its terminator: room for the characters alone still gets
  // -2.
  EXPECT_EQ(api().get_current_text(h(), nullptr, nullptr, 0, text, 1), -2);
  EXPECT_EQ(api().get_current_text(h(), nullptr, nullptr, 0, text, std::strlen(Text::kFirstLine)),
            -2);
  EXPECT_EQ(
      api().get_current_text(h(), nullptr, nullptr, 0, text, std::strlen(Text::kFirstLine) + 1), 0);
}

TEST_F(SampleGame, InfoRecordVersionBySize) {
  tick_for(h(), 0.25);
  const struct {
    std::uint32_t size;
    std::uint32_t written;
  } cases[] = {{0, 72}, {72, 72}, {1000, 72}, {71, 40}, {40, 40}, {39, 0}, {1, 0}};
  for (const auto& c : cases) {
    std::array<std::uint8_t, 128> buffer;
    buffer.fill(0x5A);
    std::memcpy(buffer.data(), &c.size, sizeof c.size);
    EXPECT_EQ(api().get_info(h(), reinterpret_cast<QpPluginInfo*>(buffer.data())),
              c.written == 0 ? QP_BUFFER_TOO_SMALL : QP_OK);
    std::uint32_t size = 0;
    std::memcpy(&size, buffer.data(), sizeof size);
    if (c.written == 0) {
      EXPECT_EQ(size, c.size);
      // On refusal nothing past the size field is touched.
      EXPECT_EQ(buffer[4], 0x5A) << c.size;
      continue;
    }
    EXPECT_EQ(size, c.written) << c.size;
    // The byte just after the record keeps its fill, so the plugin wrote no more than it reported.
    EXPECT_EQ(buffer[c.written], 0x5A) << c.size;
    QpPluginInfoV1 v1{};
    std::memcpy(&v1, buffer.data(), sizeof v1);
    EXPECT_EQ(v1.running, 1u);
    EXPECT_EQ(v1.flags, QP_INFO_FLAG_BOOTED);
    EXPECT_EQ(v1.frame_width, fixtures::kSampleGameWidth);
  }
}

TEST_F(SampleGame, AudioSilentWhenMutedStoppedOrSuspended) {
  // One tick's worth of audio after each tick.
  const auto next_tick_audio = [&] {
    api().tick(h(), 1.0 / 60);
    // 735 frames is one 60 Hz tick of audio at 44.1 kHz (44100 / 60).
    return pull_audio(h(), 735);
  };
  tick_for(h(), 0.2);
  // A full second is pulled first to clear earlier output before the one-tick sample is judged.
  pull_audio(h(), 44100);
  EXPECT_TRUE(audible(next_tick_audio()));

  // Each state must silence the next tick and bring sound back once it is left; the alias is sent
  // with -1 both times, so it toggles rather than sets.
  const struct {
    const char* what;
    std::function<void()> enter;
    std::function<void()> leave;
  } states[] = {
      {"muted", [&] { api().command(h(), QP_CMD_MUTE, 1); },
       [&] { api().command(h(), QP_CMD_MUTE, 0); }},
      {"muted by the second name", [&] { api().command(h(), QP_CMD_MUTE_ALIAS, -1); },
       [&] { api().command(h(), QP_CMD_MUTE_ALIAS, -1); }},
      {"audio suspended", [&] { api().lifecycle(h(), QP_LIFECYCLE_AUDIO_SUSPEND); },
       [&] { api().lifecycle(h(), QP_LIFECYCLE_AUDIO_RESUME); }},
      {"in the background", [&] { api().lifecycle(h(), QP_LIFECYCLE_BACKGROUND); },
       [&] { api().lifecycle(h(), QP_LIFECYCLE_FOREGROUND); }},
  };
  for (const auto& s : states) {
    s.enter();
    EXPECT_FALSE(audible(next_tick_audio())) << s.what;
    s.leave();
    pull_audio(h(), 44100);
    EXPECT_TRUE(audible(next_tick_audio())) << s.what;
  }
  // After stop, both a bare pull and a pull after a tick are silent.
  api().stop(h());
  EXPECT_FALSE(audible(pull_audio(h(), 735)));
  EXPECT_FALSE(audible(next_tick_audio()));
}

TEST_F(SampleGame, ExitRequestedOnceAfterStop) {
  tick_for(h(), 0.25);
  EXPECT_EQ(recorder_.count("request_exit"), 0u);
  api().stop(h());
  // Ticks after stop answer 0, and the two of them raise request_exit only once.
  EXPECT_EQ(api().tick(h(), 1.0 / 60), 0);
  EXPECT_EQ(api().tick(h(), 1.0 / 60), 0);
  EXPECT_EQ(recorder_.count("request_exit"), 1u);
  // A new boot runs the game again from its start.
  EXPECT_EQ(api().boot(h()), 0);
  EXPECT_EQ(tick_for(h(), 0.25), 1);
  EXPECT_EQ(current_text(h()), Text::kFirstLine);
}

// Without a boot, ticking also answers 0 and asks the host to exit once over two ticks.
TEST(PluginPlay, TickBeforeBootAsksToExitOnce) {
  PluginGame folders;
  HostRecord recorder;
  const auto h = create(folders.config(), &recorder);
  ASSERT_TRUE(*h);
  EXPECT_EQ(api().tick(h->get(), 1.0 / 60), 0);
  EXPECT_EQ(api().tick(h->get(), 1.0 / 60), 0);
  EXPECT_EQ(recorder.count("request_exit"), 1u);
}

}  // namespace
}  // namespace quorel::plugin_test
