// Keeping the composed frame: drawn again only when what it shows changed
// (only its upper steps when only they changed), and given a new generation
// only when its bytes changed, so the host copies pixels only when there is
// something new to show.
#include "runtime/runtime.h"

namespace quorel {

FrameChange Runtime::pending_frame_change() const {
  // Another composition (a capture, say) replaced the inputs the host kept.
  if (kept_composition_ != host->composition_serial()) return FrameChange::Whole;
  return host->frame_change(vm.state.wait_state);
}

void Runtime::refresh_frame() {
  const FrameChange change = pending_frame_change();
  if (change == FrameChange::None) return;
  if (change == FrameChange::Whole) {
    host->compose_frame_into(spare_frame_, vm.state.wait_state);
  } else {
    host->compose_overlays_into(spare_frame_, vm.state.wait_state);
  }
  keep_composed();
}

void Runtime::recompose_all() {
  host->compose_frame_into(spare_frame_, vm.state.wait_state);
  keep_composed();
}

void Runtime::keep_composed() {
  kept_composition_ = host->composition_serial();
  // Equal hashes do not make equal frames: only equal bytes keep the old one.
  const bool unchanged = spare_frame_.width == frame_width && spare_frame_.height == frame_height &&
                         spare_frame_.pixels == frame.pixels;
  if (unchanged) return;
  std::swap(frame, spare_frame_);
  frame_hash_stale_ = true;
  frame_width = frame.width;
  frame_height = frame.height;
  saturating_increment(frame_generation);
}

std::uint64_t Runtime::frame_checksum() {
  if (frame_hash_stale_) {
    frame_hash = fnv1a64_words(ByteView(frame.pixels.data(), frame.pixels.size()));
    frame_hash_stale_ = false;
  }
  return frame_hash;
}

}  // namespace quorel
