// The sounds: the mixer, the voice and the last request per (bus, channel),
// the decoded-sound cache and the streamed plays still decoding.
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
#include "audio/voice_feed.h"
#include "runtime/bounded_cache.h"
#include "runtime/host_records.h"
#include "vm/host.h"

namespace quorel {

inline constexpr std::size_t kSoundCacheEntries = 32;

// A streamed first play is kept in the sound cache once its decode is whole,
// unless the cache was trimmed meanwhile: the trim asked for the memory back.
class AudioState {
 public:
  AudioState(std::uint32_t sample_rate, const std::array<float, kMixerBusCount>& gains)
      : mixer(std::max(sample_rate, kMinMixerRate), gains), output_sample_rate(sample_rate) {}

  Mixer mixer;
  std::map<std::pair<AudioBus, std::int32_t>, std::uint64_t> channel_voices;
  std::map<std::pair<AudioBus, std::int32_t>, ChannelTrack> channel_tracks;
  BoundedCache<CachedSound> sound_cache{kSoundCacheEntries, kDecodedCacheByteBudget};
  std::uint32_t output_sample_rate = 0;

  // A streamed play to follow until its decode is whole: a first play, kept
  // then under `key`, or a replay of a long cached sound (no key).
  void follow_stream(std::optional<std::string> key, std::string file_name,
                     std::shared_ptr<VoiceFeed> feed) {
    pending_streams_.push_back({std::move(key), std::move(file_name), std::move(feed), cache_trims_});
  }
  // Keeps the streams whose decode is whole and no trim came between, and
  // forgets those done or whose voice is gone; `failed(file_name, error)`
  // hears of each that ended in an error.
  template <class Failed>
  void keep_finished_streams(Failed&& failed) {
    std::erase_if(pending_streams_, [&](PendingStream& pending) {
      if (!pending.feed->finished()) return pending.feed.use_count() == 1;  // its voice is gone
      if (pending.key && pending.trims == cache_trims_) {
        if (auto decoded = pending.feed->take_decoded()) {
          const std::uint64_t bytes = decoded->samples.size() * sizeof(float);
          sound_cache.insert(*pending.key, CachedSound{std::move(*decoded), pending.file_name}, bytes);
        }
      }
      if (pending.feed->error()) failed(pending.file_name, *pending.feed->error());
      return true;
    });
  }
  // Empties the sound cache; the streams still decoding will not fill it.
  void trim_sound_cache() {
    sound_cache.clear();
    ++cache_trims_;  // wraps only after 2^64 trims
  }
  // Every stream forgotten, its failures untold.
  void forget_streams() { pending_streams_.clear(); }

  std::size_t pending_stream_count() const { return pending_streams_.size(); }
  std::uint64_t cache_trims() const { return cache_trims_; }

 private:
  struct PendingStream {
    std::optional<std::string> key;
    std::string file_name;
    std::shared_ptr<VoiceFeed> feed;
    std::uint64_t trims = 0;  // `cache_trims_` when it started
  };
  std::vector<PendingStream> pending_streams_;
  // Raised by every trim: a stream started before one is not cached.
  std::uint64_t cache_trims_ = 0;
};

}  // namespace quorel
