// Keeping the composed frame: recomposed only when something marked it dirty,
// and given a new generation only when its bytes changed, so the host copies
// pixels only when there is something new to show.
#include <bit>
#include <cstring>

#include "runtime/fnv1a.h"
#include "runtime/runtime.h"

namespace quorel {

std::uint64_t fnv1a64_words(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = kFnv1aOffsetBasis;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, data + i, 8);
    } else {
      for (int b = 7; b >= 0; --b) word = (word << 8) | data[i + static_cast<std::size_t>(b)];
    }
    hash = (hash ^ word) * kFnv1aPrime;
  }
  for (; i < size; ++i) hash = (hash ^ data[i]) * kFnv1aPrime;
  return hash;
}

void Runtime::refresh_frame() {
  if (!host->dirty) return;
  host->compose_frame_into(spare_frame_, vm.state.wait_state);
  // Equal hashes do not make equal frames: only equal bytes keep the old one.
  const bool unchanged = spare_frame_.width == frame_width &&
                         spare_frame_.height == frame_height &&
                         spare_frame_.pixels == frame.pixels;
  if (!unchanged) {
    frame_hash = fnv1a64_words(spare_frame_.pixels.data(), spare_frame_.pixels.size());
    std::swap(frame, spare_frame_);
    frame_width = frame.width;
    frame_height = frame.height;
    saturating_increment(frame_generation);
  }
  host->dirty = false;
}

}  // namespace quorel
