#include "audio/voice_feed.h"

#include <algorithm>
#include <span>

namespace quorel {

namespace {

// Source frames decoded per call of the stream.
constexpr std::size_t kReadFrames = 4096;
// Consumed source frames are let go in pieces at least this large.
constexpr std::uint64_t kDropFrames = 65536;

}  // namespace

VoiceFeed::VoiceFeed(std::unique_ptr<SoundStream> stream, std::optional<LoopPoints> loop_points,
                     std::uint32_t output_rate, std::size_t keep_samples)
    : stream_(std::move(stream)),
      loop_points_(std::move(loop_points)),
      keep_samples_(keep_samples),
      output_rate_(output_rate) {
  rate_ = stream_ ? stream_->sample_rate() : 0;
  channels_ = stream_ ? stream_->channels() : 0;
  if (channels_ == 0 || rate_ == 0 || output_rate_ == 0) {
    // Nothing to convert: the whole conversion gives no frames either.
    stream_.reset();
    finished_ = true;
    total_ = 0;
    keep_ = false;
    return;
  }
  ratio_ = static_cast<double>(rate_) / output_rate_;
}

std::optional<std::uint64_t> VoiceFeed::total_frames() const { return total_; }

void VoiceFeed::fill(PcmSamples& pcm, std::uint64_t frames) {
  if (finished_) return;
  if (pcm.capacity() == 0 && stream_) {
    // Room for the whole sound up front when its length is known, so that
    // no tick copies a buffer of minutes of sound as it grows; a sound too
    // long to keep is let go as it is converted from the start.
    if (const auto length = stream_->length_hint()) {
      const double out = static_cast<double>(*length) / ratio_ + 2.0;
      if (out * 2.0 < static_cast<double>(kMaxAudioSamples)) {
        pcm.reserve(static_cast<std::size_t>(out) * 2);
      }
      const double samples = static_cast<double>(*length) * channels_;
      if (samples > static_cast<double>(keep_samples_)) {
        keep_ = false;
      } else {
        source_.reserve(static_cast<std::size_t>(samples) + kReadFrames * channels_);
      }
    }
  }
  while (!finished_ && produced_ <= frames) {
    bool at_end = false;
    const auto got = stream_->read(source_, kReadFrames);
    if (!got) {
      error_ = got.error();
      at_end = true;
    } else if (got.value() == 0) {
      at_end = true;
    }
    // The partial frame a stream may leave at its end carries no sound.
    if (at_end) source_.resize(source_.size() - source_.size() % channels_);
    convert(pcm, at_end);
    if (at_end) {
      finished_ = true;
      stream_.reset();
    } else {
      drop_consumed();
    }
  }
}

void VoiceFeed::convert(PcmSamples& pcm, bool at_end) {
  const std::span<const float> in(source_);
  const std::uint64_t have = source_base_ + source_.size() / channels_;  // decoded frames
  const std::uint64_t limit = kMaxAudioSamples / 2;
  std::uint64_t end = 0;  // frames to have converted after this call
  if (rate_ == output_rate_) {
    end = have;
  } else if (at_end) {
    end = have == 0 ? 0 : std::max<std::uint64_t>(round_to_count(static_cast<double>(have) / ratio_), 1);
  } else {
    // Frame j blends source frames floor(j * ratio) and the one after; both
    // must be decoded, and j must lie before the count of the whole sound.
    end = std::min(round_to_count(static_cast<double>(have) / ratio_),
                   have < 2 ? 0 : static_cast<std::uint64_t>(static_cast<double>(have - 1) / ratio_));
    while (end > produced_ &&
           static_cast<std::uint64_t>(static_cast<double>(end - 1) * ratio_) + 1 >= have) {
      --end;
    }
  }
  if (end > limit) {
    // Past the size limit the sound ends.
    end = limit;
    error_ = AudioError::decode(kAudioLimitText);
    finished_ = true;
    stream_.reset();
  }
  if (end > produced_) {
    const std::size_t base = pcm.size();
    pcm.resize(base + (end - produced_) * 2);
    convert_stereo_frames(in, channels_, source_base_, rate_ == output_rate_, ratio_, have - 1,
                          produced_, end, pcm.data() + base);
    produced_ = end;
  }
  if (at_end || finished_) total_ = produced_;
}

void VoiceFeed::drop_consumed() {
  if (keep_ && source_.size() > keep_samples_) keep_ = false;
  if (keep_) return;
  // The next frame to convert needs source frames from floor(j * ratio) on.
  const std::uint64_t needed = rate_ == output_rate_
                                   ? produced_
                                   : static_cast<std::uint64_t>(static_cast<double>(produced_) * ratio_);
  if (needed < source_base_ + kDropFrames) return;
  const std::uint64_t drop = needed - source_base_;
  source_.erase(source_.begin(), source_.begin() + static_cast<std::ptrdiff_t>(drop * channels_));
  source_base_ += drop;
}

std::optional<DecodedAudio> VoiceFeed::take_decoded() {
  if (!finished_ || !keep_ || error_ || source_base_ != 0) return std::nullopt;
  if (source_.size() > keep_samples_) return std::nullopt;
  DecodedAudio out;
  out.samples = std::move(source_);
  out.sample_rate = rate_;
  out.channels = channels_;
  out.loop_points = loop_points_;
  keep_ = false;
  source_.clear();
  return out;
}

}  // namespace quorel
