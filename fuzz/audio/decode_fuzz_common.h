// Shared body of the decode fuzz targets: decode with a given extension hint,
// then play the result on a mixer (loop points included) for a short render.
#pragma once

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
  if (decoded->samples.size() > (std::size_t{1} << 20)) return;
  PlayRequest request;
  if (decoded->loop_points) {
    request.loop_spec = LoopSpec::points(decoded->loop_points->start, decoded->loop_points->end);
  }
  Mixer mixer(22050);
  auto id = mixer.play(std::move(decoded).value(), request);
  if (id) mixer.render(512);
}

}  // namespace quorel::fuzzing
