/*
 * Tests that decode_audio_all turns WAV bytes built by the fixture helpers into float samples, and
 * that it reports the rate, channel count, WAV format and absent loop points alongside them. It
 * also checks that each rejected input yields one fixed message string. Most tests are tables of
 * cases walked in a loop, with SCOPED_TRACE naming the row that failed. The last two tests pin the
 * text of every AudioError kind and show that decode_audio answers inputs under 16 bytes with
 * silence instead of decoding them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/decode.h"
#include "fixtures/audio/wav_fixture.h"
#include "test_support.h"

namespace quorel {
namespace {

using fixtures::audio::ByteVec;
using fixtures::audio::WavSpec;
using testing_audio::bytes_of;

// One decoding row: the header spec and raw payload go to make_wav, and expected holds the exact
// floats, because the vectors are compared with EXPECT_EQ and not with a tolerance.
struct SampleCase {
  const char* name;
  WavSpec spec;
  ByteVec data;
  std::vector<float> expected;
};

// The rows fix the scaling. For unsigned 8-bit the result is (b - 128) / 128, so 64 gives -0.5 and
// 255 gives 127/128. Signed integers are divided by 2^(bits-1), so the negative extreme maps to
// exactly -1 and the positive extreme stays just under 1. Float data passes through unscaled, even
// outside [-1, 1], as -1.5 and 2.0 show. The first wav_spec argument is the format code: 1 for the
// integer rows and 3 for the float rows. The sixth argument selects the extensible header.
TEST(DecodeWav, ScalesEverySampleFormat) {
  const std::vector<SampleCase> cases = {
      {"u8",
       fixtures::audio::wav_spec(1, 1, 8000, 8),
       {0, 64, 128, 192, 255},
       {-1.0f, -0.5f, 0.0f, 0.5f, 127.0f / 128}},
      {"s16",
       fixtures::audio::wav_spec(1, 2, 22050, 16),
       fixtures::audio::pcm16({-32768, 32767, 16384, -1}),
       {-1.0f, 32767.0f / 32768, 0.5f, -1.0f / 32768}},
      {"s24",
       fixtures::audio::wav_spec(1, 1, 44100, 24),
       fixtures::audio::pcm24({-8388608, 8388607, 4194304, -2}),
       {-1.0f, 8388607.0f / 8388608, 0.5f, -2.0f / 8388608}},
      {"s32",
       fixtures::audio::wav_spec(1, 1, 48000, 32),
       fixtures::audio::pcm32({INT32_MIN, 1073741824, -1}),
       {-1.0f, 0.5f, static_cast<float>(-1.0 / 2147483648.0)}},
      {"f32",
       fixtures::audio::wav_spec(3, 1, 8000, 32),
       fixtures::audio::float32({0.25f, -1.5f, 2.0f}),
       {0.25f, -1.5f, 2.0f}},
      {"f64",
       fixtures::audio::wav_spec(3, 1, 8000, 64),
       fixtures::audio::float64({0.125, -0.75}),
       {0.125f, -0.75f}},
      {"extensible s16",
       fixtures::audio::wav_spec(1, 1, 8000, 16, std::nullopt, true),
       fixtures::audio::pcm16({8192, -8192}),
       {0.25f, -0.25f}},
      {"extensible f32",
       fixtures::audio::wav_spec(3, 2, 8000, 32, std::nullopt, true),
       fixtures::audio::float32({0.5f, -0.5f}),
       {0.5f, -0.5f}},
  };
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ByteVec file = fixtures::audio::make_wav(c.spec, c.data);
    // No hint is passed, so the WAV reader has to be chosen from the bytes alone.
    auto r = decode_audio_all(bytes_of(file), std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->samples, c.expected);
    EXPECT_EQ(r->sample_rate, c.spec.rate);
    EXPECT_EQ(r->channels, c.spec.channels);
    EXPECT_EQ(r->format, AudioFormat::Wav);
    // None of these files has a smpl chunk, so no loop points may appear.
    EXPECT_FALSE(r->loop_points.has_value());
  }
}

TEST(DecodeWav, ReadsDataAfterOtherChunksAndDropsPartialFrames) {
  // A LIST chunk of odd length (padded) before fmt, and a data chunk whose
  // header claims more than the file holds, ending in half a frame.
  ByteVec data = fixtures::audio::pcm16({100, 200, 300, 400});
  // With two 16-bit channels a frame is 4 bytes, so the 9 data bytes hold two whole frames and one
  // stray byte. The stray byte must be dropped. The declared data size of 1000 must be limited to
  // what the file actually holds.
  data.push_back(0x55);
  const ByteVec file = fixtures::audio::riff_wave(
      {fixtures::audio::riff_chunk("LIST", {1, 2, 3}),
       fixtures::audio::fmt_chunk(fixtures::audio::wav_spec(1, 2, 8000, 16)),
       fixtures::audio::riff_chunk("data", data, 1000)});
  auto r = decode_audio_all(bytes_of(file), "wav");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->samples,
            (std::vector<float>{100 / 32768.0f, 200 / 32768.0f, 300 / 32768.0f, 400 / 32768.0f}));
}

// The fifth argument raises block align to 4 for 16-bit mono. Each frame is therefore 4 bytes and
// only its first sample is read: the 99 words are skipped, leaving two output samples.
TEST(DecodeWav, PaddedBlockAlignSkipsPadding) {
  WavSpec spec = fixtures::audio::wav_spec(1, 1, 8000, 16, std::uint16_t{4});
  const ByteVec file =
      fixtures::audio::make_wav(spec, fixtures::audio::pcm16({16384, 99, -16384, 99}));
  auto r = decode_audio_all(bytes_of(file), std::nullopt);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->samples, (std::vector<float>{0.5f, -0.5f}));
}

// One failure row. The hint is optional, and message is the full text including its category
// prefix, compared exactly.
struct ErrorCase {
  const char* name;
  ByteVec file;
  std::optional<std::string_view> hint;
  std::string message;
};

// Rate 0 and zero channels have their own errors. Format code 2 and 12-bit PCM both end in "no
// supported audio track". An empty data chunk parses but fails for lack of samples. The 4-byte fmt
// chunk is too short. With the ".WAV" hint (a dot and upper case) the WAV reader is still chosen,
// and it then rejects a RIFF whose form type is not WAVE. Without a hint, 32 unknown bytes find no
// reader at all.
TEST(DecodeWav, ReportsEachFailureWithItsText) {
  const ByteVec samples = fixtures::audio::pcm16({1, 2});
  const std::vector<ErrorCase> cases = {
      {"empty", {}, "wav", "audio decode error: empty audio buffer"},
      {"rate 0", fixtures::audio::make_wav(fixtures::audio::wav_spec(1, 1, 0, 16), samples),
       std::nullopt, "unsupported sample rate: 0"},
      {"no channels", fixtures::audio::make_wav(fixtures::audio::wav_spec(1, 0, 8000, 16), samples),
       std::nullopt, "invalid channel count: 0"},
      {"adpcm", fixtures::audio::make_wav(fixtures::audio::wav_spec(2, 1, 8000, 4), samples),
       std::nullopt, "unsupported audio format: no supported audio track"},
      {"pcm 12 bit", fixtures::audio::make_wav(fixtures::audio::wav_spec(1, 1, 8000, 12), samples),
       std::nullopt, "unsupported audio format: no supported audio track"},
      {"empty data", fixtures::audio::make_wav(fixtures::audio::wav_spec(1, 1, 8000, 16), {}),
       std::nullopt, "audio decode error: audio stream produced no PCM samples"},
      {"no fmt", fixtures::audio::riff_wave({fixtures::audio::riff_chunk("data", samples)}),
       std::nullopt, "audio decode error: wav: missing fmt chunk"},
      {"no data",
       fixtures::audio::riff_wave(
           {fixtures::audio::fmt_chunk(fixtures::audio::wav_spec(1, 1, 8000, 16))}),
       std::nullopt, "audio decode error: wav: missing data chunk"},
      {"short fmt",
       fixtures::audio::riff_wave({fixtures::audio::riff_chunk("fmt ", {1, 0, 1, 0}),
                                   fixtures::audio::riff_chunk("data", samples)}),
       std::nullopt, "audio decode error: wav: fmt chunk too short"},
      {"riff without wave, hinted",
       {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' ', 0, 0, 0, 0},
       ".WAV",
       "audio decode error: wav: missing RIFF/WAVE header"},
      {"unknown container", ByteVec(32, 0x11), std::nullopt,
       "audio decode error: no suitable container reader found"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = decode_audio_all(bytes_of(c.file), c.hint);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.message);
  }
}

// Builds the fmt chunk field by field: the extensible tag 0xFFFE, 1 channel, 8000 Hz, byte rate
// 16000, block align 2, 16 bits. cbSize 0 leaves no room for the extension the tag requires.
TEST(DecodeWav, ExtensibleHeaderCutShortFails) {
  ByteVec fmt;
  fixtures::audio::put_le16(fmt, 0xFFFE);
  fixtures::audio::put_le16(fmt, 1);
  fixtures::audio::put_le32(fmt, 8000);
  fixtures::audio::put_le32(fmt, 16000);
  fixtures::audio::put_le16(fmt, 2);
  fixtures::audio::put_le16(fmt, 16);
  fixtures::audio::put_le16(fmt, 0);  // cbSize 0: no sub-format
  const ByteVec file = fixtures::audio::riff_wave(
      {fixtures::audio::riff_chunk("fmt ", fmt),
       fixtures::audio::riff_chunk("data", fixtures::audio::pcm16({1}))});
  auto r = decode_audio_all(bytes_of(file), std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "audio decode error: wav: malformed extensible fmt chunk");
}

// Each factory puts a fixed prefix before its argument. The integer kinds print the number itself,
// including 0.
TEST(AudioErrorText, EveryKindHasItsFixedText) {
  EXPECT_EQ(AudioError::io("disk gone").message(), "I/O error: disk gone");
  EXPECT_EQ(AudioError::unsupported_sample_rate(0).message(), "unsupported sample rate: 0");
  EXPECT_EQ(AudioError::invalid_channel_count(0).message(), "invalid channel count: 0");
  EXPECT_EQ(AudioError::unsupported_format("x").message(), "unsupported audio format: x");
  EXPECT_EQ(AudioError::decode("y").message(), "audio decode error: y");
  EXPECT_EQ(AudioError::track_not_found(7).message(), "audio track not found: 7");
}

// Inputs shorter than 16 bytes are not parsed, even with an "ogg" hint. The result is one stereo
// frame of silence labelled Wav. A requested rate below 8000 (here 0 and 100) becomes 8000, while
// 44100 is kept.
TEST(DecodeAudio, TinyInputIsOneSilentFrameAndEmptyFails) {
  const ByteVec ten(10, 0x42);
  for (const auto& [rate, expected] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {44100, 44100}, {0, 8000}, {100, 8000}}) {
    auto r = decode_audio(bytes_of(ten), "ogg", rate);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->samples, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(r->sample_rate, expected);
    EXPECT_EQ(r->channels, 2);
    EXPECT_EQ(r->format, AudioFormat::Wav);
    EXPECT_FALSE(r->loop_points.has_value());
  }
  auto sixteen = decode_audio(bytes_of(ByteVec(16, 0x42)), std::nullopt, 44100);
  ASSERT_FALSE(sixteen.ok());  // 16 bytes are decoded for real
  auto empty = decode_audio(bytes_of(ByteVec{}), std::nullopt, 44100);
  ASSERT_FALSE(empty.ok());
  // The empty case is compared as a whole AudioError value, not only by its message.
  EXPECT_EQ(empty.error(), AudioError::decode("empty audio buffer"));
}

}  // namespace
}  // namespace quorel
