// The minimap in the top right corner of the output frame and the four arrow
// buttons at the edges. The map shows the walls and the free cells the player
// can reach from where he stands; the buttons only show where he can go
// (presses are steered by screen zones, which hold the buttons).
#include <algorithm>
#include <deque>

#include "render/pixel_math.h"
#include "runtime/map3d/map3d_state.h"

namespace quorel {
namespace {

// Colours are given in rgba with alpha last. Cells and markers are drawn over the translucent
// panel fill.
constexpr std::uint32_t kPanelFill = rgba(10, 14, 24, 175);
constexpr std::uint32_t kPanelOutline = rgba(200, 215, 240, 190);
constexpr std::uint32_t kFreeCell = rgba(195, 210, 230, 185);
constexpr std::uint32_t kRegionCell = rgba(245, 195, 75, 235);
constexpr std::uint32_t kBlockedCell = rgba(92, 108, 134, 210);
constexpr std::uint32_t kPlayer = rgba(255, 70, 70, 255);
constexpr std::uint32_t kFacingMarker = rgba(255, 240, 120, 255);
// The dim button and arrow colours mark a move that is not possible from the current cell.
constexpr std::uint32_t kButtonFill = rgba(16, 24, 40, 155);
constexpr std::uint32_t kButtonFillDim = rgba(16, 24, 40, 65);
constexpr std::uint32_t kArrow = rgba(240, 245, 255, 230);
constexpr std::uint32_t kArrowDim = rgba(140, 150, 170, 110);

// Frames smaller than 200 x 150 get neither the minimap nor the buttons.
constexpr std::uint32_t kMinFrameWidth = 200;
constexpr std::uint32_t kMinFrameHeight = 150;
constexpr std::int32_t kPanelMargin = 14;  // from the frame's top and right edges
constexpr std::int32_t kPanelPadding = 8;  // around the cells
// Divided by the box's longer side to give the cell size. draw_cells then limits that size to
// between 3 and 8 pixels.
constexpr std::int32_t kMapPixels = 130;   // the longer side of the box, before the cell size limits

struct Offset {
  std::int8_t dx, dy;
};

// The 2 x 2 squares of each arrow, around the button's centre.
constexpr Offset kArrowSquares[4][14] = {
    {{0, -5}, {-1, -5}, {-1, -4}, {0, -4}, {-2, -3}, {1, -3}, {-3, -2}, {2, -2}, {-4, -1}, {3, -1},
     {-5, 0}, {4, 0}, {-6, 1}, {5, 1}},
    {{0, 4}, {-1, 4}, {-1, 3}, {0, 3}, {-2, 2}, {1, 2}, {-3, 1}, {2, 1}, {-4, 0}, {3, 0},
     {-5, -1}, {4, -1}, {-6, -2}, {5, -2}},
    {{-5, 0}, {-5, -1}, {-4, -1}, {-4, 0}, {-3, -2}, {-3, 1}, {-2, -3}, {-2, 2}, {-1, -4}, {-1, 3},
     {0, -5}, {0, 4}, {1, -6}, {1, 5}},
    {{4, 0}, {4, -1}, {3, -1}, {3, 0}, {2, -2}, {2, 1}, {1, -3}, {1, 2}, {0, -4}, {0, 3},
     {-1, -5}, {-1, 4}, {-2, -6}, {-2, 5}},
};

// The position is clamped to int32 by saturate_i32. Width and height are cast as given, so they
// must not be negative.
void fill(Surface& frame, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
          std::uint32_t colour) {
  // Every rectangle here lies within a few thousand pixels of the frame.
  fill_rect(frame,
            Rect{pixel::saturate_i32(x), pixel::saturate_i32(y), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)},
            colour, BlendMode::Normal);
}

// The smallest box of cells that holds every blocked cell.
struct CellBox {
  // Inclusive bounds: min_x 3 and max_x 7 give 5 columns.
  std::int64_t min_x, min_y, max_x, max_y;
  std::int64_t columns() const { return max_x - min_x + 1; }
  std::int64_t rows() const { return max_y - min_y + 1; }
  bool holds(std::int64_t x, std::int64_t y) const {
    return x >= min_x && x <= max_x && y >= min_y && y <= max_y;
  }
};

// Returns nullopt when no cell is blocked. Then no panel is drawn, but the buttons still are.
std::optional<CellBox> blocked_box(const Map3dData& map) {
  std::optional<CellBox> box;
  // Scans no further than both the grid vector and grid_w x grid_h allow. A grid_w of 0 scans
  // nothing, so the modulo below never divides by zero.
  const std::size_t cells = std::min<std::uint64_t>(map.grid.size(), map.grid_w * map.grid_h);
  for (std::size_t i = 0; i < cells; ++i) {
    if (map.grid[i] == 0) continue;
    // Row-major: with grid_w 10, index 23 is cell (3, 2).
    const auto x = static_cast<std::int64_t>(i % map.grid_w);
    const auto y = static_cast<std::int64_t>(i / map.grid_w);
    if (!box) {
      box = CellBox{x, y, x, y};
    } else {
      box->min_x = std::min(box->min_x, x);
      box->max_x = std::max(box->max_x, x);
      box->min_y = std::min(box->min_y, y);
      box->max_y = std::max(box->max_y, y);
    }
  }
  return box;
}

// Free cells of the box reachable from the player's cell through side
// neighbours, one byte per grid cell.
std::vector<std::uint8_t> reachable_cells(const Map3dState& s, const CellBox& box) {
  const Map3dData& map = *s.map;
  std::vector<std::uint8_t> reached(map.grid.size(), 0);
  // When the player's own cell is not walkable, nothing counts as reached and only blocked cells
  // get drawn.
  if (!s.cell_walkable(s.grid_x, s.grid_y)) return reached;
  const auto index = [&](std::int64_t x, std::int64_t y) {
    return static_cast<std::size_t>(y) * map.grid_w + static_cast<std::size_t>(x);
  };
  std::deque<std::pair<std::int64_t, std::int64_t>> queue;
  reached[index(s.grid_x, s.grid_y)] = 1;
  queue.emplace_back(s.grid_x, s.grid_y);
  // Only the four side neighbours are followed, so the flood never slips between two walls that
  // touch at a corner.
  constexpr std::int64_t kSides[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  while (!queue.empty()) {
    const auto [x, y] = queue.front();
    queue.pop_front();
    for (const auto& side : kSides) {
      const std::int64_t nx = x + side[0];
      const std::int64_t ny = y + side[1];
      // The flood stays inside the box. Cells beyond it are never marked.
      if (!box.holds(nx, ny)) continue;
      // The box lies inside the grid, so the cell is inside too.
      const auto cx = static_cast<std::int32_t>(nx);
      const auto cy = static_cast<std::int32_t>(ny);
      // A marked cell is never queued again, so each cell enters the queue at most once.
      if (!s.cell_walkable(cx, cy) || reached[index(nx, ny)]) continue;
      reached[index(nx, ny)] = 1;
      queue.emplace_back(nx, ny);
    }
  }
  return reached;
}

void draw_cells(Surface& frame, const Map3dState& s, const CellBox& box) {
  const Map3dData& map = *s.map;
  // n is the box's longer side. For a 10 x 6 box, 130 / 10 = 13 is capped to 8. For 40 columns,
  // 130 / 40 = 3 is below 4 and becomes 3. For 20 columns, 130 / 20 = 6 stays 6.
  const std::int64_t n = std::max<std::int64_t>(std::max(box.columns(), box.rows()), 1);
  const std::int64_t by_size = kMapPixels / (n < 2 ? 1 : n);
  const std::int64_t cell = std::min<std::int64_t>(by_size >= 4 ? by_size : 3, 8);

  // The panel is the cells plus 8 pixels of padding on each side, placed 14 pixels from the right
  // edge: 10 columns of 8 pixels give 96 pixels, at x = width - 110.
  const std::int64_t panel_w = box.columns() * cell + 2 * kPanelPadding;
  const std::int64_t panel_h = box.rows() * cell + 2 * kPanelPadding;
  const std::int64_t panel_x = static_cast<std::int64_t>(frame.width) - panel_w - kPanelMargin;
  const std::int64_t panel_y = kPanelMargin;
  fill(frame, panel_x, panel_y, panel_w, panel_h, kPanelFill);
  draw_rect_outline(frame,
                    Rect{pixel::saturate_i32(panel_x), pixel::saturate_i32(panel_y), static_cast<std::uint32_t>(panel_w),
                         static_cast<std::uint32_t>(panel_h)},
                    1, kPanelOutline, BlendMode::Normal);

  // Higher rows nearer the top.
  const auto cell_x = [&](std::int64_t x) { return panel_x + kPanelPadding + (x - box.min_x) * cell; };
  // Rows are flipped, so max_y is drawn at the top of the panel.
  const auto cell_y = [&](std::int64_t y) { return panel_y + kPanelPadding + (box.max_y - y) * cell; };
  const std::vector<std::uint8_t> reached = reachable_cells(s, box);
  for (std::int64_t y = box.min_y; y <= box.max_y; ++y) {
    for (std::int64_t x = box.min_x; x <= box.max_x; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * map.grid_w + static_cast<std::size_t>(x);
      std::uint32_t colour;
      // Blocked cells are always drawn. Free cells are drawn only when reachable, with region
      // cells highlighted. Unreachable free cells show only the panel fill.
      if (map.grid[at] != 0) {
        colour = kBlockedCell;
      } else if (reached[at]) {
        const bool event = s.region_at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
        colour = event ? kRegionCell : kFreeCell;
      } else {
        continue;
      }
      // Drawing cell - 1 pixels leaves a one-pixel gap between cells.
      fill(frame, cell_x(x), cell_y(y), cell - 1, cell - 1, colour);
    }
  }

  // The player and facing markers are drawn only when the player's cell lies inside the box.
  if (!box.holds(s.grid_x, s.grid_y)) return;
  const std::int64_t px = cell_x(s.grid_x);
  const std::int64_t py = cell_y(s.grid_y);
  fill(frame, px, py, cell, cell, kPlayer);
  const std::int64_t half = cell / 2;
  // The facing marker is at least 2 pixels and sits half + 1 pixels out from the cell's corner.
  // With cell 8, a facing of 0 puts a 4-pixel marker 5 pixels above it.
  const std::int64_t marker = std::max<std::int64_t>(half, 2);
  // Up on the screen is forward for facing 0.
  constexpr std::int64_t kScreenStep[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  // Masking with 3 keeps the index within the four table rows.
  const auto& step = kScreenStep[s.dir & 3];
  fill(frame, px + step[0] * (half + 1), py + step[1] * (half + 1), marker, marker, kFacingMarker);
}

}  // namespace

// Draws a 44 x 32 button centred on (cx, cy); add_sat keeps the corner from overflowing near the
// int32 limits. The arrow is the row of kArrowSquares picked by kind, masked to 0..3, with each
// entry filled as a 2 x 2 square.
void draw_map_arrow_button(Surface& frame, std::int32_t cx, std::int32_t cy, MapArrow kind,
                           bool highlighted) {
  const std::uint32_t arrow = highlighted ? kArrow : kArrowDim;
  const Rect box{pixel::add_sat(cx, -22), pixel::add_sat(cy, -16), 44, 32};
  fill_rect(frame, box, highlighted ? kButtonFill : kButtonFillDim, BlendMode::Normal);
  draw_rect_outline(frame, box, 1, arrow, BlendMode::Normal);
  for (const Offset& o : kArrowSquares[static_cast<std::size_t>(kind) & 3]) {
    fill(frame, std::int64_t{cx} + o.dx, std::int64_t{cy} + o.dy, 2, 2, arrow);
  }
}

// Up and down are highlighted only when the cell ahead or behind is walkable. Left and right are
// always highlighted, since a turn is always possible.
void Map3dState::draw_minimap(Surface& frame) const {
  if (!map || frame.width < kMinFrameWidth || frame.height < kMinFrameHeight) return;
  if (const std::optional<CellBox> box = blocked_box(*map)) draw_cells(frame, *this, *box);

  const bool forward_free = walkable_neighbour(dir_forward_step(dir)).has_value();
  const bool back_free = walkable_neighbour(dir_back_step(dir)).has_value();
  // The frame size is clamped to INT32_MAX before halving, so the centre coordinates fit in int32.
  const auto w = static_cast<std::int32_t>(std::min<std::uint32_t>(frame.width, INT32_MAX));
  const auto h = static_cast<std::int32_t>(std::min<std::uint32_t>(frame.height, INT32_MAX));
  draw_map_arrow_button(frame, w / 2, 34, MapArrow::Up, forward_free);
  draw_map_arrow_button(frame, w / 2, h - 34, MapArrow::Down, back_free);
  draw_map_arrow_button(frame, 36, h / 2, MapArrow::Left, true);
  draw_map_arrow_button(frame, w - 36, h / 2, MapArrow::Right, true);
}

}  // namespace quorel
