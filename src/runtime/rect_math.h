// Rectangle arithmetic of the runtime's bookkeeping: right and bottom edges
// that saturate instead of wrapping, unions and overlap tests.
#pragma once

#include <algorithm>
#include <cstdint>

#include "render/pixel_math.h"
#include "render/surface.h"

namespace quorel {

inline std::int32_t rect_right(const Rect& r) { return pixel::add_sat(r.x, r.width); }
inline std::int32_t rect_bottom(const Rect& r) { return pixel::add_sat(r.y, r.height); }

// The rectangle from (x0, y0) to (x1, y1); an edge pair out of order gives 0.
inline Rect rect_from_edges(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  const auto span = [](std::int32_t a, std::int32_t b) {
    return b > a ? static_cast<std::uint32_t>(static_cast<std::int64_t>(b) - a) : 0u;
  };
  return Rect{x0, y0, span(x0, x1), span(y0, y1)};
}

inline Rect rect_union(const Rect& a, const Rect& b) {
  return rect_from_edges(std::min(a.x, b.x), std::min(a.y, b.y),
                         std::max(rect_right(a), rect_right(b)),
                         std::max(rect_bottom(a), rect_bottom(b)));
}

inline bool rects_overlap(const Rect& a, const Rect& b) {
  return std::max(a.x, b.x) < std::min(rect_right(a), rect_right(b)) &&
         std::max(a.y, b.y) < std::min(rect_bottom(a), rect_bottom(b));
}

// A point inside the rectangle: left and top edges included.
inline bool rect_holds(const Rect& r, std::int32_t x, std::int32_t y) {
  return r.x <= x && x < rect_right(r) && r.y <= y && y < rect_bottom(r);
}

}  // namespace quorel
