// The sounds: the mixer, the voice and the last request per (bus, channel),
// the decoded-sound cache and the streamed first plays still decoding.
// Implemented by host_media.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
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
  BoundedCache<CachedSound> sound_cache{kSoundCacheEntries, kDecodedCacheByteBudget};
  // Streamed plays until their decode is whole: first plays, kept then in
  // the sound cache under `key`, and replays of long cached sounds (no key),
  // whose failures are still to be told.
  struct PendingStream {
    std::optional<std::string> key;
    std::string file_name;
    std::shared_ptr<VoiceFeed> feed;
    std::uint64_t trims = 0;  // `cache_trims` when it started
  };
  std::vector<PendingStream> pending_streams;
  // Raised by every trim: a stream started before one is not cached.
  std::uint64_t cache_trims = 0;
  std::uint32_t output_sample_rate = 0;
};

}  // namespace quorel
