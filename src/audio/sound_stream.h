// Sounds decoded a piece at a time, so that starting a long track costs its
// headers rather than its whole decode: Ogg Vorbis and MP3 files read from
// memory, and sounds decoded already (a cached decode played again). The
// samples are those the whole-file decode gives, in the same order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "audio/decode.h"

namespace quorel {

class SoundStream {
 public:
  virtual ~SoundStream() = default;
  std::uint32_t sample_rate() const { return rate_; }
  std::uint16_t channels() const { return channels_; }
  // Appends whole frames (interleaved) to `out`, at most about `frames` of
  // them; answers how many, 0 only at the end of the sound.
  virtual Result<std::size_t, AudioError> read(PcmSamples& out, std::size_t frames) = 0;
  // The length in frames, when the file states it.
  virtual std::optional<std::uint64_t> length_hint() const { return std::nullopt; }

 protected:
  std::uint32_t rate_ = 0;
  std::uint16_t channels_ = 0;
};

struct OpenedStream {
  std::unique_ptr<SoundStream> stream;
  std::optional<LoopPoints> loop_points;
  AudioFormat format = AudioFormat::Unknown;
};

// Ogg Vorbis and MP3 files (told by their content) as streams over their own
// bytes; none for anything else, which decode_audio decodes whole. Fails as
// the whole decode fails when the headers cannot be read.
Result<std::optional<OpenedStream>, AudioError> open_sound_stream(
    Bytes bytes, std::optional<std::string_view> hint);

// A decoded sound read back as a stream.
std::unique_ptr<SoundStream> stream_of(DecodedAudio sound);

namespace audio_detail {
// The codec streams; `owned`, when not empty, holds the bytes `view` shows.
Result<std::unique_ptr<SoundStream>, AudioError> open_vorbis_stream(ByteView view, Bytes owned);
Result<std::unique_ptr<SoundStream>, AudioError> open_mp3_stream(ByteView view, Bytes owned);
// Reads a stream to its end into `out` (rate, channels, samples), within the
// sample limit.
Result<void, AudioError> read_whole(SoundStream& stream, DecodedAudio& out);
}  // namespace audio_detail

}  // namespace quorel
