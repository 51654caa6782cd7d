/*
 * Keeps a list of four-byte pixel layers, the alpha in byte 3, plus two work buffers that are made
 * only on first use, and gives each a revision number that is renewed by every call that writes it
 * or hands it out for writing. Two-layer operations (copies, keyed copies, blends) all go through
 * pair_op, which resolves the source and then the destination, clips both axes with clip_axis, and
 * runs one row operation per clipped row. Single-layer operations get their target from
 * single_target and walk rows with for_each_clipped_row. Revisions come from one process-wide
 * counter, so numbers never repeat across stores. shift_surface and the composite functions work
 * on bare surfaces outside any store.
 */
#include "render/cdib.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>

#include "common/format.h"
#include "render/blend_rows.h"

namespace quorel {

namespace {

// Sizes in pixels, widened to 64 bits so the offsets pair_op and shift_surface compute from them
// cannot wrap; both zero means no usable pixels.
struct Dims {
  std::int64_t w = 0;
  std::int64_t h = 0;
};

// A picture whose byte vector is shorter than its size says counts as empty,
// so no operation reads or writes past its pixels.
Dims dims_of(const Surface& s) {
  // The test is in whole pixels: a vector one byte short of 4*w*h gives w*h-1 after the division
  // and the picture counts as empty.
  if (s.pixels.size() / 4 < s.pixel_count()) return {};
  return {s.width, s.height};
}

// One axis of a two-layer operation: cutting the part of the source rectangle
// outside the source moves the destination by as much, and cutting the part
// outside the destination moves the source by as much. 64-bit, so no sum wraps.
struct AxisSpan {
  // Start column or row in the source and in the destination, and the count; a count of zero or
  // less means nothing to draw.
  std::int64_t src = 0;
  std::int64_t dst = 0;
  std::int64_t len = 0;
};

// Example: rx=-3, rw=10, pos=-2, sizes 20 and 5 give o=-3, t=1, u=0, so src=0, dst=1, len=min(20,
// 7, 4)=4. With rx=2, pos=-4: t=-4, u=-4, src=6, dst=0.
AxisSpan clip_axis(std::int64_t rx, std::int64_t rw, std::int64_t pos, std::int64_t src_size,
                   std::int64_t dst_size) {
  // The part of the rectangle before the source start, zero or negative; dropping it shifts the
  // destination forward by as much.
  const std::int64_t o = std::min<std::int64_t>(rx, 0);
  const std::int64_t t = pos - o;
  // How far the shifted destination still lies before the destination start, zero or negative;
  // dropping it shifts the source forward.
  const std::int64_t u = std::min<std::int64_t>(t, 0);
  AxisSpan a;
  a.src = std::max<std::int64_t>(rx, 0) - u;
  a.dst = std::max<std::int64_t>(t, 0);
  // The run is limited by what is left of the source, of the rectangle after both cuts, and of the
  // destination.
  a.len = std::min({src_size - a.src, rw + o + u, dst_size - a.dst});
  return a;
}

RenderError missing_source(std::int64_t i) {
  return RenderError::render(format("missing source CDIB layer {}", i));
}
RenderError destination_out_of_bounds(std::int64_t i) {
  return RenderError::render(format("destination CDIB layer {} out of bounds", i));
}
RenderError missing_destination(std::int64_t i) {
  return RenderError::render(format("missing destination CDIB layer {}", i));
}

// Calls row_fn(row, row_bytes) for every row of `rect` clipped to the
// surface, `row` pointing at its first pixel inside the clip.
template <class RowFn>
void for_each_clipped_row(Surface& s, const Rect& rect, RowFn&& row_fn) {
  // A picture dims_of calls empty clips to an empty box, so no row is visited.
  const Dims d = dims_of(s);
  const ClipBox box =
      clip_rect(rect, static_cast<std::uint32_t>(d.w), static_cast<std::uint32_t>(d.h));
  if (box.empty()) return;
  const std::size_t row_bytes = static_cast<std::size_t>(box.width()) * 4;
  for (std::int32_t y = box.y0; y < box.y1; ++y) {
    row_fn(s.pixels.data() +
               s.offset(static_cast<std::uint32_t>(box.x0), static_cast<std::uint32_t>(y)),
           row_bytes);
  }
}

}  // namespace

// Row a, column b holds floor(a*b/255): row 255 is the identity, row 0 all zeros, and a=128, b=128
// gives 16384/255 = 64.
const std::uint8_t* mul_table() {
  // A function-local static: initialised once, safely under concurrent first use.
  static const std::array<std::uint8_t, 65536> table = [] {
    std::array<std::uint8_t, 65536> t{};
    for (std::uint32_t a = 0; a < 256; ++a) {
      for (std::uint32_t b = 0; b < 256; ++b)
        t[a * 256 + b] = static_cast<std::uint8_t>(a * b / 255);
    }
    return t;
  }();
  return table.data();
}

std::uint64_t next_content_revision() {
  static std::atomic<std::uint64_t> counter{0};
  // The first number handed out is 1, so 0 is never a live revision and revision() can use it for
  // an unknown index; relaxed order still gives every caller a distinct value.
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

CdibStore::CdibStore(std::uint32_t width, std::uint32_t height, std::size_t layer_count)
    : width_(width), height_(height) {
  // The store always has at least one layer, and layer 0 starts opaque black.
  layers_.resize(std::max<std::size_t>(layer_count, 1));
  layers_[0] = canvas(kOpaqueBlack);
  touch_all();
}

// Any index other than kWorkA means buffer B. Though const, it builds the buffer on first use,
// which is why lookups through layer() never return null for a work buffer.
Surface& CdibStore::work_buffer(std::int64_t index) const {
  const bool a = index == kWorkA;
  bool& unmade = a ? work_a_unmade_ : work_b_unmade_;
  Surface& buffer = a ? work_a_ : work_b_;
  if (unmade) {
    // The picture it stood for all along: no revision moves.
    buffer = canvas(kOpaqueBlack);
    unmade = false;
  }
  return buffer;
}

// Frees the pixels; the flag makes the next work_buffer() call rebuild the opaque black canvas.
void CdibStore::unmake_work_buffer(std::int64_t index) {
  const bool a = index == kWorkA;
  (a ? work_a_ : work_b_) = Surface();
  (a ? work_a_unmade_ : work_b_unmade_) = true;
}

// Unlike layer(), this does not build a work buffer, so it can report one that has not been made
// yet.
bool CdibStore::holds_pixels(std::int64_t index) const {
  if (index == kWorkA) return !work_a_unmade_;
  if (index == kWorkB) return !work_b_unmade_;
  return layer(index) != nullptr;
}

void CdibStore::touch(std::int64_t index) {
  if (index == kWorkA) {
    revision_a_ = next_content_revision();
  } else if (index == kWorkB) {
    revision_b_ = next_content_revision();
  } else if (index >= 0 && static_cast<std::uint64_t>(index) < layers_.size()) {
    // set_layer can grow the layer list without resizing revisions_, so the list is caught up
    // here; slots never touched keep revision 0.
    if (revisions_.size() < layers_.size()) revisions_.resize(layers_.size(), 0);
    revisions_[static_cast<std::size_t>(index)] = next_content_revision();
  }
}

void CdibStore::touch_all() {
  // Every slot gets a fresh number, so anything keyed by an old revision no longer matches after a
  // layer count change.
  revisions_.assign(layers_.size(), 0);
  for (std::uint64_t& r : revisions_) r = next_content_revision();
  revision_a_ = next_content_revision();
  revision_b_ = next_content_revision();
}

std::uint64_t CdibStore::revision(std::int64_t index) const {
  if (index == kWorkA) return revision_a_;
  if (index == kWorkB) return revision_b_;
  if (index < 0 || static_cast<std::uint64_t>(index) >= revisions_.size()) return 0;
  return revisions_[static_cast<std::size_t>(index)];
}

Surface CdibStore::canvas(std::uint32_t colour) const {
  // Transparent black is cleared once; any other colour is written over
  // every pixel, so those pixels start unset.
  if (colour == 0) return Surface(width_, height_);
  // Sized by the store's width_ and height_, not by any layer.
  Surface s = Surface::for_overwrite(width_, height_);
  pixel::fill_row(BlendMode::Copy, s.pixels.data(), colour, s.pixel_count());
  return s;
}

const Surface* CdibStore::layer(std::int64_t index) const {
  if (index == kWorkA || index == kWorkB) return &work_buffer(index);
  // An out-of-range index or an empty slot gives null.
  if (index < 0 || static_cast<std::uint64_t>(index) >= layers_.size()) return nullptr;
  const auto& slot = layers_[static_cast<std::size_t>(index)];
  return slot ? &*slot : nullptr;
}

Surface* CdibStore::layer_mut(std::int64_t index) {
  // Touched before the lookup, so every caller that may write gets a new revision; an index
  // outside the store touches nothing and yields null.
  touch(index);
  return const_cast<Surface*>(static_cast<const CdibStore*>(this)->layer(index));
}

Result<void, RenderError> CdibStore::set_layer(std::int64_t index, Surface picture) {
  // A work buffer accepts a picture of any size and needs no bounds check.
  if (index == kWorkA || index == kWorkB) {
    // Replaced whole: the unmade canvas is never needed.
    (index == kWorkA ? work_a_unmade_ : work_b_unmade_) = false;
    (index == kWorkA ? work_a_ : work_b_) = std::move(picture);
    touch(index);
    return {};
  }
  if (index < 0) return Err(destination_out_of_bounds(index));
  const auto slot = static_cast<std::uint64_t>(index);
  if (slot >= layers_.size()) {
    // The list grows to any index; one too large to hold is refused, not thrown.
    try {
      // Checked first so that indices beyond what the vector can hold return an error instead of
      // reaching resize.
      if (slot >= layers_.max_size()) return Err(destination_out_of_bounds(index));
      layers_.resize(static_cast<std::size_t>(slot) + 1);
    } catch (const std::bad_alloc&) {
      return Err(destination_out_of_bounds(index));
    } catch (const std::length_error&) {
      return Err(destination_out_of_bounds(index));
    }
  }
  // revisions_ is not resized here; touch() grows it to match.
  layers_[static_cast<std::size_t>(slot)] = std::move(picture);
  touch(index);
  return {};
}

void CdibStore::set_layer_count(std::size_t n) {
  try {
    // On allocation failure the list and its revisions are left as they were; shrinking drops the
    // highest layers.
    layers_.resize(std::max<std::size_t>(n, 1));
  } catch (const std::bad_alloc&) {
    return;
  } catch (const std::length_error&) {
    return;
  }
  // Keeps layer 0 present, as the constructor does.
  if (!layers_[0]) layers_[0] = canvas(kOpaqueBlack);
  touch_all();
}

void CdibStore::clear_layer(std::int64_t index) {
  // Work buffers and layer 0 return to opaque black (the work buffer on its next use); other
  // layers become empty slots, which layer() reports as null.
  if (index == kWorkA || index == kWorkB) {
    unmake_work_buffer(index);
  } else if (index == 0) {
    layers_[0] = canvas(kOpaqueBlack);
  } else if (index > 0 && static_cast<std::uint64_t>(index) < layers_.size()) {
    layers_[static_cast<std::size_t>(index)].reset();
  }
  touch(index);
}

void CdibStore::reset_work_buffers() {
  unmake_work_buffer(kWorkA);
  unmake_work_buffer(kWorkB);
  touch(kWorkA);
  touch(kWorkB);
}

Result<void, RenderError> CdibStore::copy_rect(std::int64_t dst, std::int64_t src, std::int32_t x,
                                               std::int32_t y, std::optional<Rect> src_rect,
                                               bool with_alpha) {
  // Without with_alpha only the three colour bytes are copied and the destination alpha stays.
  return pair_op(with_alpha ? PairOp::CopyAll : PairOp::CopyColour, dst, src, x, y, src_rect, 0);
}

Result<void, RenderError> CdibStore::copy_rect_keyed(std::int64_t dst, std::int64_t src,
                                                     std::int32_t x, std::int32_t y,
                                                     std::optional<Rect> src_rect,
                                                     std::uint32_t key) {
  // Pixels whose colour bytes equal the low 24 bits of key are skipped.
  return pair_op(PairOp::Keyed, dst, src, x, y, src_rect, key);
}

Result<void, RenderError> CdibStore::blend_rect_const(std::int64_t dst, std::int64_t src,
                                                      std::int32_t x, std::int32_t y,
                                                      std::optional<Rect> src_rect,
                                                      std::uint8_t opacity) {
  return pair_op(PairOp::BlendConst, dst, src, x, y, src_rect, opacity);
}

Result<void, RenderError> CdibStore::blend_rect_alpha(std::int64_t dst, std::int64_t src,
                                                      std::int32_t x, std::int32_t y,
                                                      std::optional<Rect> src_rect) {
  return pair_op(PairOp::BlendAlpha, dst, src, x, y, src_rect, 0);
}

Result<void, RenderError> CdibStore::pair_op(PairOp op, std::int64_t dst, std::int64_t src,
                                             std::int32_t x, std::int32_t y,
                                             const std::optional<Rect>& src_rect,
                                             std::uint32_t arg) {
  // Work buffers always resolve, so only a layer index can give missing_source.
  const Surface* source = layer(src);
  if (source == nullptr) return Err(missing_source(src));
  // Touched before the bounds check; an index outside the store touches nothing, so a refused call
  // changes no revision.
  touch(dst);
  Surface* target = nullptr;
  if (dst == kWorkA || dst == kWorkB) {
    target = &work_buffer(dst);
  } else {
    if (dst < 0 || static_cast<std::uint64_t>(dst) >= layers_.size()) {
      return Err(destination_out_of_bounds(dst));
    }
    auto& slot = layers_[static_cast<std::size_t>(dst)];
    // An empty destination slot starts transparent black, unlike layer 0 and the work buffers.
    // Filling it cannot move `source`: the list is not resized, and the source slot is not empty.
    if (!slot) slot = canvas(0);
    target = &*slot;
  }

  const Dims sd = dims_of(*source);
  const Dims dd = dims_of(*target);
  // A source size of 2^31 or more takes part as a negative value, as in Rect clipping.
  const Rect r = src_rect.value_or(Rect{0, 0, source->width, source->height});
  const AxisSpan ax = clip_axis(r.x, static_cast<std::int32_t>(r.width), x, sd.w, dd.w);
  const AxisSpan ay = clip_axis(r.y, static_cast<std::int32_t>(r.height), y, sd.h, dd.h);
  // Nothing is drawn, but the destination revision has moved and an empty slot has been filled.
  if (ax.len < 1 || ay.len < 1) return {};

  const bool same = source == target;
  const auto n = static_cast<std::size_t>(ax.len);
  const std::size_t row_bytes = n * 4;
  // The scratch row only grows and is reused across calls.
  if (same && row_scratch_.size() < row_bytes) row_scratch_.resize(row_bytes);
  // Drawing a layer onto itself: rows go bottom-up when the area moves down,
  // and each source row is copied aside first, so every source pixel is read
  // before it is overwritten, exactly as if the whole source were copied first.
  const bool bottom_up = same && ay.dst > ay.src;
  const std::uint32_t key = arg & 0x00FFFFFFu;

  for (std::int64_t i = 0; i < ay.len; ++i) {
    const std::int64_t row = bottom_up ? ay.len - 1 - i : i;
    const std::uint8_t* s =
        source->pixels.data() + static_cast<std::size_t>(((ay.src + row) * sd.w + ax.src) * 4);
    std::uint8_t* d =
        target->pixels.data() + static_cast<std::size_t>(((ay.dst + row) * dd.w + ax.dst) * 4);
    // The copy aside also covers sideways moves within one row, where source and destination bytes
    // of the same row would overlap for memcpy and the row kernels, which take non-overlapping
    // rows.
    if (same) {
      std::memcpy(row_scratch_.data(), s, row_bytes);
      s = row_scratch_.data();
    }
    switch (op) {
      case PairOp::CopyAll:
        std::memcpy(d, s, row_bytes);
        break;
      case PairOp::CopyColour:
        // Byte 3 is never written, so the destination alpha stays.
        for (std::size_t p = 0; p < row_bytes; p += 4) {
          d[p] = s[p];
          d[p + 1] = s[p + 1];
          d[p + 2] = s[p + 2];
        }
        break;
      case PairOp::Keyed:
        for (std::size_t p = 0; p < row_bytes; p += 4) {
          const std::uint32_t rgb = static_cast<std::uint32_t>(s[p]) |
                                    (static_cast<std::uint32_t>(s[p + 1]) << 8) |
                                    (static_cast<std::uint32_t>(s[p + 2]) << 16);
          // Example: key 0x112233 skips a pixel whose bytes 0, 1, 2 are 0x33, 0x22, 0x11, whatever
          // its alpha; other pixels copy their colour and keep the destination alpha.
          if (rgb == key) continue;
          d[p] = s[p];
          d[p + 1] = s[p + 1];
          d[p + 2] = s[p + 2];
        }
        break;
      case PairOp::BlendConst:
        // The opacity arrives in the low byte of arg; the kernel keeps the destination alpha.
        pixel::blend_const_row(d, s, n, static_cast<std::uint8_t>(arg));
        break;
      case PairOp::BlendAlpha:
        pixel::blend_alpha_row(d, s, n);
        break;
    }
  }
  return {};
}

Result<Surface*, RenderError> CdibStore::single_target(std::int64_t index) {
  // Refused only for a layer index that is out of range or empty; the revision has already moved
  // for an in-range one.
  Surface* s = layer_mut(index);
  if (s == nullptr) return Err(missing_destination(index));
  return s;
}

Result<void, RenderError> CdibStore::fill_rect(std::int64_t index, const Rect& rect,
                                               std::uint32_t colour, bool with_alpha) {
  QUOREL_TRY(Surface * s, single_target(index));
  // Bytes in low-first order, the same order the row kernels load pixels in.
  const std::uint8_t c[4] = {
      static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
      static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 24)};
  for_each_clipped_row(*s, rect, [&](std::uint8_t* row, std::size_t row_bytes) {
    if (with_alpha) {
      for (std::size_t p = 0; p < row_bytes; p += 4) std::memcpy(row + p, c, 4);
    } else {
      // Three bytes per pixel leave the destination alpha as it was.
      for (std::size_t p = 0; p < row_bytes; p += 4) std::memcpy(row + p, c, 3);
    }
  });
  return {};
}

Result<void, RenderError> CdibStore::set_alpha_rect(std::int64_t index, const Rect& rect,
                                                    std::uint8_t alpha) {
  QUOREL_TRY(Surface * s, single_target(index));
  for_each_clipped_row(*s, rect, [&](std::uint8_t* row, std::size_t row_bytes) {
    // Starting at byte 3 and stepping by four visits only alpha bytes.
    for (std::size_t p = 3; p < row_bytes; p += 4) row[p] = alpha;
  });
  return {};
}

Result<void, RenderError> CdibStore::halve_rect(std::int64_t index, const Rect& rect) {
  QUOREL_TRY(Surface * s, single_target(index));
  for_each_clipped_row(*s, rect, [](std::uint8_t* row, std::size_t row_bytes) {
    for (std::size_t p = 0; p < row_bytes; p += 4) {
      // Each colour byte is halved rounding down: 255 becomes 127, 1 becomes 0; alpha is
      // untouched.
      row[p] = static_cast<std::uint8_t>(row[p] >> 1);
      row[p + 1] = static_cast<std::uint8_t>(row[p + 1] >> 1);
      row[p + 2] = static_cast<std::uint8_t>(row[p + 2] >> 1);
    }
  });
  return {};
}

// The result has the picture's width and height; columns and rows moved in from outside are opaque
// black.
Surface shift_surface(const Surface& picture, std::int32_t dx, std::int32_t dy) {
  const Dims d = dims_of(picture);
  if (d.w == 0 || d.h == 0) {
    // A picture without its pixels moves nothing into the frame: all opaque black.
    Surface empty = Surface::for_overwrite(picture.width, picture.height);
    pixel::fill_row(BlendMode::Copy, empty.pixels.data(), kOpaqueBlack, empty.pixel_count());
    return empty;
  }
  // Destination columns [x0, x1) read source columns [x0 - dx, x1 - dx); 64-bit, no wrap.
  const std::int64_t x0 = std::clamp<std::int64_t>(dx, 0, d.w);
  const std::int64_t x1 = std::clamp<std::int64_t>(d.w + std::int64_t{dx}, x0, d.w);
  const std::int64_t y0 = std::clamp<std::int64_t>(dy, 0, d.h);
  const std::int64_t y1 = std::clamp<std::int64_t>(d.h + std::int64_t{dy}, y0, d.h);
  const auto row_bytes = static_cast<std::size_t>(d.w) * 4;
  std::vector<std::uint8_t> black(row_bytes);
  // All colour bytes zero and alpha 0xFF: opaque black.
  for (std::size_t i = 3; i < row_bytes; i += 4) black[i] = 0xFF;

  // Each row is written in full from its pieces, so every byte is written once.
  Surface out;
  out.width = picture.width;
  out.height = picture.height;
  out.pixels = PixelBytes(row_bytes * static_cast<std::size_t>(d.h));
  std::uint8_t* px = out.pixels.data();
  const std::size_t left = static_cast<std::size_t>(x0) * 4;
  const std::size_t mid = static_cast<std::size_t>(x1 - x0) * 4;
  for (std::int64_t y = 0; y < d.h; ++y, px += row_bytes) {
    // Rows whose source y - dy falls outside the picture, or a shift that leaves no columns, are
    // wholly black.
    if (y < y0 || y >= y1 || mid == 0) {
      std::memcpy(px, black.data(), row_bytes);
      continue;
    }
    const std::uint8_t* src =
        picture.pixels.data() + static_cast<std::size_t>(((y - dy) * d.w + (x0 - dx)) * 4);
    std::memcpy(px, black.data(), left);
    std::memcpy(px + left, src, mid);
    std::memcpy(px + left + mid, black.data(), row_bytes - left - mid);
  }
  return out;
}

Surface composite_with_table(const Surface& over, const Surface& under) {
  // A copy of under receives the blend; under itself is not changed.
  Surface out = under;
  composite_with_table_onto(over, out);
  return out;
}

void composite_with_table_onto(const Surface& over, Surface& under) {
  // Pixels pair by position in the byte vectors, not by coordinates, and pixels past the shorter
  // vector keep their values. Example: source R 200 at alpha 128 over R 100 gives 25600/255 = 100
  // plus 12700/255 = 49, so 149, and the destination alpha stays.
  const std::size_t n = std::min(over.pixels.size(), under.pixels.size()) / 4;
  pixel::blend_alpha_row(under.pixels.data(), over.pixels.data(), n);
}

}  // namespace quorel
