// Conversion of a decoded sound to interleaved stereo at the mixer's rate,
// done once when a voice starts so that mixing never resamples.
#include <cmath>

#include "audio/decode.h"

namespace quorel {

std::uint64_t round_to_count(double x) {
  if (!(x > 0.0)) return 0;
  const double r = std::round(x);
  if (r >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(r);
}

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

Result<std::vector<float>, AudioError> to_stereo_at_rate(const DecodedAudio& decoded,
                                                         std::uint32_t output_rate) {
  std::vector<float> out;
  const std::uint16_t channels = decoded.channels;
  if (channels == 0 || output_rate == 0 || decoded.sample_rate == 0 ||
      decoded.samples.size() < channels) {
    return out;
  }
  const std::span<const float> in(decoded.samples);
  const std::uint64_t frames = decoded.samples.size() / channels;
  if (decoded.sample_rate == output_rate) {
    if (frames > kMaxAudioSamples / 2) return Err(AudioError::decode(kAudioLimitText));
    out.resize(frames * 2);
    for (std::uint64_t i = 0; i < frames; ++i) {
      const auto [l, r] = downmix_frame(channels, in, i);
      out[2 * i] = l;
      out[2 * i + 1] = r;
    }
    return out;
  }
  const double ratio = static_cast<double>(decoded.sample_rate) / output_rate;
  std::uint64_t n = round_to_count(static_cast<double>(frames) / ratio);
  if (n == 0) n = 1;
  if (n > kMaxAudioSamples / 2) return Err(AudioError::decode(kAudioLimitText));
  out.resize(n * 2);
  const std::uint64_t last = frames - 1;
  for (std::uint64_t j = 0; j < n; ++j) {
    const double pos = static_cast<double>(j) * ratio;
    const std::uint64_t i0 = std::min(static_cast<std::uint64_t>(pos), last);
    const std::uint64_t i1 = std::min(i0 + 1, last);
    const auto t = static_cast<float>(pos - static_cast<double>(i0));
    const auto [al, ar] = downmix_frame(channels, in, i0);
    const auto [bl, br] = downmix_frame(channels, in, i1);
    out[2 * j] = al + (bl - al) * t;
    out[2 * j + 1] = ar + (br - ar) * t;
  }
  return out;
}

}  // namespace quorel
