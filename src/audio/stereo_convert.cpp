// Conversion of a decoded sound to interleaved stereo at the mixer's rate,
// whole when a voice starts or a block ahead of a streamed voice, so that
// mixing never resamples.
#include <algorithm>
#include <cmath>

#include "audio/decode.h"

namespace quorel {

// Rounds to the nearest count. Zero, negative and NaN inputs give 0, because !(x > 0) holds for
// NaN. Values at or above 2^64 saturate to UINT64_MAX rather than going through an out-of-range
// conversion.
std::uint64_t round_to_count(double x) {
  if (!(x > 0.0)) return 0;
  const double r = std::round(x);
  if (r >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(r);
}

// Mono is copied to both sides and stereo passes through. With more channels, left is the mean of
// the even-indexed channels and right the mean of the odd ones: with 5 channels, left =
// (c0+c2+c4)/3 and right = (c1+c3)/2.
std::pair<float, float> downmix_frame(std::uint16_t channels, std::span<const float> s,
                                      std::uint64_t i) {
  if (channels == 1) return {s[i], s[i]};
  if (channels == 2) return {s[2 * i], s[2 * i + 1]};
  const float* frame = s.data() + i * channels;
  float even = 0.0f;
  float odd = 0.0f;
  for (std::uint32_t c = 0; c < channels; c += 2) even += frame[c];
  for (std::uint32_t c = 1; c < channels; c += 2) odd += frame[c];
  const std::uint32_t odd_count = channels / 2u;
  const std::uint32_t even_count = channels - odd_count;
  return {even / static_cast<float>(even_count),
          odd / static_cast<float>(odd_count > 0 ? odd_count : 1)};
}

// With no channels, a zero rate or less than one whole frame, the result is empty and not an
// error. A rate change scales the frame count by output/input, rounded, with at least 1: 44100
// frames at 44100 Hz become 48000 frames at 48000 Hz.
Result<PcmSamples, AudioError> to_stereo_at_rate(const DecodedAudio& decoded,
                                                 std::uint32_t output_rate) {
  PcmSamples out;
  const std::uint16_t channels = decoded.channels;
  if (channels == 0 || output_rate == 0 || decoded.sample_rate == 0 ||
      decoded.samples.size() < channels) {
    return out;
  }
  const std::span<const float> in(decoded.samples);
  const std::uint64_t frames = decoded.samples.size() / channels;
  const bool same_rate = decoded.sample_rate == output_rate;
  const double ratio = static_cast<double>(decoded.sample_rate) / output_rate;
  std::uint64_t n = frames;
  if (!same_rate) {
    n = round_to_count(static_cast<double>(frames) / ratio);
    if (n == 0) n = 1;
  }
  // The check comes before the resize, so a failing sound allocates nothing. Each frame takes two
  // samples, hence the limit halved.
  if (n > kMaxAudioSamples / 2) return Err(AudioError::decode(kAudioLimitText));
  out.resize(n * 2);
  convert_stereo_frames(in, channels, 0, same_rate, ratio, frames - 1, 0, n, out.data());
  return out;
}

// Writes output frames [first, end) to `out`. `in` holds source frames starting at frame `base`,
// so the caller must supply every source frame up to the clamped next index. `last` is the final
// source frame; reads past it repeat it.
void convert_stereo_frames(std::span<const float> in, std::uint16_t channels, std::uint64_t base,
                           bool same_rate, double ratio, std::uint64_t last, std::uint64_t first,
                           std::uint64_t end, float* out) {
  if (same_rate) {
    for (std::uint64_t j = first; j < end; ++j) {
      const auto [l, r] = downmix_frame(channels, in, j - base);
      *out++ = l;
      *out++ = r;
    }
    return;
  }
  for (std::uint64_t j = first; j < end; ++j) {
    // Output frame j sits at source position j * ratio. With ratio 0.91875 and j = 3, pos is
    // 2.75625, so i0 = 2, i1 = 3 and t ≈ 0.756, and the output is a + (b - a) * t.
    const double pos = static_cast<double>(j) * ratio;
    const std::uint64_t i0 = std::min(static_cast<std::uint64_t>(pos), last);
    // At the last source frame i1 equals i0, so the final value is held and not interpolated past
    // the end.
    const std::uint64_t i1 = std::min(i0 + 1, last);
    const auto t = static_cast<float>(pos - static_cast<double>(i0));
    const auto [al, ar] = downmix_frame(channels, in, i0 - base);
    const auto [bl, br] = downmix_frame(channels, in, i1 - base);
    *out++ = al + (bl - al) * t;
    *out++ = ar + (br - ar) * t;
  }
}

}  // namespace quorel
