/*
 * Checks that sniff_audio_format trusts the leading bytes over the name hint and falls back to the
 * hint only when no signature matches. It also checks that decode_audio follows the content in the
 * same way.
 */
#include <gtest/gtest.h>

#include "audio/decode.h"
#include "fixtures/audio/vorbis_fixture.h"
#include "test_support.h"

namespace quorel {
namespace {

using fixtures::audio::ByteVec;
using testing_audio::bytes_of;

TEST(SniffAudioFormat, ContentBeforeHint) {
  struct Case {
    const char* name;
    ByteVec bytes;
    std::optional<std::string_view> hint;
    AudioFormat expected;
  };
  // "RIFF", then four size bytes, then "WAVE". A copy one byte short is not recognised and, with
  // no hint, stays Unknown.
  const ByteVec riff = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'};
  // 0xFF followed by a byte of 0xE0 or more counts as frame sync. Hints ignore case and leading
  // dots, "oga" counts as Ogg, and a hint of dots only is Unknown.
  const std::vector<Case> cases = {
      {"OggS", {'O', 'g', 'g', 'S'}, "wav", AudioFormat::Ogg},
      {"RIFF WAVE", riff, "mp3", AudioFormat::Wav},
      {"RIFF cut", ByteVec(riff.begin(), riff.end() - 1), std::nullopt, AudioFormat::Unknown},
      {"ID3", {'I', 'D', '3'}, "ogg", AudioFormat::Mp3},
      {"frame sync", {0xFF, 0xFB, 0x90}, std::nullopt, AudioFormat::Mp3},
      {"sync edge 0xE0", {0xFF, 0xE0}, std::nullopt, AudioFormat::Mp3},
      {"not sync 0xDF", {0xFF, 0xDF}, std::nullopt, AudioFormat::Unknown},
      {"hint .OGG", {1, 2, 3, 4}, ".OGG", AudioFormat::Ogg},
      {"hint oga", {1, 2, 3, 4}, "oga", AudioFormat::Ogg},
      {"hint ..Wav", {1, 2, 3, 4}, "..Wav", AudioFormat::Wav},
      {"hint mp3", {}, "mp3", AudioFormat::Mp3},
      {"hint other", {1, 2, 3, 4}, "flac", AudioFormat::Unknown},
      {"hint dots only", {1, 2, 3, 4}, "...", AudioFormat::Unknown},
      {"no hint", {1, 2, 3, 4}, std::nullopt, AudioFormat::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sniff_audio_format(bytes_of(c.bytes), c.hint), c.expected);
  }
}

TEST(SniffAudioFormat, OggContentUnderWavNameDecodesAsOgg) {
  const auto samples = fixtures::audio::sine_wave(4000, 1, 8000, 300, 0.5f);
  const ByteVec ogg = fixtures::audio::encode_ogg_vorbis(samples, 1, 8000, {"LOOPSTART=10"});
  auto r = decode_audio(bytes_of(ogg), "wav", 44100);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->format, AudioFormat::Ogg);
  EXPECT_EQ(r->samples.size(), samples.size());
  // The LOOPSTART tag gives a loop start of 10 with no loop end.
  EXPECT_EQ(r->loop_points, (LoopPoints{10, std::nullopt}));
}

}  // namespace
}  // namespace quorel
