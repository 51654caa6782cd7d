// Keeping the composed frame: recomposed only when something marked it dirty
// (only its upper steps when only they changed),
// and given a new generation only when its bytes changed, so the host copies
// pixels only when there is something new to show. recompose_all draws
// everything every time: the plain path the marked redraws must agree with.
#include "runtime/runtime.h"

namespace quorel {

void Runtime::refresh_frame() {
  if (!host->dirty && !host->overlay_dirty) return;
  if (host->dirty) {
    host->compose_frame_into(spare_frame_, vm.state.wait_state);
  } else {
    host->compose_overlays_into(spare_frame_, vm.state.wait_state);
  }
  keep_composed_frame();
}

void Runtime::recompose_all() {
  host->compose_frame_into(spare_frame_, vm.state.wait_state);
  keep_composed_frame();
}

void Runtime::keep_composed_frame() {
  // Equal hashes do not make equal frames: only equal bytes keep the old one.
  const bool unchanged = spare_frame_.width == frame_width && spare_frame_.height == frame_height &&
                         spare_frame_.pixels == frame.pixels;
  if (!unchanged) {
    std::swap(frame, spare_frame_);
    frame_hash_stale_ = true;
    frame_width = frame.width;
    frame_height = frame.height;
    saturating_increment(frame_generation);
  }
  host->dirty = false;
  host->overlay_dirty = false;
}

std::uint64_t Runtime::frame_checksum() {
  if (frame_hash_stale_) {
    frame_hash = fnv1a64_words(ByteView(frame.pixels.data(), frame.pixels.size()));
    frame_hash_stale_ = false;
  }
  return frame_hash;
}

}  // namespace quorel
