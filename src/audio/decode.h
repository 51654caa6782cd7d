// Sound files (WAV, MP3, Ogg Vorbis) decoded whole to interleaved float
// samples, the loop points the files carry, and the conversion of a decoded
// sound to interleaved stereo at the mixer's output rate.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/audio_error.h"
#include "common/bytes.h"
#include "common/overwrite_buffer.h"
#include "common/result.h"

namespace quorel {

// Decoding and conversion stop here instead of exhausting memory: 64 Mi
// samples is over twelve minutes of 44.1 kHz stereo.
inline constexpr std::uint64_t kMaxAudioSamples = std::uint64_t{64} << 20;
inline constexpr const char* kAudioLimitText = "decoded audio exceeds safety limit";

enum class AudioFormat : std::uint8_t { Ogg = 0, Wav = 1, Mp3 = 2, Unknown = 3 };

// A loop in frames of the sound; `end` is exclusive. Without an end the loop
// runs to the end of the sound.
struct LoopPoints {
  std::uint64_t start = 0;
  std::optional<std::uint64_t> end;
  bool operator==(const LoopPoints&) const = default;
};

// Decoded and converted sound. Decoders size it and write every sample, so
// it grows without being cleared first.
using PcmSamples = OverwriteVector<float>;

struct DecodedAudio {
  std::optional<LoopPoints> loop_points;
  PcmSamples samples;  // interleaved, frame after frame
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  AudioFormat format = AudioFormat::Unknown;  // as sniffed; informational
};

// Inputs of 1..15 bytes become one silent stereo frame at max(output_rate,
// 8000); everything else goes to decode_audio_all. `hint` is the extension of
// the file name, without or with leading dots.
Result<DecodedAudio, AudioError> decode_audio(ByteView bytes, std::optional<std::string_view> hint,
                                              std::uint32_t output_rate);
Result<DecodedAudio, AudioError> decode_audio_all(ByteView bytes,
                                                  std::optional<std::string_view> hint);

// Content first ("OggS", RIFF/WAVE, "ID3", MPEG frame sync), then the hint.
AudioFormat sniff_audio_format(ByteView bytes, std::optional<std::string_view> hint);

// The first loop of the first "smpl" chunk of a RIFF/WAVE file.
std::optional<LoopPoints> wav_loop_points(ByteView bytes);
// LOOPSTART / LOOPLENGTH / LOOPEND of the first Vorbis stream's comments; for
// bytes not readable as a Vorbis stream, of the first comment header found in
// the raw bytes.
std::optional<LoopPoints> ogg_loop_points(ByteView bytes);

// One frame of `samples` (interleaved, `channels` per frame) as (left, right):
// mono is doubled, stereo kept, more channels average the even-indexed ones to
// the left and the odd-indexed ones to the right.
std::pair<float, float> downmix_frame(std::uint16_t channels, std::span<const float> samples,
                                      std::uint64_t frame);

// round(x) half away from zero as a frame count: negatives and NaN give 0,
// values beyond the range the maximum.
std::uint64_t round_to_count(double x);

// Output frames [first, end) of a conversion to interleaved stereo, written
// from `out` on. `in` holds the decoded frames from frame `base` on; `ratio`
// is source frames per output frame (1 without resampling, then frame j is
// source frame j); `last` is the sound's last source frame, where linear
// interpolation stops.
void convert_stereo_frames(std::span<const float> in, std::uint16_t channels, std::uint64_t base,
                           bool same_rate, double ratio, std::uint64_t last, std::uint64_t first,
                           std::uint64_t end, float* out);

// Interleaved stereo at `output_rate`, resampled by linear interpolation. Empty
// for a sound without channels, rate or a whole frame; fails only when the
// result would pass kMaxAudioSamples.
Result<PcmSamples, AudioError> to_stereo_at_rate(const DecodedAudio& decoded,
                                                 std::uint32_t output_rate);

}  // namespace quorel
