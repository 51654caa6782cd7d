// Keeping the composed frame: drawn again only when what it shows changed
// (only its upper steps when only they changed), and given a new generation
// only when its bytes changed, so the host copies pixels only when there is
// something new to show.
#include "runtime/runtime.h"

namespace quorel {

void KeptFrame::start(std::uint32_t width, std::uint32_t height) {
  frame_ = Surface(width, height);
  frame_width_ = width;
  frame_height_ = height;
  frame_generation_ = 0;
  // Worked out when first asked, as after every change: most hosts never ask
  // before the first frame is drawn.
  frame_hash_stale_ = true;
}

void KeptFrame::keep_spare(std::uint64_t composition) {
  kept_composition_ = composition;
  // Equal hashes do not make equal frames: only equal bytes keep the old one.
  const bool unchanged = spare_.width == frame_width_ && spare_.height == frame_height_ &&
                         spare_.pixels == frame_.pixels;
  if (unchanged) return;
  std::swap(frame_, spare_);
  frame_hash_stale_ = true;
  frame_width_ = frame_.width;
  frame_height_ = frame_.height;
  saturating_increment(frame_generation_);
}

std::uint64_t KeptFrame::frame_hash() const {
  if (frame_hash_stale_) {
    frame_hash_ = fnv1a64_words(ByteView(frame_.pixels.data(), frame_.pixels.size()));
    frame_hash_stale_ = false;
  }
  return frame_hash_;
}

FrameChange Runtime::pending_frame_change() const {
  // Another composition (a capture, say) replaced the inputs the host kept.
  if (kept_.kept_composition() != host->composition_serial()) return FrameChange::Whole;
  return host->frame_change(vm.state.wait_state);
}

void Runtime::refresh_frame() {
  const FrameChange change = pending_frame_change();
  if (change == FrameChange::None) return;
  kept_.redraw([&](Surface& into) {
    if (change == FrameChange::Whole) {
      host->compose_frame_into(into, vm.state.wait_state);
    } else {
      host->compose_overlays_into(into, vm.state.wait_state);
    }
    return host->composition_serial();
  });
}

void Runtime::recompose_all() {
  kept_.redraw([&](Surface& into) {
    host->compose_frame_into(into, vm.state.wait_state);
    return host->composition_serial();
  });
}

std::uint64_t Runtime::frame_checksum() const { return kept_.frame_hash(); }

}  // namespace quorel
