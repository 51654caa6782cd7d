// The composed frame the host is shown, kept between refreshes: its size, its
// generation and its checksum change only here, so the generation rule (it
// rises, saturating, exactly when the kept bytes change) cannot be bypassed.
// Implemented in runtime_frame.cpp.
#pragma once

#include <cstdint>

#include "render/surface.h"

namespace quorel {

struct RuntimeTestAccess;

class KeptFrame {
 public:
  // The first frame: transparent black at the canvas size, generation 0.
  void start(std::uint32_t width, std::uint32_t height);

  const Surface& frame() const { return frame_; }
  std::uint32_t frame_width() const { return frame_width_; }
  std::uint32_t frame_height() const { return frame_height_; }
  // Saturating; moves only when the pixels change.
  std::uint64_t frame_generation() const { return frame_generation_; }
  // fnv1a64_words of the kept pixels, worked out when first asked after the
  // frame changed; keeping a frame compares bytes and needs no checksum.
  std::uint64_t frame_hash() const;
  // The host's composition (its serial) the kept frame came from.
  std::uint64_t kept_composition() const { return kept_composition_; }

  // Draws the next frame into the spare surface with `draw`, which answers
  // the serial of the composition it made, then keeps it when its bytes
  // differ from the kept frame's.
  template <class Draw>
  void redraw(Draw&& draw) {
    const std::uint64_t composition = draw(spare_);
    keep_spare(composition);
  }

 private:
  friend struct RuntimeTestAccess;  // tests that stage a frame for the plug-in layer
  void keep_spare(std::uint64_t composition);

  Surface frame_;
  Surface spare_;  // composed into, then swapped with frame_ when it differs
  std::uint32_t frame_width_ = 0;
  std::uint32_t frame_height_ = 0;
  std::uint64_t frame_generation_ = 0;
  std::uint64_t kept_composition_ = 0;
  mutable std::uint64_t frame_hash_ = 0;
  mutable bool frame_hash_stale_ = false;
};

}  // namespace quorel
