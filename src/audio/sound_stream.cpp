/*
 * Gives Ogg Vorbis and MP3 bytes out as streams decoded piece by piece, gives an already decoded
 * sound out again as a stream, and reads any stream to its end. open_sound_stream checks the
 * content's format and returns an empty optional for short or other inputs, so the caller decodes
 * them whole. read_whole calls read() in blocks of 4096 frames until it answers 0.
 */
#include "audio/sound_stream.h"

#include <algorithm>

#include "audio/codec_readers.h"

namespace quorel {

namespace {

// A decoded sound handed out again a piece at a time.
class DecodedStream final : public SoundStream {
 public:
  // Copies the rate and channel count into the base-class fields that sample_rate() and channels()
  // return.
  explicit DecodedStream(DecodedAudio sound) : sound_(std::move(sound)) {
    rate_ = sound_.sample_rate;
    channels_ = sound_.channels;
  }

  Result<std::size_t, AudioError> read(PcmSamples& out, std::size_t frames) override {
    // With no channels every read answers 0, so the stream ends at once.
    if (channels_ == 0) return std::size_t{0};
    // Any trailing partial frame is dropped: 7 samples at 2 channels give 3 frames. next_ never
    // passes total, so the subtraction below cannot wrap. With 10000 frames and next_ at 8192, a
    // read of 4096 gives 1808, and the next read gives 0.
    const std::size_t total = sound_.samples.size() / channels_;
    const std::size_t n = std::min(frames, total - next_);
    out.insert(out.end(), sound_.samples.begin() + static_cast<std::ptrdiff_t>(next_ * channels_),
               sound_.samples.begin() + static_cast<std::ptrdiff_t>((next_ + n) * channels_));
    next_ += n;
    return n;
  }

  std::optional<std::uint64_t> length_hint() const override {
    return channels_ == 0 ? 0 : sound_.samples.size() / channels_;
  }

 private:
  DecodedAudio sound_;
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<SoundStream> stream_of(DecodedAudio sound) {
  return std::make_unique<DecodedStream>(std::move(sound));
}

Result<std::optional<OpenedStream>, AudioError> open_sound_stream(
    Bytes bytes, std::optional<std::string_view> hint) {
  // Tiny inputs and other containers are decoded whole (see decode_audio).
  if (bytes.size() < 16) return std::optional<OpenedStream>{};
  const AudioFormat format = sniff_audio_format(bytes, hint);
  if (format != AudioFormat::Ogg && format != AudioFormat::Mp3) {
    return std::optional<OpenedStream>{};
  }
  OpenedStream opened;
  opened.format = format;
  // Only Ogg input has its loop points read here.
  if (format == AudioFormat::Ogg) opened.loop_points = ogg_loop_points(bytes);
  // The view is taken before the bytes move into the codec stream. The MP3 stream points its view
  // at the bytes it owns whenever they are not empty.
  const ByteView view(bytes.data(), bytes.size());
  try {
    auto stream = format == AudioFormat::Ogg ? audio_detail::open_vorbis_stream(view, std::move(bytes))
                                             : audio_detail::open_mp3_stream(view, std::move(bytes));
    if (!stream) return Err(std::move(stream).error());
    opened.stream = std::move(stream).value();
  } catch (const std::bad_alloc&) {
    return Err(AudioError::decode("out of memory"));
  }
  // Refuses a stream whose opening found no format, such as MP3 input that ended before any frame.
  if (opened.stream->channels() == 0) {
    return Err(AudioError::decode("audio stream produced no PCM samples"));
  }
  return std::optional<OpenedStream>(std::move(opened));
}

namespace audio_detail {

Result<void, AudioError> read_whole(SoundStream& stream, DecodedAudio& out) {
  out.sample_rate = stream.sample_rate();
  out.channels = stream.channels();
  for (;;) {
    QUOREL_TRY(const std::size_t got, stream.read(out.samples, 4096));
    // The limit is checked after each block, so `out` can pass it by up to one block before the
    // error. The samples read so far stay in `out`.
    if (out.samples.size() > kMaxAudioSamples) return Err(AudioError::decode(kAudioLimitText));
    if (got == 0) break;
  }
  return {};
}

}  // namespace audio_detail

}  // namespace quorel
