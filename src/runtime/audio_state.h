// The sounds: the mixer, the voice and the last request per (bus, channel),
// the decoded-sound cache and the streamed first plays still decoding.
// Implemented by host_media.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/decode.h"
#include "audio/mixer.h"
#include "audio/sound_stream.h"
#include "runtime/bounded_cache.h"
#include "runtime/host_records.h"
#include "vm/host.h"

namespace quorel {

inline constexpr std::size_t kSoundCacheEntries = 32;

struct AudioState {
  AudioState(std::uint32_t sample_rate, const std::array<float, kMixerBusCount>& gains)
      : mixer(std::max(sample_rate, kMinMixerRate), gains), output_sample_rate(sample_rate) {}

  Mixer mixer;
  std::map<std::pair<AudioBus, std::int32_t>, std::uint64_t> channel_voices;
  std::map<std::pair<AudioBus, std::int32_t>, ChannelTrack> channel_tracks;
  BoundedCache<DecodedAudio> sound_cache{kSoundCacheEntries, kDecodedCacheByteBudget};
  // Streamed first plays, by sound cache key, until their decode is whole.
  std::vector<std::pair<std::string, std::shared_ptr<VoiceFeed>>> pending_streams;
  std::uint32_t output_sample_rate = 0;
};

}  // namespace quorel
