#include "audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quorel {
namespace {

// Clamp that also maps NaN to `lo`, so one bad value cannot poison the mix.
float clamp_gain(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

bool is_looping(const MixerVoice& v) { return v.loop_start && v.loop_end; }

#if defined(__GNUC__)
// Two stereo frames per vector; every lane does the scalar rule's own
// multiplications and addition, in the same order.
using F32x4 = float __attribute__((vector_size(16)));
#define QUOREL_MIX_VECTORS 1
#endif

// dst += src * k * factor for `frames` frames, k of frame i being gain(i).
template <class Gain>
[[gnu::always_inline]] inline void mix_frames(float* __restrict dst, const float* __restrict src,
                                              std::uint64_t frames, Gain gain, float left_factor,
                                              float right_factor) {
  std::uint64_t i = 0;
#if defined(QUOREL_MIX_VECTORS)
  const F32x4 factors = {left_factor, right_factor, left_factor, right_factor};
  for (; i + 2 <= frames; i += 2) {
    F32x4 s;
    F32x4 d;
    std::memcpy(&s, src + 2 * i, 16);
    std::memcpy(&d, dst + 2 * i, 16);
    const F32x4 kv = {gain(i), gain(i), gain(i + 1), gain(i + 1)};
    d += s * kv * factors;
    std::memcpy(dst + 2 * i, &d, 16);
  }
#endif
  for (; i < frames; ++i) {
    dst[2 * i] += src[2 * i] * gain(i) * left_factor;
    dst[2 * i + 1] += src[2 * i + 1] * gain(i) * right_factor;
  }
}

// k the same for every frame.
void mix_constant(float* __restrict dst, const float* __restrict src, std::uint64_t frames, float k,
                  float left_factor, float right_factor) {
  mix_frames(dst, src, frames, [k](std::uint64_t) { return k; }, left_factor, right_factor);
}

// One k per frame.
void mix_varying(float* __restrict dst, const float* __restrict src, std::uint64_t frames,
                 const float* __restrict k, float left_factor, float right_factor) {
  mix_frames(dst, src, frames, [k](std::uint64_t i) { return k[i]; }, left_factor, right_factor);
}

// Frames of a running fade worked out together; their gains come from
// Mixer::effective_volume with the same arithmetic.
constexpr std::uint64_t kFadeChunk = 64;

// Advances one voice over `n` output frames, mixing it into `out` when kMix is
// set. The per-frame order of the work is that of a frame-by-frame mix, but a
// voice without a running fade is done in runs of frames with a constant gain,
// and a fade in chunks of frames before its last one.
// Returns how many frames from the block start found the voice Playing.
template <bool kMix>
std::uint64_t run_voice(MixerVoice& v, float* __restrict out, std::uint64_t n, float bus_master,
                        const float* __restrict duck) {
  const float pan = clamp_gain(v.pan, -1.0f, 1.0f);
  const float left_factor = std::min(1.0f, std::max(0.0f, 1.0f - pan));
  const float right_factor = std::min(1.0f, std::max(0.0f, 1.0f + pan));
  const bool looping = is_looping(v);
  const float* pcm = v.pcm.data();
  float k[kFadeChunk];
  std::uint64_t f = 0;
  while (f < n && v.state == VoiceState::Playing) {
    if (v.frames == 0 || v.position >= v.frames) {
      v.state = VoiceState::Finished;  // checked at the frame's start: no sound
      return f + 1;
    }
    std::uint64_t limit = v.frames;
    if (looping) limit = std::min(limit, *v.loop_end);
    // Frames left before the loop end or the sound's end.
    const std::uint64_t room = limit > v.position ? limit - v.position : 1;
    float gain = 0;
    std::uint64_t run = 1;
    bool varying = false;
    if (v.fade_kind == FadeKind::Steady) {
      gain = v.volume;
      run = std::min(n - f, room);
    } else if (v.fade_elapsed + 1 < v.fade_frames) {
      // Before the fade's last frame: the gain follows effective_volume and
      // the fade goes on.
      run = std::min({n - f, room, v.fade_frames - 1 - v.fade_elapsed, kFadeChunk});
      const float from = v.fade_start;
      const float span = v.fade_target - v.fade_start;
      const auto total = static_cast<float>(v.fade_frames);
      for (std::uint64_t i = 0; i < run; ++i) {
        const auto done = static_cast<float>(v.fade_elapsed + i);
        const float g = from + span * std::min(1.0f, done / total);
        k[i] = duck == nullptr ? g * bus_master : g * (bus_master * duck[f + i]);
      }
      v.fade_elapsed += run;
      varying = true;
    } else {
      gain = Mixer::effective_volume(v);
      if (v.fade_elapsed < v.fade_frames) ++v.fade_elapsed;
      if (v.fade_elapsed >= v.fade_frames) {
        v.volume = v.fade_target;
        if (v.fade_kind == FadeKind::FadeOutStop) v.state = VoiceState::Finished;
        v.fade_kind = FadeKind::Steady;
      }
    }
    if constexpr (kMix) {
      const float* src = pcm + 2 * v.position;
      float* dst = out + 2 * f;
      if (varying) {
        mix_varying(dst, src, run, k, left_factor, right_factor);
      } else if (duck == nullptr) {
        mix_constant(dst, src, run, gain * bus_master, left_factor, right_factor);
      } else {
        // A gain per frame while the music bus's duck gain moves.
        for (std::uint64_t done = 0; done < run;) {
          const std::uint64_t part = std::min(run - done, kFadeChunk);
          for (std::uint64_t i = 0; i < part; ++i) k[i] = gain * (bus_master * duck[f + done + i]);
          mix_varying(dst + 2 * done, src + 2 * done, part, k, left_factor, right_factor);
          done += part;
        }
      }
    }
    v.position += run;
    f += run;
    if (looping && v.position >= *v.loop_end) {
      v.position = *v.loop_start;
    } else if (v.position >= v.frames) {
      v.state = VoiceState::Finished;  // this frame still sounded
    }
  }
  return f;
}

}  // namespace

float ini_volume_gain(std::int32_t volume, std::int32_t offset) {
  const std::int64_t sum = static_cast<std::int64_t>(volume) + offset;
  const std::int64_t c = std::clamp<std::int64_t>(sum, 0, 176);
  const auto exponent = static_cast<float>(26 * c - 4576) / 2000.0f;
  return std::pow(10.0f, exponent);
}

Mixer::Mixer(std::uint32_t sample_rate, std::array<float, kMixerBusCount> bus_gain)
    : sample_rate_(std::max(sample_rate, kMinMixerRate)) {
  for (std::size_t b = 0; b < kMixerBusCount; ++b) bus_gain_[b] = clamp_gain(bus_gain[b], 0, 2);
}

std::uint64_t Mixer::seconds_to_frames(float seconds) const {
  return round_to_count(static_cast<double>(seconds * static_cast<float>(sample_rate_)));
}

namespace {

// The loop of a voice of `frames` frames (in the mixer's rate) from the
// request's loop, in source frames scaled by `ratio`.
void set_loop(MixerVoice& voice, const LoopSpec& loop, double ratio, std::uint64_t frames) {
  voice.loop_start.reset();
  voice.loop_end.reset();
  if (frames > 0 && loop.kind == LoopSpec::Kind::Whole) {
    voice.loop_start = 0;
    voice.loop_end = frames;
  } else if (frames > 0 && loop.kind == LoopSpec::Kind::Points) {
    const std::uint64_t start =
        std::min(round_to_count(static_cast<double>(loop.start) * ratio), frames - 1);
    std::uint64_t end = frames;
    if (loop.end) {
      const std::uint64_t e = round_to_count(static_cast<double>(*loop.end) * ratio);
      end = e <= start ? start + 1 : std::min(e, frames);
    }
    voice.loop_start = start;
    voice.loop_end = end;
  }
}

// While a streamed voice's length is unknown, a loop that ends before it is
// already in force (the voice never gets past what is converted); a loop to
// the end waits for the length.
void set_streaming_loop(MixerVoice& voice, const LoopSpec& loop, double ratio) {
  voice.loop_start.reset();
  voice.loop_end.reset();
  if (loop.kind != LoopSpec::Kind::Points || !loop.end) return;
  set_loop(voice, loop, ratio, UINT64_MAX);
}

}  // namespace

Result<std::uint64_t, AudioError> Mixer::play(DecodedAudio decoded, const PlayRequest& request) {
  auto converted = to_stereo_at_rate(decoded, sample_rate_);
  if (!converted) return Err(std::move(converted).error());
  MixerVoice voice;
  voice.pcm = std::move(converted).value();
  voice.frames = voice.pcm.size() / 2;
  const double ratio =
      decoded.sample_rate == 0 ? 1.0 : static_cast<double>(sample_rate_) / decoded.sample_rate;
  set_loop(voice, request.loop_spec, ratio, voice.frames);
  return add_voice(std::move(voice), request).id;
}

std::uint64_t Mixer::play_stream(std::shared_ptr<VoiceFeed> feed, const PlayRequest& request) {
  MixerVoice voice;
  const std::uint32_t rate = feed ? feed->source_rate() : 0;
  const double ratio = rate == 0 ? 1.0 : static_cast<double>(sample_rate_) / rate;
  voice.loop_spec = request.loop_spec;
  if (feed && !feed->finished()) {
    set_streaming_loop(voice, request.loop_spec, ratio);
    voice.feed = std::move(feed);
    // Playing until the feed says how long the sound is.
    voice.frames = 1;
    MixerVoice& added = add_voice(std::move(voice), request);
    added.frames = 0;
    added.state = VoiceState::Playing;
    return added.id;
  }
  return add_voice(std::move(voice), request).id;
}

MixerVoice& Mixer::add_voice(MixerVoice voice, const PlayRequest& request) {
  if (request.key) {
    std::erase_if(voices_, [&](const MixerVoice& v) {
      return v.bus == request.bus && v.key && *v.key == *request.key;
    });
  }
  const std::uint64_t frames = voice.frames;
  const float volume = clamp_gain(request.volume, 0.0f, 2.0f);
  const std::uint64_t fade = seconds_to_frames(std::max(request.fade_in, 0.0f));
  voice.key = request.key;
  voice.fade_frames = fade;
  voice.fade_start = 0.0f;
  voice.fade_target = volume;
  voice.fade_kind = fade > 0 ? FadeKind::FadeIn : FadeKind::Steady;
  voice.volume = fade > 0 ? 0.0f : volume;
  voice.id = next_id_++;
  voice.pan = request.pan == request.pan ? clamp_gain(request.pan, -1.0f, 1.0f) : 0.0f;
  // A sound without a single frame is over before it starts; left playing it
  // would keep its bus busy forever.
  voice.state = frames == 0 ? VoiceState::Finished : VoiceState::Playing;
  voice.bus = request.bus;
  voices_.push_back(std::move(voice));
  return voices_.back();
}

void Mixer::feed_voices(std::uint64_t n) {
  for (MixerVoice& v : voices_) {
    if (!v.feed || v.state != VoiceState::Playing) continue;
    VoiceFeed& feed = *v.feed;
    // Enough for the block: a looping voice never passes its loop end, which
    // lies within what is converted by then.
    feed.fill(v.pcm, v.position + n);
    v.frames = v.pcm.size() / 2;
    if (feed.finished()) {
      const std::uint32_t rate = feed.source_rate();
      const double ratio = rate == 0 ? 1.0 : static_cast<double>(sample_rate_) / rate;
      set_loop(v, v.loop_spec, ratio, v.frames);
      if (v.frames == 0) v.state = VoiceState::Finished;
      v.feed.reset();
    }
  }
}

std::uint64_t Mixer::bus2_playing_prefix(std::uint64_t frames) const {
  std::uint64_t prefix = 0;
  for (const MixerVoice& v : voices_) {
    if (v.bus != kMixerBusVoice || v.state != VoiceState::Playing) continue;
    MixerVoice probe;  // the voice's state without its samples
    probe.loop_start = v.loop_start;
    probe.loop_end = v.loop_end;
    probe.fade_elapsed = v.fade_elapsed;
    probe.fade_frames = v.fade_frames;
    probe.fade_start = v.fade_start;
    probe.fade_target = v.fade_target;
    probe.fade_kind = v.fade_kind;
    probe.frames = v.frames;
    probe.position = v.position;
    probe.volume = v.volume;
    probe.state = v.state;
    prefix = std::max(prefix, run_voice<false>(probe, nullptr, frames, 0.0f, nullptr));
    if (prefix == frames) break;
  }
  return prefix;
}

std::vector<float> Mixer::render(std::uint64_t frames) {
  std::vector<float> out(frames * 2);
  render_into(out.data(), frames);
  return out;
}

void Mixer::render_into(float* out, std::uint64_t n) {
  std::fill(out, out + 2 * n, 0.0f);
  if (n == 0) return;
  feed_voices(n);
  const float master = master_muted_ ? 0.0f : master_gain_;

  // The music bus is ducked while a voice plays: the target is known per
  // frame from how long the voice bus keeps playing in this block.
  const std::uint64_t duck_frames = round_to_count(
      static_cast<double>(static_cast<float>(sample_rate_) * std::max(duck_time_, 0.0f)));
  const float duck_step =
      duck_frames > 0 ? std::fabs(1.0f - duck_level_) / static_cast<float>(duck_frames) : 0.0f;
  const std::uint64_t ducked = bus_muted_[kMixerBusVoice] ? 0 : bus2_playing_prefix(n);
  const bool music_playing = std::any_of(voices_.begin(), voices_.end(), [](const MixerVoice& v) {
    return v.bus == kMixerBusMusic && v.state == VoiceState::Playing;
  });
  if (music_playing) duck_scratch_.resize(n);
  if (duck_frames == 0) {
    if (music_playing) {
      std::fill(duck_scratch_.begin(), duck_scratch_.begin() + ducked, duck_level_);
      std::fill(duck_scratch_.begin() + ducked, duck_scratch_.begin() + n, 1.0f);
    }
    duck_gain_ = ducked >= n ? duck_level_ : 1.0f;
  } else if (music_playing || duck_gain_ != 1.0f || (ducked > 0 && duck_level_ != 1.0f)) {
    for (std::uint64_t f = 0; f < n; ++f) {
      const float target = f < ducked ? duck_level_ : 1.0f;
      if (target < duck_gain_) {
        duck_gain_ = std::max(duck_gain_ - duck_step, target);
      } else if (target > duck_gain_) {
        duck_gain_ = std::min(duck_gain_ + duck_step, target);
      }
      if (music_playing) duck_scratch_[f] = duck_gain_;
    }
  }

  // A duck gain that holds for the whole block folds into the bus gain:
  // (bus x master) x duck is then the same number for every frame.
  bool duck_uniform = music_playing;
  for (std::uint64_t f = 1; duck_uniform && f < n; ++f) {
    duck_uniform = duck_scratch_[f] == duck_scratch_[0];
  }
  for (MixerVoice& v : voices_) {
    if (v.state != VoiceState::Playing) continue;
    const float bus = v.bus < kMixerBusCount && !bus_muted_[v.bus] ? bus_gain_[v.bus] : 0.0f;
    if (v.bus != kMixerBusMusic) {
      run_voice<true>(v, out, n, bus * master, nullptr);
    } else if (duck_uniform) {
      run_voice<true>(v, out, n, bus * master * duck_scratch_[0], nullptr);
    } else {
      run_voice<true>(v, out, n, bus * master, duck_scratch_.data());
    }
  }
  // Clipped to -1..1; a NaN (from a broken float sound) becomes silence, not
  // a full-scale click.
  for (std::uint64_t i = 0; i < 2 * n; ++i) {
    const float s = out[i];
    out[i] = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : (s == s ? s : 0.0f));
  }
  std::erase_if(voices_, [](const MixerVoice& v) { return v.state == VoiceState::Finished; });
}

MixerVoice* Mixer::find(std::uint64_t id) {
  for (MixerVoice& v : voices_) {
    if (v.id == id) return &v;
  }
  return nullptr;
}

void Mixer::remove_voice(std::uint64_t id) {
  std::erase_if(voices_, [id](const MixerVoice& v) { return v.id == id; });
}

void Mixer::stop_bus(std::uint8_t bus) {
  std::erase_if(voices_, [bus](const MixerVoice& v) { return v.bus == bus; });
}

void Mixer::fade_to(std::uint64_t id, float seconds, float target) {
  MixerVoice* v = find(id);
  if (v == nullptr) return;
  const float from = effective_volume(*v);
  const std::uint64_t frames = seconds_to_frames(seconds);
  // Volumes below 0 would invert the sound; the ceiling is the mixer's 2.0.
  const float to = clamp_gain(target, 0.0f, 2.0f);
  if (frames > 0) {
    v->fade_elapsed = 0;
    v->fade_frames = frames;
    v->fade_start = from;
    v->fade_target = to;
    v->fade_kind = FadeKind::FadeIn;
  } else {
    v->volume = to;
    v->fade_kind = FadeKind::Steady;
  }
}

void Mixer::fade_out_and_stop(std::uint64_t id, float seconds) {
  MixerVoice* v = find(id);
  if (v == nullptr) return;
  const float from = effective_volume(*v);
  const std::uint64_t frames = seconds_to_frames(seconds);
  if (frames > 0) {
    v->fade_elapsed = 0;
    v->fade_frames = frames;
    v->fade_start = from;
    v->fade_target = 0.0f;
    v->fade_kind = FadeKind::FadeOutStop;
  } else {
    v->volume = 0.0f;
    v->fade_kind = FadeKind::Steady;
    v->state = VoiceState::Finished;
  }
}

void Mixer::pause_voice(std::uint64_t id) {
  MixerVoice* v = find(id);
  if (v != nullptr && v->state == VoiceState::Playing) v->state = VoiceState::Paused;
}

bool Mixer::is_bus_playing(std::uint8_t bus) const {
  return std::any_of(voices_.begin(), voices_.end(), [bus](const MixerVoice& v) {
    return v.bus == bus && v.state == VoiceState::Playing;
  });
}

float Mixer::effective_volume(const MixerVoice& v) {
  if (v.fade_kind == FadeKind::Steady) return v.volume;
  if (v.fade_frames == 0) return v.fade_target;
  const float done =
      std::min(1.0f, static_cast<float>(v.fade_elapsed) / static_cast<float>(v.fade_frames));
  return v.fade_start + (v.fade_target - v.fade_start) * done;
}

void Mixer::set_bus_gain(std::uint8_t bus, float gain) {
  if (bus < kMixerBusCount) bus_gain_[bus] = clamp_gain(gain, 0.0f, 2.0f);
}

void Mixer::set_master_gain(float gain) { master_gain_ = clamp_gain(gain, 0.0f, 2.0f); }

MixerSnapshot Mixer::snapshot() const {
  MixerSnapshot s;
  s.voices.reserve(voices_.size());
  for (const MixerVoice& v : voices_) {
    s.voices.push_back({v.key, v.id, v.position, v.frames, effective_volume(v), v.pan,
                        v.fade_kind != FadeKind::Steady, v.state, v.bus});
  }
  s.sample_rate = sample_rate_;
  s.master_gain = master_gain_;
  s.bus_gain = bus_gain_;
  s.duck_gain = duck_gain_;
  s.master_muted = master_muted_;
  s.bus_muted = bus_muted_;
  return s;
}

}  // namespace quorel
