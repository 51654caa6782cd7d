#include "render/anime.h"

#include <algorithm>
#include <limits>

namespace quorel {

AnimeSlots::AnimeSlots() : banks(kBanks, std::vector<AnimeSlotState>(kSlotsPerBank)) {}

namespace {

// Moves the slot on by whole frame durations. The duration D of the frame
// just drawn is used for every frame passed over; the frame count is worked
// out by division, so a huge elapsed time costs no more than a small one.
void advance_slot(AnimeSlotState& slot) {
  const std::uint64_t count = slot.frames.size();
  const std::uint64_t last = count - 1;
  const std::uint64_t d = std::max<std::uint32_t>(slot.frames[slot.frame_index].duration_ms, 1);
  const std::uint64_t passes = slot.elapsed_ms / d;
  if (passes == 0) return;
  if (slot.looping) {
    slot.frame_index = (slot.frame_index + passes) % count;
    slot.elapsed_ms = static_cast<std::uint32_t>(slot.elapsed_ms % d);
    return;
  }
  const std::uint64_t to_last = last - slot.frame_index;
  if (passes <= to_last) {
    slot.frame_index += passes;
    slot.elapsed_ms = static_cast<std::uint32_t>(slot.elapsed_ms - passes * d);
    return;
  }
  // Reaching the last frame, then one more pass that ends the animation.
  slot.frame_index = last;
  slot.elapsed_ms = static_cast<std::uint32_t>(slot.elapsed_ms - (to_last + 1) * d);
  slot.active = false;
}

}  // namespace

std::uint32_t advance_anime_slots(AnimeSlots& slots, std::uint32_t elapsed_ms, CdibStore& store) {
  std::uint32_t drawn = 0;
  for (auto& bank : slots.banks) {
    for (auto& slot : bank) {
      if (!slot.active || slot.paused || slot.frames.empty()) continue;
      // Never index past the last frame, whatever a caller or a save left here.
      if (slot.frame_index >= slot.frames.size()) slot.frame_index = slot.frames.size() - 1;
      const AnimeFrame& f = slot.frames[slot.frame_index];
      const Rect src{f.src_x, f.src_y, f.src_w, f.src_h};
      const bool ok =
          slot.alpha_blend
              ? store.blend_rect_alpha(slot.dst_layer, slot.src_layer, f.dst_x, f.dst_y, src).ok()
              : store.copy_rect(slot.dst_layer, slot.src_layer, f.dst_x, f.dst_y, src, false).ok();
      if (ok && drawn < std::numeric_limits<std::uint32_t>::max()) ++drawn;
      const std::uint64_t sum = std::uint64_t{slot.elapsed_ms} + elapsed_ms;
      slot.elapsed_ms = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
      advance_slot(slot);
    }
  }
  return drawn;
}

}  // namespace quorel
