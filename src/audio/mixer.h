// The four-bus mixer of one engine instance: voices with fades, loops, pan and
// voice, bus and master gains, rendered to interleaved stereo float frames.
// Touched only under the engine's main mutex; it has no lock of its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio/decode.h"
#include "audio/voice_feed.h"

namespace quorel {

inline constexpr std::uint8_t kMixerBusMusic = 0;
inline constexpr std::uint8_t kMixerBusEffect = 1;
inline constexpr std::uint8_t kMixerBusVoice = 2;
inline constexpr std::uint8_t kMixerBusSpare = 3;
inline constexpr std::size_t kMixerBusCount = 4;
inline constexpr std::uint32_t kMinMixerRate = 8000;

// The gain of a settings-INI volume: 0.26 dB per step below 176 (gain 1.0).
float ini_volume_gain(std::int32_t volume, std::int32_t offset);

enum class FadeKind : std::uint8_t { FadeIn = 0, FadeOutStop = 1, Steady = 2 };
enum class VoiceState : std::uint8_t { Playing = 0, Paused = 1, Finished = 2 };

// Where a sound loops, in frames of the source sound.
struct LoopSpec {
  enum class Kind : std::uint8_t { Off, Whole, Points };
  Kind kind = Kind::Off;
  std::uint64_t start = 0;
  std::optional<std::uint64_t> end;

  static LoopSpec off() { return {}; }
  static LoopSpec whole() { return {Kind::Whole, 0, std::nullopt}; }
  static LoopSpec points(std::uint64_t s, std::optional<std::uint64_t> e) {
    return {Kind::Points, s, e};
  }
};

struct MixerVoice {
  std::optional<std::uint64_t> key;
  std::optional<std::uint64_t> loop_start;  // output frames; loops only with both
  std::optional<std::uint64_t> loop_end;
  PcmSamples pcm;  // interleaved stereo at the mixer's rate
  // A streamed voice's source: `pcm` grows ahead of `position` until the
  // feed is finished; `frames` is what `pcm` holds so far.
  std::shared_ptr<VoiceFeed> feed;
  LoopSpec loop_spec;  // kept until the feed knows the sound's length
  std::uint64_t fade_elapsed = 0;
  std::uint64_t fade_frames = 0;
  float fade_start = 0.0f;
  float fade_target = 0.0f;
  FadeKind fade_kind = FadeKind::Steady;
  std::uint64_t id = 0;
  std::uint64_t frames = 0;
  std::uint64_t position = 0;
  float volume = 0.0f;
  float pan = 0.0f;
  VoiceState state = VoiceState::Playing;
  std::uint8_t bus = 0;
};

struct PlayRequest {
  std::optional<std::uint64_t> key;
  LoopSpec loop_spec;
  float volume = 1.0f;   // clamped to 0..2 on use
  float pan = 0.0f;      // clamped to -1..1 on use
  float fade_in = 0.0f;  // seconds; 0 or less: none
  std::uint8_t bus = kMixerBusMusic;
};

struct VoiceSnapshot {
  std::optional<std::uint64_t> key;
  std::uint64_t id = 0;
  std::uint64_t position = 0;
  std::uint64_t frames = 0;
  float volume = 0.0f;  // effective volume
  float pan = 0.0f;
  bool fading = false;
  VoiceState state = VoiceState::Playing;
  std::uint8_t bus = 0;
  bool operator==(const VoiceSnapshot&) const = default;
};

struct MixerSnapshot {
  std::vector<VoiceSnapshot> voices;
  std::uint32_t sample_rate = 0;
  float master_gain = 1.0f;
  std::array<float, kMixerBusCount> bus_gain{};
  float duck_gain = 1.0f;
  bool master_muted = false;
  std::array<bool, kMixerBusCount> bus_muted{};
  bool operator==(const MixerSnapshot&) const = default;
};

class Mixer {
 public:
  // `sample_rate` is raised to at least 8000; bus gains are clamped to 0..2.
  explicit Mixer(std::uint32_t sample_rate,
                 std::array<float, kMixerBusCount> bus_gain = {1.0f, 1.0f, 1.0f, 1.0f});

  // Starts a sound and returns its voice id. A key replaces the voices with
  // that key on the same bus. Fails only when the converted sound would pass
  // the size limit; then nothing changes.
  Result<std::uint64_t, AudioError> play(DecodedAudio decoded, const PlayRequest& request);
  // The same for a sound converted as it plays: starting costs nothing of
  // its length; the frames mixed are those play() would mix. The request's
  // loop points are in frames of the stream's source.
  std::uint64_t play_stream(std::shared_ptr<VoiceFeed> feed, const PlayRequest& request);

  // 2n interleaved stereo samples, each in -1..1.
  std::vector<float> render(std::uint64_t frames);
  // The same into `out` (2 * frames samples), without allocating.
  void render_into(float* out, std::uint64_t frames);

  void remove_voice(std::uint64_t id);
  void stop_bus(std::uint8_t bus);
  void stop_voice_bus() { stop_bus(kMixerBusVoice); }
  void fade_to(std::uint64_t id, float seconds, float target);
  void fade_out_and_stop(std::uint64_t id, float seconds);
  void pause_voice(std::uint64_t id);
  bool is_bus_playing(std::uint8_t bus) const;
  static float effective_volume(const MixerVoice& voice);

  void set_bus_gain(std::uint8_t bus, float gain);
  void set_master_gain(float gain);
  void set_master_muted(bool muted) { master_muted_ = muted; }

  MixerSnapshot snapshot() const;
  std::uint32_t sample_rate() const { return sample_rate_; }
  const std::vector<MixerVoice>& voices() const { return voices_; }

 private:
  MixerVoice* find(std::uint64_t id);
  MixerVoice& add_voice(MixerVoice voice, const PlayRequest& request);
  // Streamed voices converted far enough for a block of `frames`.
  void feed_voices(std::uint64_t frames);
  std::uint64_t seconds_to_frames(float seconds) const;
  std::uint64_t bus2_playing_prefix(std::uint64_t frames) const;
  void mix_voice(MixerVoice& v, float* out, std::uint64_t frames, float master,
                 const float* duck) const;

  std::vector<MixerVoice> voices_;
  std::array<float, kMixerBusCount> bus_gain_{};
  float duck_level_ = 1.0f;
  float duck_time_ = 0.0f;
  std::uint64_t next_id_ = 1;
  std::array<bool, kMixerBusCount> bus_muted_{};
  std::uint32_t sample_rate_ = kMinMixerRate;
  float master_gain_ = 1.0f;
  float duck_gain_ = 1.0f;
  bool master_muted_ = false;
  std::vector<float> duck_scratch_;  // per-frame music-bus duck gain of one render
};

}  // namespace quorel
