// Streamed voices against whole conversions: the mixer's output must not
// change with the way a sound reaches it.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/mixer.h"
#include "audio/sound_stream.h"
#include "audio/voice_feed.h"
#include "fixtures/audio/vorbis_fixture.h"
#include "test_support.h"

namespace quorel {
namespace {

namespace fx = fixtures::audio;

// Encodes a 440 Hz sine of amplitude 0.4 as Ogg Vorbis, with optional comment tags such as loop
// points.
Bytes ogg_tone(std::uint64_t frames, int channels, long rate,
               const std::vector<std::string>& comments = {}) {
  const auto wave = fx::sine_wave(frames, channels, rate, 440.0, 0.4f);
  const auto ogg = fx::encode_ogg_vorbis(wave, channels, rate, comments);
  return Bytes(ogg.begin(), ogg.end());
}

Bytes data_file(const char* name) {
  const auto bytes = testing_audio::read_data_file(name);
  return Bytes(bytes.begin(), bytes.end());
}

// Returns null, after recording a failure, when opening fails or when the format is not streamed.
// keep is handed to VoiceFeed and, as a later test shows, decides whether take_decoded returns the
// full decode.
std::shared_ptr<VoiceFeed> feed_of(const Bytes& bytes, const char* hint, std::uint32_t rate,
                                   std::size_t keep = 0) {
  auto opened = open_sound_stream(bytes, hint);
  EXPECT_TRUE(opened && opened.value());
  if (!opened || !opened.value()) return nullptr;
  OpenedStream& s = *opened.value();
  return std::make_shared<VoiceFeed>(std::move(s.stream), s.loop_points, rate, keep);
}

TEST(VoiceFeed, StreamedVoicesMixAsWholeConversionsDo) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* hint;
    std::uint32_t mixer_rate;
    LoopSpec loop;
    std::uint64_t block;
  };
  // The cases vary the resampling direction, the loop mode (including a loop start past the end of
  // a 4000-frame sound) and the block size, so block edges fall at different points of the loop.
  const Case cases[] = {
      {"mono 22.05k up to 44.1k", ogg_tone(20000, 1, 22050), "ogg", 44100, LoopSpec::off(), 735},
      {"stereo at its own rate, whole loop", ogg_tone(15000, 2, 44100), "ogg", 44100,
       LoopSpec::whole(), 1000},
      {"loop points, 48k", ogg_tone(20000, 1, 22050), "ogg", 48000, LoopSpec::points(1000, 5000),
       512},
      {"loop start only, 32k down to 22.05k", ogg_tone(16000, 2, 32000), "ogg", 22050,
       LoopSpec::points(3000, std::nullopt), 4096},
      {"loop start past the end", ogg_tone(4000, 1, 22050), "ogg", 44100,
       LoopSpec::points(9000, 9500), 700},
      {"mp3", data_file("tone_22k.mp3"), "mp3", 44100, LoopSpec::whole(), 735},
      {"mp3 without tag, one block", data_file("tone_8k_notag.mp3"), "mp3", 44100,
       LoopSpec::off(), 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto whole = decode_audio(c.bytes, c.hint, c.mixer_rate);
    ASSERT_TRUE(whole);
    PlayRequest request;
    request.loop_spec = c.loop;
    request.volume = 0.8f;
    Mixer a(c.mixer_rate);
    Mixer b(c.mixer_rate);
    ASSERT_TRUE(a.play(whole.value(), request));
    // Mixer a gets the whole decode and mixer b a streamed feed of the same bytes. The request is
    // shared, so only the delivery differs.
    b.play_stream(feed_of(c.bytes, c.hint, c.mixer_rate), request);
    const std::uint64_t frames = whole.value().samples.size() / whole.value().channels;
    // Renders enough blocks for three passes at the mixer rate, plus two. For example, 20000
    // frames at 22050 Hz into 44100 Hz with blocks of 735 gives 20000 × 3 × 2 / 735 = 163 blocks,
    // plus 2.
    const std::uint64_t blocks = frames * 3 * c.mixer_rate / whole.value().sample_rate / c.block + 2;
    for (std::uint64_t i = 0; i < blocks; ++i) {
      const std::vector<float> x = a.render(c.block);
      const std::vector<float> y = b.render(c.block);
      // The comparison is byte for byte, so any rounding difference between the two paths fails.
      ASSERT_EQ(0, std::memcmp(x.data(), y.data(), x.size() * sizeof(float))) << "block " << i;
      ASSERT_EQ(a.voices().size(), b.voices().size()) << "block " << i;
    }
    if (!a.voices().empty()) {
      // A loop that ends early never needs the rest of the sound.
      if (!b.voices()[0].feed) {
        // Frame totals are compared only once b's voice has dropped its feed.
        EXPECT_EQ(a.voices()[0].frames, b.voices()[0].frames);
      }
      EXPECT_EQ(a.voices()[0].loop_start, b.voices()[0].loop_start);
      EXPECT_EQ(a.voices()[0].loop_end, b.voices()[0].loop_end);
    }
  }
}

TEST(VoiceFeed, KeepsTheWholeDecodeOnlyWhenItFits) {
  const Bytes ogg = ogg_tone(12000, 2, 22050, {"LOOPSTART=100", "LOOPLENGTH=2000"});
  const auto whole = decode_audio(ogg, "ogg", 44100);
  ASSERT_TRUE(whole);
  // 12000 stereo frames are 24000 samples, so only keep = 100000 is large enough to hold the
  // decode.
  for (const std::size_t keep : {std::size_t{0}, std::size_t{1000}, std::size_t{100000}}) {
    auto feed = feed_of(ogg, "ogg", 44100, keep);
    ASSERT_TRUE(feed);
    PcmSamples pcm;
    EXPECT_FALSE(feed->take_decoded());  // not before the end
    // 100 frames are asked for. The feed gives at least that (over 200 samples) but stops short of
    // the whole sound.
    feed->fill(pcm, 100);
    EXPECT_FALSE(feed->finished());
    EXPECT_GT(pcm.size(), 200u);
    EXPECT_LT(pcm.size(), whole.value().samples.size());  // only a little ahead
    // A near-maximum request drains the stream.
    feed->fill(pcm, UINT64_MAX - 1);
    ASSERT_TRUE(feed->finished());
    EXPECT_EQ(feed->total_frames(), pcm.size() / 2);
    EXPECT_EQ(pcm, to_stereo_at_rate(whole.value(), 44100).value());
    const auto kept = feed->take_decoded();
    if (keep >= whole.value().samples.size()) {
      ASSERT_TRUE(kept);
      EXPECT_EQ(kept->samples, whole.value().samples);
      EXPECT_EQ(kept->sample_rate, 22050u);
      EXPECT_EQ(kept->channels, 2u);
      EXPECT_EQ(kept->loop_points, whole.value().loop_points);
      EXPECT_FALSE(feed->take_decoded());  // once
    } else {
      EXPECT_FALSE(kept);
    }
  }
}

TEST(VoiceFeed, OpensOnlyVorbisAndMp3AndFailsAsTheWholeDecodeDoes) {
  // WAV and tiny inputs are decoded whole.
  auto wav = open_sound_stream(data_file("tone_8k_mono16.wav"), "wav");
  ASSERT_TRUE(wav);
  EXPECT_FALSE(wav.value());
  // Six bytes that start with OggS still open successfully, but without a stream.
  auto tiny = open_sound_stream(Bytes{'O', 'g', 'g', 'S', 0, 0}, "ogg");
  ASSERT_TRUE(tiny);
  EXPECT_FALSE(tiny.value());
  // A broken Vorbis header: the same error as a whole decode.
  Bytes broken = ogg_tone(4000, 1, 22050);
  // Cutting the data to 60 bytes cuts the Vorbis header short.
  broken.resize(60);
  const auto streamed = open_sound_stream(broken, "ogg");
  const auto decoded = decode_audio(broken, "ogg", 44100);
  ASSERT_FALSE(streamed);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(streamed.error().message(), decoded.error().message());
}

TEST(VoiceFeed, ACachedDecodeReadsBackUnchanged) {
  DecodedAudio sound;
  sound.sample_rate = 8000;
  sound.channels = 3;
  for (int i = 0; i < 3 * 5000; ++i) sound.samples.push_back(static_cast<float>(i % 97) / 97.0f);
  // A three-channel sound of 5000 frames at 8000 Hz, wrapped by stream_of without loop points.
  VoiceFeed feed(stream_of(sound), std::nullopt, 44100, 0);
  PcmSamples pcm;
  // Targets grow by 333 frames starting from 0, so the first fill asks for nothing.
  for (std::uint64_t need = 0; !feed.finished(); need += 333) feed.fill(pcm, need);
  EXPECT_EQ(pcm, to_stereo_at_rate(sound, 44100).value());
}

}  // namespace
}  // namespace quorel
