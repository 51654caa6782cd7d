/*
 * Computes screen rectangles for the overlay UI from the logical width and height: the dialogue
 * window, the choice buttons, and the save screen's panel, buttons and ten slots. It also builds
 * HitRegion records from those rectangles. The arithmetic runs in 64-bit signed integers. rect_at
 * saturates positions to 32 bits and turns negative extents into 0, so small or odd screen sizes
 * cannot wrap.
 */
#include "runtime/frame_layout.h"

#include <algorithm>

#include "render/pixel_math.h"
#include "runtime/runtime_host.h"
#include "runtime/ui_text.h"

namespace quorel {

namespace {

std::int64_t ceil_i64(float v) { return ceil_to_i32(v); }

// std::clamp requires lo <= hi. Raising hi to lo means a screen too small for the range pins the
// value at lo.
std::int64_t clamp_lo_hi(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return std::clamp(v, lo, std::max(lo, hi));
}

std::uint32_t extent(std::int64_t v) {
  return static_cast<std::uint32_t>(std::max<std::int64_t>(v, 0));
}

Rect rect_at(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  return Rect{pixel::saturate_i32(x), pixel::saturate_i32(y), extent(w), extent(h)};
}

}  // namespace

Rect overlay_window_box(const DialoguePage& page, float text_scale, std::uint32_t width,
                        std::uint32_t height) {
  const std::int64_t W = width;
  const std::int64_t H = height;
  const float raw = page.font_size * text_scale;
  std::int64_t l = page.box_left;
  std::int64_t t = page.box_top;
  std::int64_t r = page.box_right;
  std::int64_t b = page.box_bottom;
  // The page's box is usable when it is wider than 80, taller than 32, and not nearly the whole
  // screen in both directions. For example, a 640x480 screen with box 0,0,640,480 fails because
  // 640 is not under 576 and 480 is not under 416.
  const bool usable = r > l + 80 && b > t + 32 && (r - l < W - 64 || b - t < H - 64);
  const std::optional<Rect>& bounds = page.text_bounds;
  if (usable) {
    if (bounds) {
      const std::int64_t x = bounds->x;
      const std::int64_t y = bounds->y;
      const std::int64_t xr = x + bounds->width;
      const std::int64_t yb = y + bounds->height;
      // Each edge may grow to text drawn just outside it.
      const std::int64_t top = t - 64 <= y && y < t ? y : t;
      const std::int64_t bottom = b < yb && yb <= b + 48 ? yb : b;
      const std::int64_t left = l - 32 <= x && x < l ? x : l;
      const std::int64_t right = r < xr && xr <= r + 32 ? xr : r;
      t = top, b = bottom, l = left, r = right;
    }
    // Enlarged text gets room for about 3.6 lines. Font size 24 at scale 1.5 gives raw 36 and need
    // 130, so a shorter box is extended to t+130, but no lower than H-8.
    if (text_scale > 1.01f) {
      const std::int64_t need = ceil_i64(raw * 3.6f);
      if (b - t < need) b = std::min(t + need, H - 8);
    }
  } else if (bounds) {
    const std::int64_t x = bounds->x;
    const std::int64_t y = bounds->y;
    // Without a usable box, the text bounds' origin places the window. Left is at least 16 and at
    // most a third of the width; top is at least 12 and leaves 88 pixels below.
    l = x < 16 ? 16 : std::min(x, std::max<std::int64_t>(W / 3, 16));
    r = std::min(std::max(W - 24, l + 120), W - 8);
    t = y < 12 ? 12 : std::min(y, std::max<std::int64_t>(H - 88, 12));
    // A window in the top half is at least 128 tall, or four enlarged lines, and reaches 32 below
    // the text bounds. A window in the lower half runs to near the bottom of the screen.
    if (t < H / 2) {
      const std::int64_t need = text_scale > 1.01f ? ceil_i64(raw * 4.0f) : 128;
      b = std::min(std::max(t + need, y + std::int64_t{bounds->height} + 32), H - 16);
    } else {
      b = std::min(std::max(H - 16, t + 88), H - 4);
    }
  } else {
    // With neither a usable box nor bounds, the window takes the bottom third. A 640x480 screen
    // gives l 24, t 320, r 616, b 464.
    l = std::min<std::int64_t>(W / 10, 24);
    t = std::max<std::int64_t>(2 * H / 3, 12);
    r = std::max(W - l, l + 64);
    b = std::max(H - 16, t + 64);
  }
  // The final clamp keeps left and top at least 8 from the edge, leaves at least 64x48, and keeps
  // right and bottom within the screen. A span under 2 becomes 1.
  const std::int64_t L = clamp_lo_hi(l, 8, std::max<std::int64_t>(8, W - 64));
  const std::int64_t T = clamp_lo_hi(t, 8, std::max<std::int64_t>(8, H - 48));
  const std::int64_t R = std::min(W, clamp_lo_hi(r, L + 64, std::max(W - 8, L + 64)));
  const std::int64_t B = std::min(H, clamp_lo_hi(b, T + 48, std::max(H - 8, T + 48)));
  const std::int64_t w = R - L < 2 ? 1 : R - L;
  const std::int64_t h = B - T < 2 ? 1 : B - T;
  return rect_at(L, T, w, h);
}

std::vector<Rect> choice_button_rects(std::int32_t group, std::size_t count, std::uint32_t width,
                                      std::uint32_t height) {
  constexpr std::int64_t kButtonHeight = 38;
  std::vector<Rect> rects;
  if (count == 0) return rects;
  const std::int64_t W = width;
  const std::int64_t H = height;
  const auto n = static_cast<std::int64_t>(count);
  rects.reserve(count);
  if (group == kTitleMenuGroup) {
    constexpr std::int64_t kGap = 18;
    // Title-menu buttons sit in one centred row, each (W-64)/n wide clamped to 120..200. Width 640
    // with three buttons gives 192-wide buttons from x 14, with 18 between them, placed 110 above
    // the bottom.
    const std::int64_t bw = std::clamp<std::int64_t>((W - 64) / n, 120, 200);
    const std::int64_t left = std::max<std::int64_t>(12, (W - n * (bw + kGap) + kGap) / 2);
    const std::int64_t top = std::max<std::int64_t>(16, H - 110);
    for (std::int64_t i = 0; i < n; ++i) {
      rects.push_back(rect_at(left + i * (bw + kGap), top, bw, kButtonHeight));
    }
    return rects;
  }
  // Other choices stack in a centred column with a 48-pixel pitch. On 640x480 with three choices
  // each button is 384 wide at x 128, and the first top is 173.
  const std::int64_t bw = std::min(W - 24, std::max<std::int64_t>(3 * W / 5, 160));
  const std::int64_t left = (W - bw) / 2;
  const std::int64_t top = std::max<std::int64_t>(16, (H - 48 * n + 10) / 2);
  for (std::int64_t i = 0; i < n; ++i)
    rects.push_back(rect_at(left, top + 48 * i, bw, kButtonHeight));
  return rects;
}

SaveScreenLayout save_screen_layout(std::uint32_t width, std::uint32_t height) {
  const std::int64_t W = width;
  const std::int64_t H = height;
  SaveScreenLayout s;
  // The compact layout applies below 520 wide or 420 tall and switches to smaller paddings and
  // button sizes.
  s.compact = W < 520 || H < 420;
  const bool c = s.compact;
  const std::int64_t mx = W < 168 ? 12 : std::min<std::int64_t>(W / 14, 48);
  const std::int64_t my = H < 168 ? 12 : std::min<std::int64_t>(H / 14, 40);
  // The panel is never smaller than 200x160, even when that runs past a tiny screen.
  const std::int64_t pw = std::max<std::int64_t>(W - 2 * mx, 200);
  const std::int64_t ph = std::max<std::int64_t>(H - 2 * my, 160);
  s.panel = rect_at(mx, my, pw, ph);
  const std::int64_t pad = c ? 10 : 18;
  const std::int64_t x1 = mx + pad;
  s.x1 = pixel::saturate_i32(x1);

  const std::int64_t mode_y = my + (c ? 4 : 8);
  const std::int64_t mode_w = c ? 70 : 104;
  const std::int64_t mode_h = c ? 24 : 32;
  s.save_mode = rect_at(x1, mode_y, mode_w, mode_h);
  s.load_mode = rect_at(x1 + (c ? 76 : 114), mode_y, mode_w, mode_h);

  const std::int64_t y0 = my + (c ? 36 : 52);
  const std::int64_t gap = c ? 6 : 10;
  const std::int64_t column_gap = c ? 8 : 14;
  const std::int64_t gh = std::max<std::int64_t>(ph - (c ? 78 : 112), 100);
  const std::int64_t cw = std::max<std::int64_t>((pw - (column_gap + 2 * pad)) / 2, 80);
  const std::int64_t rh = std::max<std::int64_t>((gh - 4 * gap) / 5, 24);
  // Ten slots in two columns of five: indices 0 to 4 go left, 5 to 9 go right, and each row is
  // i%5. On 640x480 the margins are 45 and 34, the panel is 550x412, columns are 250 wide and rows
  // 52 tall.
  for (std::int64_t i = 0; i < 10; ++i) {
    s.slots[i] = rect_at(x1 + (i >= 5 ? cw + column_gap : 0), y0 + (i % 5) * (rh + gap), cw, rh);
  }

  const std::int64_t bh = c ? 26 : 34;
  const std::int64_t by = my + ph - bh - (c ? 6 : 10);
  s.bottom_y = pixel::saturate_i32(by);
  const std::int64_t page_w = c ? 56 : 88;
  s.previous = rect_at(x1, by, page_w, bh);
  s.next = rect_at(x1 + (c ? 108 : 190), by, page_w, bh);
  s.close = rect_at(mx + pw - (c ? 82 : 130), by, c ? 72 : 112, bh);
  return s;
}

HitRegion ui_region(std::string name, const Rect& r, std::int32_t id, std::int32_t priority) {
  HitRegion h;
  h.name = std::move(name);
  h.x = r.x;
  h.y = r.y;
  // Extents above INT32_MAX are capped, and the signed id is reinterpreted as unsigned.
  h.width = static_cast<std::int32_t>(std::min<std::uint32_t>(r.width, INT32_MAX));
  h.height = static_cast<std::int32_t>(std::min<std::uint32_t>(r.height, INT32_MAX));
  h.id = static_cast<std::uint32_t>(id);
  h.priority = priority;
  h.visible = true;
  h.alpha_threshold = 1;
  return h;
}

void put_region(std::vector<HitRegion>& regions, HitRegion r) {
  // A region with the same id is replaced in place, keeping the list order; otherwise the new
  // region is appended.
  const auto same = std::find_if(regions.begin(), regions.end(),
                                 [&](const HitRegion& h) { return h.id == r.id; });
  if (same != regions.end()) {
    *same = std::move(r);
  } else {
    regions.push_back(std::move(r));
  }
}

}  // namespace quorel
