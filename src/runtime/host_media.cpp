// Sounds as the scripts drive them: a file found under its candidate names,
// decoded once and kept in the sound cache, started on its bus's mixer bus
// with the level and loop the game's settings give, and remembered per
// (bus, channel) so later stops, fades, pauses and busy queries find it.
#include <algorithm>

#include "common/file_names.h"
#include "common/format.h"
#include "encoding/unicode.h"
#include "ini/ini.h"
#include "runtime/runtime_host.h"
#include "runtime/script_mappings.h"

namespace quorel {

namespace {

// Sounds up to this many samples are kept decoded; longer ones (a few
// minutes of music) are decoded on every play rather than held.
constexpr std::size_t kCachedSoundSamples = 4'000'000;
// Cached sounds from this many samples on (about ten seconds of stereo) are
// converted as they play rather than before.
constexpr std::size_t kStreamedSamples = 1'000'000;
// The quietest target of a fade-in: -50 dB.
constexpr float kQuietestFadeIn = 0.0031622776f;

std::string_view bus_name(AudioBus bus) {
  switch (bus) {
    case AudioBus::Music:
      return "Music";
    case AudioBus::Effect:
      return "Effect";
    case AudioBus::HEffect:
      return "HEffect";
    case AudioBus::Voice:
      return "Voice";
  }
  return "Effect";
}

// The level every sound of the bus starts at, from the game's settings.
float base_gain(const GameSettings& s, AudioBus bus) {
  switch (bus) {
    case AudioBus::Music:
      return s.music_ismusic ? ini_volume_gain(s.music_volume, 3) : 0.0f;
    case AudioBus::Effect:
      return s.effect_iseffect ? ini_volume_gain(s.effect_volume, 3) : 0.0f;
    case AudioBus::HEffect:
      return s.effect_isheffect ? ini_volume_gain(s.effect_hvolume, 7) : 0.0f;
    case AudioBus::Voice:
      return s.voice_isvoice ? ini_volume_gain(s.voice_volume, 3) : 0.0f;
  }
  return 0.0f;
}

std::optional<std::string_view> extension_hint(std::string_view name) {
  const std::string_view dot_ext = split_extension(name).dot_extension;
  if (dot_ext.empty()) return std::nullopt;
  const std::string_view ext = dot_ext.substr(1);
  if (!is_valid_utf8(ext)) return std::nullopt;
  return ext;
}

LoopSpec loop_for(AudioBus bus, const DecodedAudio& sound, bool looping) {
  if (bus == AudioBus::Voice) return LoopSpec::off();
  if (sound.loop_points) return LoopSpec::points(sound.loop_points->start, sound.loop_points->end);
  return looping ? LoopSpec::whole() : LoopSpec::off();
}

std::string decode_failure(std::string_view file_name, const AudioError& error) {
  return format("audio decode failed ({}): {}", file_name, error.message());
}

float seconds_of(std::int32_t ms) { return static_cast<float>(std::max(ms, 0)) / 1000.0f; }

}  // namespace

std::pair<ResourceKind, std::vector<std::string>> audio_file_candidates(AudioBus bus,
                                                                        std::string_view name) {
  const ResourceKind kind = bus == AudioBus::Music   ? ResourceKind::Music
                            : bus == AudioBus::Voice ? ResourceKind::Voice
                                                     : ResourceKind::Effect;
  // Voices are mostly Ogg Vorbis, music and effects mostly WAV.
  static constexpr std::string_view kVoiceExtensions[] = {".ogg", ".wav"};
  static constexpr std::string_view kOtherExtensions[] = {".wav", ".ogg"};
  const auto& extensions = bus == AudioBus::Voice ? kVoiceExtensions : kOtherExtensions;
  return {kind, file_name_candidates(name, extensions, OwnExtension::Alone)};
}

void RuntimeHost::audio_command(AudioBus bus, const AudioCommand& command) {
  const float gain = base_gain(files.settings, bus);
  if (const auto* play = std::get_if<AudioCommand::Play>(&command.form)) {
    play_sound(bus, *play, gain);
  } else if (const auto* stop = std::get_if<AudioCommand::Stop>(&command.form)) {
    free_channel(bus, stop->channel);
  } else if (const auto* out = std::get_if<AudioCommand::FadeOut>(&command.form)) {
    if (const auto id = channel_voice(bus, out->channel)) {
      audio.mixer.fade_out_and_stop(*id, seconds_of(out->fade_ms));
    }
  } else if (const auto* in = std::get_if<AudioCommand::FadeIn>(&command.form)) {
    if (const auto id = channel_voice(bus, in->channel)) {
      audio.mixer.fade_to(*id, seconds_of(in->fade_ms), std::max(gain, kQuietestFadeIn));
    }
  } else if (const auto* pause = std::get_if<AudioCommand::Pause>(&command.form)) {
    if (const auto id = channel_voice(bus, pause->channel)) audio.mixer.pause_voice(*id);
  }
}

std::optional<std::uint64_t> RuntimeHost::channel_voice(AudioBus bus, std::int32_t channel) const {
  const auto it = audio.channel_voices.find({bus, channel});
  if (it == audio.channel_voices.end()) return std::nullopt;
  const auto& voices = audio.mixer.voices();
  const bool present = std::any_of(voices.begin(), voices.end(),
                                   [&](const MixerVoice& v) { return v.id == it->second; });
  return present ? std::optional(it->second) : std::nullopt;
}

void RuntimeHost::free_channel(AudioBus bus, std::int32_t channel) {
  if (const auto it = audio.channel_voices.find({bus, channel}); it != audio.channel_voices.end()) {
    audio.mixer.remove_voice(it->second);
    audio.channel_voices.erase(it);
  }
  audio.channel_tracks.erase({bus, channel});
}

void RuntimeHost::play_sound(AudioBus bus, const AudioCommand::Play& play, float gain) {
  free_channel(bus, play.channel);
  const auto [kind, candidates] = audio_file_candidates(bus, play.file_name);

  // Skipping passes over one-shot sounds; music and loops keep playing.
  if (scene.skip_active && bus != AudioBus::Music && !play.looping) {
    if (std::any_of(candidates.begin(), candidates.end(),
                    [this](const std::string& c) { return files.assets.exists_any(c); })) {
      saturating_increment(stats.audio_plays);
    }
    return;
  }

  const std::string key = format("{}:{}", bus_name(bus), ascii_lower(play.file_name));
  keep_finished_streams();
  PlayRequest request;
  request.key = static_cast<std::uint64_t>(std::max(play.channel, 0));
  request.volume = gain;
  request.bus = mixer_bus_of(bus);

  // Long sounds are converted as they play, so that starting one does not
  // stall the tick: a cached decode is read back, an Ogg Vorbis or MP3 file
  // decoded a block ahead of the voice (and kept once whole when it fits the
  // cache); a short WAV is decoded and converted at once.
  std::optional<std::uint64_t> id;
  if (const CachedSound* cached = audio.sound_cache.find(key)) {
    const DecodedAudio& sound = cached->audio;
    request.loop_spec = loop_for(bus, sound, play.looping);
    if (sound.samples.size() >= kStreamedSamples) {
      auto feed = std::make_shared<VoiceFeed>(stream_of(sound), sound.loop_points,
                                              audio.mixer.sample_rate(), 0);
      id = audio.mixer.play_stream(feed, request);
      audio.follow_stream(std::nullopt, cached->file_name, std::move(feed));
    } else {
      auto played = audio.mixer.play(sound, request);
      if (!played) {
        log(decode_failure(cached->file_name, played.error()));
        return;
      }
      id = *played;
    }
  } else {
    auto found = find_sound_file(kind, candidates, play.file_name);
    if (!found) return;
    auto& [candidate, bytes] = *found;
    auto opened = open_sound_stream(bytes, extension_hint(candidate));
    if (!opened) {
      log(decode_failure(candidate, opened.error()));
      return;
    }
    if (opened.value()) {
      OpenedStream& stream = *opened.value();
      DecodedAudio shape;  // what the loop choice looks at
      shape.loop_points = stream.loop_points;
      request.loop_spec = loop_for(bus, shape, play.looping);
      auto feed = std::make_shared<VoiceFeed>(std::move(stream.stream), stream.loop_points,
                                              audio.mixer.sample_rate(), kCachedSoundSamples);
      id = audio.mixer.play_stream(feed, request);
      audio.follow_stream(key, candidate, std::move(feed));
    } else {
      auto decoded = decode_audio(bytes, extension_hint(candidate), audio.output_sample_rate);
      if (!decoded) {
        log(decode_failure(candidate, decoded.error()));
        return;
      }
      DecodedAudio& sound = decoded.value();
      if (sound.samples.size() <= kCachedSoundSamples) {
        audio.sound_cache.insert(key, CachedSound{sound, candidate}, sound.samples.size() * sizeof(float));
      }
      request.loop_spec = loop_for(bus, sound, play.looping);
      auto played = audio.mixer.play(std::move(sound), request);
      if (!played) {
        log(decode_failure(candidate, played.error()));
        return;
      }
      id = *played;
    }
  }

  const bool loops = request.loop_spec.kind != LoopSpec::Kind::Off;
  audio.channel_voices[{bus, play.channel}] = *id;
  audio.channel_tracks[{bus, play.channel}] = ChannelTrack{play.file_name, loops};
  saturating_increment(stats.audio_plays);
}

void RuntimeHost::keep_finished_streams() {
  audio.keep_finished_streams([this](const std::string& file_name, const AudioError& error) {
    log(decode_failure(file_name, error));
  });
}

void RuntimeHost::trim_caches() {
  scene.image_cache.clear();
  audio.trim_sound_cache();
  if (dialogue.text_renderer.get()) dialogue.text_renderer.unrevised()->reset_caches();
}

std::optional<std::pair<std::string, Bytes>> RuntimeHost::find_sound_file(
    ResourceKind kind, const std::vector<std::string>& candidates, const std::string& file_name) {
  for (const std::string& candidate : candidates) {
    auto bytes = files.assets.open_any(kind, candidate);
    if (!bytes) continue;
    return std::pair(candidate, std::move(*bytes));
  }
  files.assets.record_miss(kind, file_name);
  return std::nullopt;
}

bool RuntimeHost::audio_busy(AudioBus bus, std::int32_t channel, bool) {
  if (channel < 0) return audio.mixer.is_bus_playing(mixer_bus_of(bus));
  const auto it = audio.channel_voices.find({bus, channel});
  if (it == audio.channel_voices.end()) return false;
  const auto& voices = audio.mixer.voices();
  const bool playing = std::any_of(voices.begin(), voices.end(), [&](const MixerVoice& v) {
    return v.id == it->second && v.state == VoiceState::Playing;
  });
  if (playing) return true;
  // Finished, removed or paused: the channel is free again.
  audio.channel_voices.erase(it);
  audio.channel_tracks.erase({bus, channel});
  return false;
}

}  // namespace quorel
