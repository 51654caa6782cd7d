/*
 * Decodes committed audio fixtures and generated Ogg streams, checking the detected format, rate,
 * channel count, exact frame count, loop points and closeness to a known sine. Other tests feed
 * one decode through to_stereo_at_rate, through open_sound_stream and a VoiceFeed, and under two
 * fill patterns, requiring equal samples each time. Further tests cover chained Ogg and joined MP3
 * streams that change layout partway, broken or unsupported input, and the size limit on converted
 * output.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/decode.h"
#include "audio/sound_stream.h"
#include "audio/voice_feed.h"
#include "common/overwrite_buffer.h"
#include "fixtures/audio/vorbis_fixture.h"
#include "test_support.h"

namespace quorel {
namespace {

using fixtures::audio::ByteVec;
using testing_audio::bytes_of;
using testing_audio::read_data_file;

// Root-mean-square difference between channel `ch` of a decoded sound and a
// sine, over frames [from, to), allowing the decoder's small shifts.
double rms_error_to_sine(const DecodedAudio& a, int ch, double freq, double amplitude,
                         std::uint64_t from, std::uint64_t to) {
  // Frame f lies at time f / sample_rate. Samples are interleaved, so channel ch of frame f sits
  // at index f * channels + ch.
  double sum = 0;
  for (std::uint64_t f = from; f < to; ++f) {
    const double want = amplitude * std::sin(2 * 3.14159265358979323846 * freq * f / a.sample_rate);
    const double d = a.samples[f * a.channels + ch] - want;
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(DecodeFiles, CommittedFixtures) {
  struct Case {
    const char* file;
    AudioFormat format;
    std::uint32_t rate;
    std::uint16_t channels;
    std::uint64_t frames;
    std::optional<LoopPoints> loops;
    double max_rms;  // against a 440 Hz sine of amplitude 0.5 in channel 0
  };
  // frames counts per channel, so the sample count checked is frames times channels, for example
  // 22050 * 2 for the stereo Ogg.
  const std::vector<Case> cases = {
      {"tone_8k_mono16.wav", AudioFormat::Wav, 8000, 1, 2000, std::nullopt, 0.001},
      {"tone_smpl.wav", AudioFormat::Wav, 8000, 1, 2000, LoopPoints{500, 1500}, 0.001},
      {"tone_loop.ogg", AudioFormat::Ogg, 22050, 1, 22050, LoopPoints{4410, 13230}, 0.05},
      {"stereo_44k.ogg", AudioFormat::Ogg, 44100, 2, 22050, std::nullopt, 0.05},
      // The info frame's delay and padding are cut: exactly the source length.
      {"tone_22k.mp3", AudioFormat::Mp3, 22050, 1, 22050, std::nullopt, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto bytes = read_data_file(c.file);
    ASSERT_FALSE(bytes.empty());
    auto r = decode_audio(bytes_of(bytes), std::nullopt, 44100);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->format, c.format);
    EXPECT_EQ(r->sample_rate, c.rate);
    EXPECT_EQ(r->channels, c.channels);
    EXPECT_EQ(r->samples.size(), c.frames * c.channels);
    EXPECT_EQ(r->loop_points, c.loops);
    const std::uint64_t frames = r->samples.size() / r->channels;
    // The first and last tenth of the frames are left out of the error check; a 2000-frame WAV is
    // compared over frames 200 to 1800.
    EXPECT_LT(rms_error_to_sine(*r, 0, 440, 0.5, frames / 10, frames - frames / 10), c.max_rms);
  }
}

// Whole decodes, stereo conversion, streamed reads and a voice's feed grow
// their buffers without clearing them: the samples are the same whatever the
// fresh memory held.
TEST(DecodeFiles, SamplesDoNotDependOnFreshMemory) {
  for (const char* file : {"tone_8k_mono16.wav", "stereo_44k.ogg", "tone_22k.mp3"}) {
    SCOPED_TRACE(file);
    const auto bytes = read_data_file(file);
    ASSERT_FALSE(bytes.empty());
    std::vector<PcmSamples> first;
    // Each file is decoded twice, with fresh memory pre-filled with 0xA5 and then 0x5A by
    // ScopedPattern. The second run's buffers must equal the first's.
    for (const std::uint8_t pattern : {0xA5, 0x5A}) {
      const overwrite_fill::ScopedPattern fill(pattern);
      std::vector<PcmSamples> got;
      auto whole = decode_audio_all(bytes_of(bytes), std::nullopt);
      ASSERT_TRUE(whole.ok()) << whole.error().message();
      auto stereo = to_stereo_at_rate(*whole, 48000);
      ASSERT_TRUE(stereo.ok());
      got.push_back(whole->samples);
      got.push_back(*stereo);
      auto opened = open_sound_stream(Bytes(bytes.begin(), bytes.end()), std::nullopt);
      ASSERT_TRUE(opened.ok());
      // When open_sound_stream yields no stream, one is built over the whole decode instead.
      std::unique_ptr<SoundStream> stream =
          *opened ? std::move((*opened)->stream) : stream_of(*whole);
      VoiceFeed feed(std::move(stream), std::nullopt, 48000, 0);
      PcmSamples fed;
      // The target passed to fill grows by 1000 each round until the feed is finished. The
      // collected output must match the one-shot stereo conversion at 48000 Hz.
      for (std::uint64_t need = 0; !feed.finished(); need += 1000) feed.fill(fed, need);
      EXPECT_EQ(fed, *stereo);
      got.push_back(std::move(fed));
      if (first.empty()) {
        first = std::move(got);
      } else {
        EXPECT_EQ(got, first);
      }
    }
  }
}

TEST(DecodeFiles, StereoOggKeepsChannelOrder) {
  const auto bytes = read_data_file("stereo_44k.ogg");
  auto r = decode_audio(bytes_of(bytes), "ogg", 44100);
  ASSERT_TRUE(r.ok());
  double left = 0, right = 0;
  for (std::size_t i = 0; i + 1 < r->samples.size(); i += 2) {
    left += std::fabs(r->samples[i]);
    right += std::fabs(r->samples[i + 1]);
  }
  // Left energy must exceed a hundred times the right energy, so swapped channels fail. The +1
  // keeps the check from passing when both sums are zero.
  EXPECT_GT(left, 100 * right + 1);
}

TEST(DecodeFiles, Mp3WithoutInfoFrameDecodesWholeFrames) {
  const auto bytes = read_data_file("tone_22k_notag.mp3");
  auto r = decode_audio(bytes_of(bytes), std::nullopt, 44100);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->sample_rate, 22050u);
  EXPECT_EQ(r->channels, 1);
  // Without the info frame, nothing is cut: the result holds at least the 22050 source frames and
  // fewer than three 576-sample frames more.
  EXPECT_GE(r->samples.size(), 22050u);
  EXPECT_LT(r->samples.size(), 22050u + 3 * 576u);
}

TEST(DecodeFiles, Mp3ByHintWithLeadingJunk) {
  auto bytes = read_data_file("tone_22k_notag.mp3");
  bytes.insert(bytes.begin(), 40, 0x00);  // no sync at the start: the hint decides
  // Sniffing alone gives Unknown, yet with the ".mp3" hint the data still decodes as MP3.
  EXPECT_EQ(sniff_audio_format(bytes_of(bytes), std::nullopt), AudioFormat::Unknown);
  auto r = decode_audio(bytes_of(bytes), ".mp3", 44100);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->format, AudioFormat::Mp3);
  EXPECT_GE(r->samples.size(), 22050u);
}

TEST(DecodeFiles, BrokenStreamsFailWithDecodeErrors) {
  // An ID3 or OggS signature followed by filler must fail. For the MP3 case it must be a Decode
  // error; for the Ogg case only an Io error is ruled out.
  ByteVec id3_junk = {'I', 'D', '3'};
  id3_junk.resize(200, 0x07);
  auto mp3 = decode_audio_all(bytes_of(id3_junk), std::nullopt);
  ASSERT_FALSE(mp3.ok());
  EXPECT_EQ(mp3.error().kind, AudioError::Kind::Decode);

  ByteVec ogg_junk = {'O', 'g', 'g', 'S'};
  ogg_junk.resize(200, 0x07);
  auto ogg = decode_audio_all(bytes_of(ogg_junk), std::nullopt);
  ASSERT_FALSE(ogg.ok());
  EXPECT_NE(ogg.error().kind, AudioError::Kind::Io);
}

TEST(DecodeFiles, ChainedOggEndsWhereTheLayoutChanges) {
  const auto a = fixtures::audio::sine_wave(3000, 1, 8000, 200, 0.4f);
  const auto b = fixtures::audio::sine_wave(2000, 1, 8000, 300, 0.4f);
  const auto c = fixtures::audio::sine_wave(2000, 2, 11025, 300, 0.4f);
  ByteVec same = fixtures::audio::encode_ogg_vorbis(a, 1, 8000, {}, 1);
  const ByteVec second = fixtures::audio::encode_ogg_vorbis(b, 1, 8000, {}, 2);
  ByteVec changed = same;
  same.insert(same.end(), second.begin(), second.end());
  const ByteVec other = fixtures::audio::encode_ogg_vorbis(c, 2, 11025, {}, 3);
  changed.insert(changed.end(), other.begin(), other.end());

  // same joins two mono 8000 Hz streams into 3000 + 2000 = 5000 samples. changed follows the first
  // stream with a stereo 11025 Hz stream, so decoding stops after the first 3000 samples and keeps
  // that stream's rate and channels.
  auto joined = decode_audio_all(bytes_of(same), std::nullopt);
  ASSERT_TRUE(joined.ok()) << joined.error().message();
  EXPECT_EQ(joined->samples.size(), 5000u);

  auto cut = decode_audio_all(bytes_of(changed), std::nullopt);
  ASSERT_TRUE(cut.ok()) << cut.error().message();
  EXPECT_EQ(cut->sample_rate, 8000u);
  EXPECT_EQ(cut->channels, 1);
  EXPECT_EQ(cut->samples.size(), 3000u);
}

TEST(DecodeFiles, OggOfAnotherCodecHasNoSupportedTrack) {
  const std::string head = "OpusHead";
  ByteVec opus_head(head.begin(), head.end());
  opus_head.insert(opus_head.end(), {1, 1, 0x38, 0x01, 0x80, 0xBB, 0, 0, 0, 0, 0});
  // The first packet starts with OpusHead rather than a Vorbis header, so even with the opus hint
  // the decode reports no supported track.
  const ByteVec ogg = fixtures::audio::ogg_stream_of_packets({opus_head, ByteVec(20, 0)});
  auto r = decode_audio_all(bytes_of(ogg), "opus");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "unsupported audio format: no supported audio track");
}

TEST(DecodeFiles, Mp3EndsWhereTheRateChanges) {
  const auto first = read_data_file("tone_22k_notag.mp3");
  const auto second = read_data_file("tone_8k_notag.mp3");
  auto alone = decode_audio_all(bytes_of(first), std::nullopt);
  auto other = decode_audio_all(bytes_of(second), std::nullopt);
  ASSERT_TRUE(alone.ok());
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->sample_rate, 8000u);
  ByteVec joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  // The joined decode keeps the 22050 Hz layout. It is never longer than the first part decoded
  // alone, and falls short of it by at most two 576-sample frames.
  auto r = decode_audio_all(bytes_of(joined), std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->sample_rate, 22050u);
  EXPECT_EQ(r->channels, 1);
  // Nothing of the 8000 Hz part is read as 22050 Hz sound.
  EXPECT_LE(r->samples.size(), alone->samples.size());
  EXPECT_GE(r->samples.size() + 2 * 576, alone->samples.size());
}

TEST(ToStereoAtRate, RefusesResultsBeyondTheLimit) {
  DecodedAudio slow;
  slow.sample_rate = 1;
  slow.channels = 1;
  slow.samples.assign(5000, 0.25f);  // 5000 s at 1 Hz: 220.5 M frames at 44100 Hz
  // The limit applies to the converted output, not the input: 5000 input samples are small, but
  // their result at 44100 Hz is refused.
  auto r = to_stereo_at_rate(slow, 44100);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "audio decode error: decoded audio exceeds safety limit");
}

}  // namespace
}  // namespace quorel
