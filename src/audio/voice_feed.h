// The samples of a streamed voice, converted to the mixer's interleaved
// stereo as the mixer reaches them: the same frames the whole conversion
// (to_stereo_at_rate) gives, produced a block ahead of the voice instead of
// all before it starts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_stream.h"

namespace quorel {

class VoiceFeed {
 public:
  // `keep_samples`: the decoded sound is kept whole, for take_decoded(),
  // while it holds at most this many samples.
  VoiceFeed(std::unique_ptr<SoundStream> stream, std::optional<LoopPoints> loop_points,
            std::uint32_t output_rate, std::size_t keep_samples);

  // Converts until `pcm` (interleaved stereo) holds more than `frames` frames
  // or the sound is over. A decode error ends the sound where it happened.
  void fill(PcmSamples& pcm, std::uint64_t frames);
  bool finished() const { return finished_; }
  // The frames the whole sound converts to, once known.
  std::optional<std::uint64_t> total_frames() const;
  const std::optional<LoopPoints>& loop_points() const { return loop_points_; }
  std::uint32_t source_rate() const { return rate_; }
  // Why the sound ended early, when it did.
  const std::optional<AudioError>& error() const { return error_; }
  // The whole decoded sound, once finished, when it was kept; once.
  std::optional<DecodedAudio> take_decoded();

 private:
  void convert(PcmSamples& pcm, bool at_end);
  void drop_consumed();

  std::unique_ptr<SoundStream> stream_;
  std::optional<LoopPoints> loop_points_;
  PcmSamples source_;  // decoded frames from source_base_ on
  std::uint64_t source_base_ = 0;
  std::uint64_t produced_ = 0;   // stereo frames converted
  std::optional<std::uint64_t> total_;
  std::optional<AudioError> error_;
  std::size_t keep_samples_ = 0;
  double ratio_ = 1.0;  // source frames per output frame
  std::uint32_t rate_ = 0;
  std::uint32_t output_rate_ = 0;
  std::uint16_t channels_ = 0;
  bool keep_ = true;
  bool finished_ = false;
};

}  // namespace quorel
