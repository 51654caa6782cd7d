// The numbered picture layers the scripts draw on, with layer 0 as the back
// buffer every output frame is composed from, and two canvas-size work
// buffers addressed as layers -2 and -3. A work buffer that is still the
// opaque black canvas holds no pixels until something reads or draws on it:
// many games never use one, and replacing it needs no canvas at all. Also the
// process-wide a*b/255 table
// the layer blends use, and the two whole-frame operations of composition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/result.h"
#include "render/surface.h"

namespace quorel {

// 65,536 entries: [a * 256 + b] = a * b / 255 rounded down. Built once per
// process on first use (safe against concurrent first use), never freed.
const std::uint8_t* mul_table();

class CdibStore {
 public:
  static constexpr std::int64_t kWorkA = -2;
  static constexpr std::int64_t kWorkB = -3;

  // max(layer_count, 1) slots; layer 0 and both work buffers opaque black.
  CdibStore(std::uint32_t width, std::uint32_t height, std::size_t layer_count);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::size_t layer_count() const { return layers_.size(); }
  const std::vector<std::optional<Surface>>& layers() const { return layers_; }
  // Reading a work buffer makes its canvas when it has none yet.
  const Surface& work_a() const { return work_buffer(kWorkA); }
  const Surface& work_b() const { return work_buffer(kWorkB); }
  // Whether the picture at `index` has its pixels in memory: false for an
  // empty slot and for a work buffer whose canvas is not made yet.
  bool holds_pixels(std::int64_t index) const;

  // The mutable forms count as a change of the picture (see revision()).
  Surface& back_buffer() {
    touch(0);
    return *layers_[0];
  }
  const Surface& back_buffer() const { return *layers_[0]; }

  // The picture at `index` (a slot or -2/-3), or null when absent.
  const Surface* layer(std::int64_t index) const;
  Surface* layer_mut(std::int64_t index);

  // A number that changes whenever the picture at `index` may have changed
  // (any mutable access counts); numbers are unique in the process, so two
  // equal numbers, even from a copy of the store, mean the same pixels.
  std::uint64_t revision(std::int64_t index) const;

  // Stores `picture` (any size), growing the list with empty slots as needed.
  Result<void, RenderError> set_layer(std::int64_t index, Surface picture);
  // Grows with empty slots or drops the last layers; keeps at least one slot
  // and re-creates layer 0 when it would be empty.
  void set_layer_count(std::size_t n);
  // -2/-3 and 0 are re-created opaque black at canvas size; other present
  // indices become empty; indices past the end are ignored.
  void clear_layer(std::int64_t index);
  void reset_work_buffers();

  // Two-layer operations: the source area (all of it when `src_rect` is
  // absent) goes to (x, y) of the destination. An empty destination slot
  // first becomes a transparent canvas-size picture.
  Result<void, RenderError> copy_rect(std::int64_t dst, std::int64_t src, std::int32_t x,
                                      std::int32_t y, std::optional<Rect> src_rect,
                                      bool with_alpha);
  Result<void, RenderError> copy_rect_keyed(std::int64_t dst, std::int64_t src, std::int32_t x,
                                            std::int32_t y, std::optional<Rect> src_rect,
                                            std::uint32_t key);
  Result<void, RenderError> blend_rect_const(std::int64_t dst, std::int64_t src, std::int32_t x,
                                             std::int32_t y, std::optional<Rect> src_rect,
                                             std::uint8_t opacity);
  Result<void, RenderError> blend_rect_alpha(std::int64_t dst, std::int64_t src, std::int32_t x,
                                             std::int32_t y, std::optional<Rect> src_rect);

  // Single-layer operations, clipped against that layer's own size.
  Result<void, RenderError> fill_rect(std::int64_t index, const Rect& rect, std::uint32_t colour,
                                      bool with_alpha);
  Result<void, RenderError> set_alpha_rect(std::int64_t index, const Rect& rect,
                                           std::uint8_t alpha);
  Result<void, RenderError> halve_rect(std::int64_t index, const Rect& rect);

 private:
  enum class PairOp : std::uint8_t { CopyAll, CopyColour, Keyed, BlendConst, BlendAlpha };
  Result<void, RenderError> pair_op(PairOp op, std::int64_t dst, std::int64_t src, std::int32_t x,
                                    std::int32_t y, const std::optional<Rect>& src_rect,
                                    std::uint32_t arg);
  Surface canvas(std::uint32_t colour) const;
  Result<Surface*, RenderError> single_target(std::int64_t index);
  // kWorkA or kWorkB, its opaque black canvas made first when still unmade.
  Surface& work_buffer(std::int64_t index) const;
  // Drops the pixels of a work buffer: it reads as opaque black again.
  void unmake_work_buffer(std::int64_t index);

  void touch(std::int64_t index);
  void touch_all();

  std::vector<std::optional<Surface>> layers_;
  std::vector<std::uint64_t> revisions_;  // per slot, grown with the slots
  std::uint64_t revision_a_ = 0;
  std::uint64_t revision_b_ = 0;
  // Made on first use (see work_buffer); mutable so that reading through a
  // const store can make them. The store has a single owner and no lock.
  mutable Surface work_a_;
  mutable Surface work_b_;
  mutable bool work_a_unmade_ = true;
  mutable bool work_b_unmade_ = true;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  // One row of a layer drawn onto itself, reused between operations.
  std::vector<std::uint8_t> row_scratch_;
};

// A new number from the process-wide sequence of content revisions (never 0).
std::uint64_t next_content_revision();

// A copy of `picture` moved by (dx, dy) over opaque black; origin (0, 0).
Surface shift_surface(const Surface& picture, std::int32_t dx, std::int32_t dy);

// A copy of `under` with `over` laid on it pixel by pixel by its alpha
// (mul_table rule), over the pixels both hold; the copy's alpha is kept.
Surface composite_with_table(const Surface& over, const Surface& under);
// The same laid on `under` itself, which then needs no copy.
void composite_with_table_onto(const Surface& over, Surface& under);

}  // namespace quorel
