// Shared body of the decode fuzz targets: decode with a given extension hint,
// then play the result on a mixer (loop points included) for a short render.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "audio/decode.h"
#include "audio/mixer.h"

namespace quorel::fuzzing {

inline void decode_and_play(const std::uint8_t* data, std::size_t size,
                            std::optional<std::string_view> hint) {
  auto decoded = decode_audio(ByteView(data, size), hint, 44100);
  if (!decoded) {
    (void)decoded.error().message();
    return;
  }
  // Keep each run short: the conversion of long sounds is covered by tests.
  // Playing converts the whole sound to the mixer's rate, so a sound counts by
  // the frames it becomes there (one at a few hertz becomes many).
  constexpr std::uint64_t kMostSamples = std::uint64_t{1} << 20;
  constexpr std::uint64_t kMostPlayedFrames = std::uint64_t{1} << 18;
  constexpr std::uint32_t kMixerRate = 22050;
  const std::uint64_t samples = decoded->samples.size();
  const std::uint64_t frames = samples / std::max<std::uint16_t>(decoded->channels, 1);
  const std::uint64_t rate = std::max<std::uint32_t>(decoded->sample_rate, 1);
  if (samples > kMostSamples || frames * kMixerRate / rate > kMostPlayedFrames) return;
  PlayRequest request;
  if (decoded->loop_points) {
    request.loop_spec = LoopSpec::points(decoded->loop_points->start, decoded->loop_points->end);
  }
  Mixer mixer(kMixerRate);
  auto id = mixer.play(std::move(decoded).value(), request);
  if (id) mixer.render(512);
}

}  // namespace quorel::fuzzing
