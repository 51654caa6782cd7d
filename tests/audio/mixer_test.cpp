/*
 * Tests Mixer. play takes a DecodedAudio and a PlayRequest and returns a voice id, with ids
 * starting at 1. render(n) advances every voice by n output frames and returns 2n interleaved
 * stereo samples. voices(), snapshot() and is_bus_playing expose the state the tests check
 * afterwards. The tests cover the ini_volume_gain curve, the minimum rate, fades, loop-point
 * mapping, key replacement, pausing, pan and gain clamps, clipping of the summed output, stopping
 * buses, and resampling when a sound starts. The helpers build mono sounds with known values so
 * outputs can be compared exactly.
 */
#include "audio/mixer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorel {
namespace {

// A sound whose every sample of frame f is `value(f)`.
template <class F>
DecodedAudio make_sound(std::uint64_t frames, std::uint32_t rate, std::uint16_t channels, F value) {
  // Fills frames * channels interleaved samples, writing the same value(f) into every channel of
  // frame f.
  DecodedAudio d;
  d.sample_rate = rate;
  d.channels = channels;
  d.samples.resize(frames * channels);
  for (std::uint64_t f = 0; f < frames; ++f) {
    for (std::uint16_t c = 0; c < channels; ++c) d.samples[f * channels + c] = value(f);
  }
  return d;
}

DecodedAudio constant(std::uint64_t frames, std::uint32_t rate, float v = 1.0f) {
  // Defaults to 1.0, so with unit gains the rendered value equals the voice's current volume.
  return make_sound(frames, rate, 1, [v](std::uint64_t) { return v; });
}

// Frame f of a ramp carries f / 1024 (exact in float for small f).
DecodedAudio ramp(std::uint64_t frames, std::uint32_t rate) {
  // Because every frame holds f / 1024, an output value shows exactly which source frame was
  // played.
  return make_sound(frames, rate, 1, [](std::uint64_t f) { return static_cast<float>(f) / 1024; });
}

// On failure it records the error and returns 0, so the calling test can go on. Ids start at 1, so
// 0 never names a voice in these tests.
std::uint64_t play_ok(Mixer& m, DecodedAudio d, const PlayRequest& r) {
  auto id = m.play(std::move(d), r);
  EXPECT_TRUE(id.ok());
  return id.ok() ? *id : 0;
}

// Takes the even indices of interleaved stereo. For the centred mono voices used here that is
// enough to follow the signal.
std::vector<float> left_channel(const std::vector<float>& stereo) {
  std::vector<float> out;
  for (std::size_t i = 0; i < stereo.size(); i += 2) out.push_back(stereo[i]);
  return out;
}

// Results reach exactly 1.0 at (176, 0) and stay at 1.0 for (173, 3), (500, 0) and INT32_MAX. Low
// and extreme negative inputs bottom out near 0.0052 instead of reaching zero.
TEST(IniVolumeGain, Curve) {
  struct Case {
    std::int32_t volume, offset;
    float expected;
  };
  const std::vector<Case> cases = {
      {173, 3, 1.0f},  {101, 3, 0.1159f},    {124, 7, 0.2600f},        {-5, 3, 0.0052f},
      {0, 0, 0.0052f}, {INT32_MAX, 3, 1.0f}, {INT32_MIN, -5, 0.0052f}, {500, 0, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.volume << "+" << c.offset);
    EXPECT_NEAR(ini_volume_gain(c.volume, c.offset), c.expected, 0.0001f);
  }
  EXPECT_EQ(ini_volume_gain(176, 0), 1.0f);
}

TEST(Mixer, RateIsAtLeast8000) {
  // Any requested rate below 8000, including 0, is raised to 8000.
  EXPECT_EQ(Mixer(0).sample_rate(), 8000u);
  EXPECT_EQ(Mixer(7999).sample_rate(), 8000u);
  EXPECT_EQ(Mixer(44100).sample_rate(), 44100u);
}

// A 0.5 s fade at 44100 Hz lasts 22050 frames, so frame k plays volume * k / 22050. Frame 11025
// gives 0.25, and frame 22050 reaches the full 0.5. After 22051 rendered frames the fade is over
// and the position equals the frames rendered.
TEST(Mixer, FadeInRisesLinearlyThenHolds) {
  Mixer m(44100);
  PlayRequest r;
  r.volume = 0.5f;
  r.fade_in = 0.5f;
  play_ok(m, constant(30000, 44100), r);
  ASSERT_EQ(m.voices()[0].fade_frames, 22050u);
  const auto out = left_channel(m.render(22051));
  for (std::uint64_t k : {0u, 1u, 11025u, 22049u}) {
    EXPECT_FLOAT_EQ(out[k], 0.5f * (static_cast<float>(k) / 22050.0f)) << k;
  }
  EXPECT_EQ(out[22050], 0.5f);
  const MixerSnapshot s = m.snapshot();
  ASSERT_EQ(s.voices.size(), 1u);
  EXPECT_FALSE(s.voices[0].fading);
  EXPECT_EQ(s.voices[0].volume, 0.5f);
  EXPECT_EQ(s.voices[0].position, 22051u);
}

TEST(Mixer, FadeOutAndStop) {
  {
    Mixer m(8000);
    const auto id = play_ok(m, constant(100, 8000), {});
    // A zero-length fade silences the voice from its next frame and removes it within that same
    // render.
    m.fade_out_and_stop(id, 0.0f);
    const auto out = m.render(4);
    EXPECT_EQ(out, std::vector<float>(8, 0.0f));  // never sounds again
    EXPECT_TRUE(m.voices().empty());
  }
  {
    Mixer m(8000);
    PlayRequest r;
    r.loop_spec = LoopSpec::whole();
    const auto id = play_ok(m, constant(100, 8000), r);
    m.render(10);
    // A 1 s fade at 8000 Hz spans 8000 frames. The first frame still plays at 1.0, frame 4000 at
    // 0.5, and frame 8000 is the last that sounds. The voice is looped so that it cannot end on
    // its own first.
    m.fade_out_and_stop(id, 1.0f);
    const auto first = left_channel(m.render(7999));
    EXPECT_EQ(first[0], 1.0f);
    EXPECT_FLOAT_EQ(first[4000], 0.5f);
    EXPECT_GT(first[7998], 0.0f);
    ASSERT_EQ(m.voices().size(), 1u);
    EXPECT_TRUE(m.snapshot().voices[0].fading);
    const auto last = left_channel(m.render(3));
    EXPECT_GT(last[0], 0.0f);  // frame 8000 of the fade still sounds
    EXPECT_EQ(last[1], 0.0f);
    EXPECT_TRUE(m.voices().empty());  // removed at the end of that render
  }
}

TEST(Mixer, FadeToMovesFromTheCurrentVolume) {
  Mixer m(8000);
  PlayRequest r;
  r.volume = 1.0f;
  r.loop_spec = LoopSpec::whole();
  const auto id = play_ok(m, constant(50, 8000), r);
  // The arguments are a duration in seconds and a target volume. 0.001 s at 8000 Hz is 8 frames,
  // and the fade moves from the current 1.0 toward 0.5, so frame 4 gives 0.75.
  m.fade_to(id, 0.001f, 0.5f);  // 8 frames
  const auto out = left_channel(m.render(10));
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[4], 0.75f);
  EXPECT_EQ(out[8], 0.5f);
  m.fade_to(id, 0.0f, 5.0f);  // immediate, capped at 2
  EXPECT_EQ(m.snapshot().voices[0].volume, 2.0f);
  m.fade_to(id, 0.0f, -1.0f);  // a negative volume would invert the sound
  EXPECT_EQ(m.snapshot().voices[0].volume, 0.0f);
  // Fading a paused voice changes its volume but leaves it paused.
  m.pause_voice(id);
  m.fade_to(id, 0.0f, 1.0f);
  EXPECT_EQ(m.snapshot().voices[0].state, VoiceState::Paused);
}

TEST(Mixer, LoopPointsInOutputFrames) {
  struct Case {
    const char* name;
    std::uint32_t source_rate;
    LoopSpec loop;
    std::optional<std::uint64_t> start, end;
  };
  // Every row uses 200 output frames. whole covers [0, 200). An end before the start becomes start
  // + 1. A start past the end is clamped to the last frame, 199, with end 200. An end past the end
  // is clamped to 200. A 4000 Hz source has its points doubled, 10..20 becoming 20..40, because
  // the sound is resampled to 8000.
  const std::vector<Case> cases = {
      {"off", 8000, LoopSpec::off(), std::nullopt, std::nullopt},
      {"whole", 8000, LoopSpec::whole(), 0, 200},
      {"points", 8000, LoopSpec::points(10, 20), 10, 20},
      {"no end", 8000, LoopSpec::points(10, std::nullopt), 10, 200},
      {"end before start", 8000, LoopSpec::points(100, 50), 100, 101},
      {"start beyond", 8000, LoopSpec::points(1000, std::nullopt), 199, 200},
      {"end beyond", 8000, LoopSpec::points(5, 900), 5, 200},
      {"scaled 4000->8000", 4000, LoopSpec::points(10, 20), 20, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mixer m(8000);
    PlayRequest r;
    r.loop_spec = c.loop;
    // Sizes the source so that it lasts 200 frames at the 8000 Hz output rate: 100 frames at 4000
    // Hz, for example.
    play_ok(m, constant(200 * c.source_rate / 8000, c.source_rate), r);
    EXPECT_EQ(m.voices()[0].loop_start, c.start);
    EXPECT_EQ(m.voices()[0].loop_end, c.end);
  }
}

TEST(Mixer, LoopPlaysToEndThenRepeats) {
  Mixer m(8000);
  PlayRequest r;
  r.loop_spec = LoopSpec::points(100, 50);  // end becomes 101: frame 100 repeats
  play_ok(m, ramp(200, 8000), r);
  const auto out = left_channel(m.render(105));
  // Frames 0 to 100 play once in order. After that the loop end of 101 sends the voice back to
  // 100, so 100/1024 repeats.
  for (std::uint64_t f = 0; f <= 100; ++f) ASSERT_EQ(out[f], f / 1024.0f) << f;
  for (std::uint64_t f = 101; f < 105; ++f) EXPECT_EQ(out[f], 100 / 1024.0f) << f;

  Mixer one(8000);
  r.loop_spec = LoopSpec::whole();
  // A one-frame sound looped whole repeats its single value forever. With no bus set the voice is
  // on the music bus, which still reports playing after 100000 frames.
  play_ok(one, constant(1, 8000, 0.25f), r);
  EXPECT_EQ(left_channel(one.render(5)), std::vector<float>(5, 0.25f));
  one.render(100000);
  EXPECT_TRUE(one.is_bus_playing(kMixerBusMusic));  // a looping voice never ends
}

TEST(Mixer, SoundEndsAndIsRemoved) {
  Mixer m(8000);
  play_ok(m, ramp(3, 8000), {});
  const auto out = left_channel(m.render(5));
  // A 3-frame ramp plays its frames, pads the rest of the render with zeros, and is removed as
  // soon as it ends.
  EXPECT_EQ(out, (std::vector<float>{0.0f, 1 / 1024.0f, 2 / 1024.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(m.voices().empty());
}

TEST(Mixer, KeyReplacesOnlyOnTheSameBus) {
  Mixer m(8000);
  PlayRequest r;
  r.key = 3;
  r.bus = kMixerBusEffect;
  const auto first = play_ok(m, constant(10, 8000), r);
  r.bus = kMixerBusVoice;
  const auto other_bus = play_ok(m, constant(10, 8000), r);
  PlayRequest unkeyed;
  unkeyed.bus = kMixerBusEffect;
  const auto plain = play_ok(m, constant(10, 8000), unkeyed);
  r.bus = kMixerBusEffect;
  const auto second = play_ok(m, constant(10, 8000), r);
  std::vector<std::uint64_t> ids;
  for (const auto& v : m.voices()) ids.push_back(v.id);
  // A key replaces only the voice with the same key on the same bus. The replacement is appended
  // after the other voices with a new id, while the other-bus voice and the unkeyed voice stay.
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{other_bus, plain, second}));
  EXPECT_NE(first, second);
}

TEST(Mixer, PausedVoiceKeepsPositionAndIsNotPlaying) {
  Mixer m(8000);
  PlayRequest r;
  r.bus = kMixerBusVoice;
  const auto id = play_ok(m, ramp(100, 8000), r);
  m.render(10);
  m.pause_voice(id);
  EXPECT_FALSE(m.is_bus_playing(kMixerBusVoice));
  // A paused voice adds nothing to the output and stays at the position where it was paused.
  EXPECT_EQ(m.render(5), std::vector<float>(10, 0.0f));
  ASSERT_EQ(m.voices().size(), 1u);
  EXPECT_EQ(m.voices()[0].position, 10u);
  m.remove_voice(id);
  EXPECT_TRUE(m.voices().empty());
}

TEST(Mixer, ZeroFrameSoundFinishesAtOnce) {
  Mixer m(8000);
  DecodedAudio empty;
  empty.sample_rate = 8000;
  empty.channels = 2;
  // A single sample of a two-channel sound is less than one frame, so the voice has zero frames.
  // It never counts as playing and is removed on the next render.
  empty.samples = {0.5f};  // less than one frame
  PlayRequest r;
  r.bus = kMixerBusVoice;
  play_ok(m, std::move(empty), r);
  EXPECT_FALSE(m.is_bus_playing(kMixerBusVoice));
  m.render(1);
  EXPECT_TRUE(m.voices().empty());
}

TEST(Mixer, PanAndGains) {
  struct Case {
    const char* name;
    float pan, volume, bus_gain, master;
    bool muted;
    float left, right;
  };
  // The pan rows show that both sides are full at centre. Panning attenuates only the far side, by
  // 1 - |pan|: 0.5 gives left 0.25 and right 0.5. Pan 7 is clamped to 1. Volume 9 is clamped to 2,
  // doubling the 0.5 sample to 1.0. A muted master silences everything.
  const std::vector<Case> cases = {
      {"centre", 0.0f, 1.0f, 1.0f, 1.0f, false, 0.5f, 0.5f},
      {"left only", -1.0f, 1.0f, 1.0f, 1.0f, false, 0.5f, 0.0f},
      {"half right", 0.5f, 1.0f, 1.0f, 1.0f, false, 0.25f, 0.5f},
      {"pan clamped", 7.0f, 1.0f, 1.0f, 1.0f, false, 0.0f, 0.5f},
      {"gains multiply", 0.0f, 0.5f, 0.5f, 2.0f, false, 0.25f, 0.25f},
      {"volume clamped", 0.0f, 9.0f, 1.0f, 1.0f, false, 1.0f, 1.0f},
      {"master muted", 0.0f, 1.0f, 1.0f, 1.0f, true, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mixer m(8000);
    m.set_bus_gain(kMixerBusEffect, c.bus_gain);
    m.set_master_gain(c.master);
    m.set_master_muted(c.muted);
    PlayRequest r;
    r.bus = kMixerBusEffect;
    r.pan = c.pan;
    r.volume = c.volume;
    play_ok(m, constant(4, 8000, 0.5f), r);
    const auto out = m.render(1);
    EXPECT_FLOAT_EQ(out[0], c.left);
    EXPECT_FLOAT_EQ(out[1], c.right);
  }
}

TEST(Mixer, SumIsClippedAndGainsClamped) {
  Mixer m(8000);
  play_ok(m, constant(4, 8000, 0.8f), {});
  play_ok(m, constant(4, 8000, 0.8f), {});
  PlayRequest neg;
  neg.bus = kMixerBusEffect;
  play_ok(m, constant(4, 8000, -0.8f), neg);
  play_ok(m, constant(4, 8000, -0.8f), neg);
  play_ok(m, constant(4, 8000, -0.8f), neg);
  const auto out = m.render(1);
  // Two voices of 0.8 and three of -0.8 sum to -0.8, which is inside [-1, 1]. The two +0.8 voices
  // on the music bus are not clipped to 1 before summing.
  EXPECT_FLOAT_EQ(out[0], -0.8f);  // clipping applies to the sum only
  Mixer loud(8000);
  play_ok(loud, constant(4, 8000, 0.8f), {});
  play_ok(loud, constant(4, 8000, 0.8f), {});
  // 0.8 + 0.8 = 1.6, which is clipped to 1.0.
  EXPECT_EQ(loud.render(1)[0], 1.0f);
  loud.set_bus_gain(kMixerBusMusic, 5.0f);
  loud.set_master_gain(-1.0f);
  loud.set_bus_gain(9, 1.0f);  // no such bus: ignored
  const MixerSnapshot s = loud.snapshot();
  // Bus gain 5 is clamped to 2 and master gain -1 to 0. The setting for bus 9 changed nothing.
  EXPECT_EQ(s.bus_gain[0], 2.0f);
  EXPECT_EQ(s.master_gain, 0.0f);
}

TEST(Mixer, StopBusAndSnapshot) {
  // The second constructor argument sets the starting gains of the four buses; index 0 is the
  // music bus.
  Mixer m(8000, {0.5f, 1.0f, 1.0f, 1.0f});
  PlayRequest r;
  r.key = 9;
  r.pan = -0.25f;
  r.volume = 0.75f;
  r.bus = kMixerBusVoice;
  play_ok(m, constant(10, 8000), r);
  PlayRequest music;
  music.fade_in = 1.0f;
  play_ok(m, constant(10, 8000), music);
  m.render(2);
  MixerSnapshot s = m.snapshot();
  EXPECT_EQ(s.sample_rate, 8000u);
  EXPECT_EQ(s.bus_gain, (std::array<float, 4>{0.5f, 1.0f, 1.0f, 1.0f}));
  ASSERT_EQ(s.voices.size(), 2u);
  EXPECT_EQ(s.voices[0], (VoiceSnapshot{9, 1, 2, 10, 0.75f, -0.25f, false, VoiceState::Playing,
                                        kMixerBusVoice}));
  EXPECT_TRUE(s.voices[1].fading);
  // The music voice's snapshot volume is its current fade level: after 2 of the 8000 frames of a 1
  // s fade, it is 2 / 8000.
  EXPECT_FLOAT_EQ(s.voices[1].volume, 2.0f / 8000.0f);
  EXPECT_EQ(s.duck_gain, 1.0f);
  // This stops only the voice bus; the music voice keeps playing until stop_bus.
  m.stop_voice_bus();
  EXPECT_FALSE(m.is_bus_playing(kMixerBusVoice));
  EXPECT_TRUE(m.is_bus_playing(kMixerBusMusic));
  m.stop_bus(kMixerBusMusic);
  EXPECT_TRUE(m.voices().empty());
}

TEST(Mixer, ResamplesWhenTheSoundStarts) {
  Mixer m(44100);
  const auto id = play_ok(m, ramp(10, 22050), {});
  // A 10-frame source at 22050 Hz becomes 20 frames at 44100 Hz. The odd output frames fall
  // halfway between source frames, giving 0.5/1024 and 1.5/1024.
  EXPECT_EQ(m.voices()[0].frames, 20u);
  const auto out = left_channel(m.render(4));
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.5f / 1024, 1.0f / 1024, 1.5f / 1024}));
  EXPECT_EQ(id, 1u);
}

}  // namespace
}  // namespace quorel
