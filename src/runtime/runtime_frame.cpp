// Keeping the composed frame: recomposed only when something marked it dirty,
// and given a new generation only when its pixels changed, so the host copies
// pixels only when there is something new to show.
#include <bit>
#include <cstring>

#include "runtime/runtime.h"

namespace quorel {

namespace {
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
}  // namespace

std::uint64_t fnv1a64_words(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = kFnvOffset;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, data + i, 8);
    } else {
      for (int b = 7; b >= 0; --b) word = (word << 8) | data[i + static_cast<std::size_t>(b)];
    }
    hash = (hash ^ word) * kFnvPrime;
  }
  for (; i < size; ++i) hash = (hash ^ data[i]) * kFnvPrime;
  return hash;
}

void Runtime::refresh_frame() {
  if (!host->dirty) return;
  Surface composed = host->compose_frame(vm.state.wait_state);
  const std::uint64_t hash = fnv1a64_words(composed.pixels.data(), composed.pixels.size());
  if (composed.width != frame_width || composed.height != frame_height || hash != frame_hash) {
    frame = std::move(composed);
    frame_width = frame.width;
    frame_height = frame.height;
    frame_hash = hash;
    saturating_increment(frame_generation);
  }
  host->dirty = false;
}

}  // namespace quorel
