// Shared by the AKB fuzz targets: the input split into a picture and the
// bytes its base lookups are served, and the canvas size they keep to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "formats/akb.h"

namespace quorel::fuzzing {

// Canvases near the 64 Mi pixel limit are valid but take seconds each under
// the sanitizers; the unit tests cover them, the fuzzer keeps to smaller ones.
inline bool small_canvas(ByteView bytes) {
  auto header = parse_akb_header(bytes);
  return !header || static_cast<std::uint64_t>(header->width) * header->height <= (1u << 22);
}

// The first two bytes (little-endian) split the rest into the picture and
// its base; none for an input too short or a canvas too large.
inline std::optional<std::pair<ByteView, ByteView>> split_picture_and_base(
    const std::uint8_t* data, std::size_t size) {
  if (size < 2) return std::nullopt;
  const ByteView rest(data + 2, size - 2);
  const std::size_t split =
      (static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8)) %
      (rest.size() + 1);
  const ByteView picture = rest.first(split);
  const ByteView base = rest.subspan(split);
  if (!small_canvas(picture) || !small_canvas(base)) return std::nullopt;
  return std::pair{picture, base};
}

}  // namespace quorel::fuzzing
