// The minimap and the arrow buttons over the output frame: where they go,
// their exact colours (blended over what is below), the cell size, the cells
// the flood fill reaches, the player and his facing marker.
#include <gtest/gtest.h>

#include "fixtures/render/pictures.h"
#include "map_test_support.h"

namespace quorel {
namespace {

using map_test::grid_map;

constexpr std::uint32_t kBackground = rgba(100, 90, 80, 255);
constexpr std::uint32_t kPanelFill = rgba(10, 14, 24, 175);
constexpr std::uint32_t kPanelOutline = rgba(200, 215, 240, 190);
constexpr std::uint32_t kFree = rgba(195, 210, 230, 185);
constexpr std::uint32_t kRegion = rgba(245, 195, 75, 235);
constexpr std::uint32_t kBlocked = rgba(92, 108, 134, 210);
constexpr std::uint32_t kPlayer = rgba(255, 70, 70, 255);
constexpr std::uint32_t kMarker = rgba(255, 240, 120, 255);

std::uint32_t over(std::uint32_t below, std::uint32_t colour) {
  return blend_pixel(below, colour, BlendMode::Normal);
}

// The colour of a panel pixel that `colour` was drawn on.
std::uint32_t on_panel(std::uint32_t colour) { return over(over(kBackground, kPanelFill), colour); }

Surface background(std::uint32_t w, std::uint32_t h) {
  return fixtures::solid_surface(w, h, kBackground);
}

// A border of walls around cols x rows cells.
Map3dData walled(std::uint32_t cols, std::uint32_t rows) {
  Map3dData m = grid_map(cols, rows);
  for (std::uint32_t y = 0; y < rows; ++y) {
    for (std::uint32_t x = 0; x < cols; ++x) {
      if (x == 0 || y == 0 || x + 1 == cols || y + 1 == rows) m.grid[y * cols + x] = 1;
    }
  }
  return m;
}

// 10 x 10 with a wall border and an inner wall at column 7 shutting off
// column 8; region 4 at (5, 5) and a negative region at (4, 2).
Map3dState ten_by_ten() {
  Map3dState s;
  s.map = walled(10, 10);
  for (std::size_t y = 1; y < 9; ++y) s.map->grid[y * 10 + 7] = 1;
  s.map->regions = {{-1, 4, 4, 2, 2, 0}, {4, 5, 5, 5, 5, 0}};
  s.grid_x = 2;
  s.grid_y = 3;
  s.dir = 1;
  return s;
}

struct PanelAt {
  std::int64_t x, y, cell;
  // The top-left pixel of cell (cx, cy) for a box of `rows` rows from 0.
  std::int64_t cell_x(std::int64_t cx) const { return x + 8 + cx * cell; }
  std::int64_t cell_y(std::int64_t cy, std::int64_t rows) const { return y + 8 + (rows - 1 - cy) * cell; }
};

std::uint32_t at(const Surface& s, std::int64_t x, std::int64_t y) {
  return s.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
}

TEST(Minimap, CellsByKindReachAndRegion) {
  Map3dState s = ten_by_ten();
  Surface frame = background(400, 300);
  s.draw_minimap(frame);
  // 10 cells: 130 / 10 = 13, at most 8 pixels a cell; the panel is 96 wide.
  const PanelAt p{400 - 96 - 14, 14, 8};
  EXPECT_EQ(at(frame, p.x - 1, p.y + 40), kBackground);
  EXPECT_EQ(at(frame, p.x, p.y + 40), on_panel(kPanelOutline));
  EXPECT_EQ(at(frame, p.x + 95, p.y + 95), on_panel(kPanelOutline));
  EXPECT_EQ(at(frame, p.x + 96, p.y + 95), kBackground);
  EXPECT_EQ(at(frame, p.x + 3, p.y + 3), on_panel(0));  // padding: the fill alone

  struct Cell {
    std::int64_t x, y;
    std::uint32_t colour;  // 0: not drawn
  };
  const Cell cells[] = {
      {0, 0, kBlocked},  // the border
      {7, 4, kBlocked},  // the inner wall
      {1, 1, kFree},     // reached
      {4, 2, kFree},     // a negative region is no event
      {5, 5, kRegion},   // region 4
      {8, 4, 0},         // shut off: free but not reached
  };
  for (const Cell& c : cells) {
    const std::int64_t x = p.cell_x(c.x);
    const std::int64_t y = p.cell_y(c.y, 10);
    const std::uint32_t expected = c.colour ? on_panel(c.colour) : on_panel(0);
    EXPECT_EQ(at(frame, x, y), expected) << c.x << "," << c.y;
    EXPECT_EQ(at(frame, x + 6, y + 6), expected) << c.x << "," << c.y;
    // The last row and column of each cell are left as panel.
    EXPECT_EQ(at(frame, x + 7, y + 3), on_panel(0)) << c.x << "," << c.y;
    EXPECT_EQ(at(frame, x + 3, y + 7), on_panel(0)) << c.x << "," << c.y;
  }
}

TEST(Minimap, PlayerSquareAndFacingMarker) {
  struct Case {
    std::int32_t dir;
    std::int64_t dx, dy;  // the marker's offset from the player's square
  };
  // The marker is 4 pixels (half the cell) moved 5 pixels toward the facing;
  // facing 0 is up on the screen.
  const Case cases[] = {{0, 0, -5}, {1, 5, 0}, {2, 0, 5}, {3, -5, 0}, {5, 5, 0}};
  for (const Case& c : cases) {
    Map3dState s = ten_by_ten();
    s.dir = c.dir;
    Surface frame = background(400, 300);
    s.draw_minimap(frame);
    const PanelAt p{400 - 96 - 14, 14, 8};
    const std::int64_t x = p.cell_x(2);
    const std::int64_t y = p.cell_y(3, 10);
    // The marker is drawn over the 8 x 8 player square and may stick out of it.
    for (std::int64_t py = -6; py < 14; ++py) {
      for (std::int64_t px = -6; px < 14; ++px) {
        const bool marker = px >= c.dx && px < c.dx + 4 && py >= c.dy && py < c.dy + 4;
        const bool player = px >= 0 && px < 8 && py >= 0 && py < 8;
        if (marker) {
          EXPECT_EQ(at(frame, x + px, y + py), kMarker) << c.dir << " " << px << "," << py;
        } else if (player) {
          EXPECT_EQ(at(frame, x + px, y + py), kPlayer) << c.dir << " " << px << "," << py;
        }
      }
    }
  }
}

TEST(Minimap, CellSizeFromTheBoxes) {
  struct Case {
    std::uint32_t cols, rows;
    std::int64_t cell;
  };
  const Case cases[] = {
      {40, 20, 3},  // 130 / 40 = 3
      {34, 4, 3},   // 3
      {32, 4, 4},   // 4
      {26, 26, 5},
      {10, 10, 8},  // 13, capped
      {2, 2, 8},
  };
  for (const Case& c : cases) {
    Map3dState s;
    s.map = walled(c.cols, c.rows);
    s.grid_x = 1;
    s.grid_y = 1;
    Surface frame = background(400, 300);
    s.draw_minimap(frame);
    const std::int64_t width = c.cols * c.cell + 16;
    const std::int64_t height = c.rows * c.cell + 16;
    const std::int64_t x = 400 - width - 14;
    EXPECT_EQ(at(frame, x, 14), on_panel(kPanelOutline)) << c.cols;
    EXPECT_EQ(at(frame, x - 1, 14), kBackground) << c.cols;
    EXPECT_EQ(at(frame, x + 2, 14 + height - 1), on_panel(kPanelOutline)) << c.cols;
    EXPECT_EQ(at(frame, x + 2, 14 + height), kBackground) << c.cols;
    // The first blocked cell (0, rows - 1) sits at the panel's top left.
    EXPECT_EQ(at(frame, x + 8, 22), on_panel(kBlocked)) << c.cols;
    EXPECT_EQ(at(frame, x + 8 + c.cell - 2, 22), on_panel(kBlocked)) << c.cols;
    EXPECT_EQ(at(frame, x + 8 + c.cell - 1, 22), on_panel(0)) << c.cols;
  }
}

TEST(Minimap, TheBoxHoldsOnlyTheBlockedCells) {
  // Walls at (4, 4) and (6, 6): the box is 3 x 3 cells from (4, 4); the
  // player outside it is not drawn, but his free neighbour inside is reached.
  Map3dState s;
  s.map = grid_map(10, 10, {{4, 4}, {6, 6}});
  s.grid_x = 3;
  s.grid_y = 5;
  Surface frame = background(400, 300);
  s.draw_minimap(frame);
  const std::int64_t cell = 8;  // 130 / 3 = 43, capped
  const PanelAt p{400 - (3 * cell + 16) - 14, 14, cell};
  const auto box_cell = [&](std::int64_t cx, std::int64_t cy) {
    return at(frame, p.cell_x(cx - 4), p.cell_y(cy - 4, 3));
  };
  EXPECT_EQ(box_cell(4, 4), on_panel(kBlocked));
  EXPECT_EQ(box_cell(6, 6), on_panel(kBlocked));
  EXPECT_EQ(box_cell(4, 5), on_panel(kFree));
  EXPECT_EQ(box_cell(5, 5), on_panel(kFree));
  EXPECT_EQ(box_cell(6, 4), on_panel(kFree));
  for (std::uint32_t y = 0; y < 300; ++y) {
    for (std::uint32_t x = 0; x < 400; ++x) ASSERT_NE(frame.pixel(x, y), kPlayer) << x << "," << y;
  }
}

TEST(Minimap, NoFloodFillFromABlockedOrOutsideCell) {
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{-1, 2}, std::pair{20, 2}}) {
    Map3dState s = ten_by_ten();
    s.grid_x = x;
    s.grid_y = y;
    Surface frame = background(400, 300);
    s.draw_minimap(frame);
    const PanelAt p{400 - 96 - 14, 14, 8};
    EXPECT_EQ(at(frame, p.cell_x(1), p.cell_y(1, 10)), on_panel(0)) << x;
    EXPECT_EQ(at(frame, p.cell_x(0), p.cell_y(1, 10)), on_panel(kBlocked)) << x;
  }
}

TEST(Minimap, FrameSizeLimits) {
  struct Case {
    std::uint32_t w, h;
    bool drawn;
  };
  const Case cases[] = {{199, 600, false}, {200, 149, false}, {200, 150, true}, {640, 480, true}};
  for (const Case& c : cases) {
    Map3dState s = ten_by_ten();
    Surface frame = background(c.w, c.h);
    s.draw_minimap(frame);
    EXPECT_EQ(frame != background(c.w, c.h), c.drawn) << c.w << "x" << c.h;
  }
  // Without a map, nothing.
  Surface frame = background(640, 480);
  Map3dState().draw_minimap(frame);
  EXPECT_EQ(frame, background(640, 480));
}

struct ArrowCase {
  MapArrow kind;
  std::vector<std::pair<int, int>> squares;
};

const std::vector<ArrowCase>& arrow_cases() {
  static const std::vector<ArrowCase> cases = {
      {MapArrow::Up, {{0, -5}, {-1, -5}, {-1, -4}, {0, -4}, {-2, -3}, {1, -3}, {-3, -2}, {2, -2},
                      {-4, -1}, {3, -1}, {-5, 0}, {4, 0}, {-6, 1}, {5, 1}}},
      {MapArrow::Down, {{0, 4}, {-1, 4}, {-1, 3}, {0, 3}, {-2, 2}, {1, 2}, {-3, 1}, {2, 1},
                        {-4, 0}, {3, 0}, {-5, -1}, {4, -1}, {-6, -2}, {5, -2}}},
      {MapArrow::Left, {{-5, 0}, {-5, -1}, {-4, -1}, {-4, 0}, {-3, -2}, {-3, 1}, {-2, -3}, {-2, 2},
                        {-1, -4}, {-1, 3}, {0, -5}, {0, 4}, {1, -6}, {1, 5}}},
      {MapArrow::Right, {{4, 0}, {4, -1}, {3, -1}, {3, 0}, {2, -2}, {2, 1}, {1, -3}, {1, 2},
                         {0, -4}, {0, 3}, {-1, -5}, {-1, 4}, {-2, -6}, {-2, 5}}},
  };
  return cases;
}

// Every pixel of a frame with one button drawn at (cx, cy), worked out from
// the button's parts.
Surface expected_button(std::uint32_t w, std::uint32_t h, int cx, int cy, const ArrowCase& c,
                        bool highlighted) {
  const std::uint32_t fill = highlighted ? rgba(16, 24, 40, 155) : rgba(16, 24, 40, 65);
  const std::uint32_t arrow = highlighted ? rgba(240, 245, 255, 230) : rgba(140, 150, 170, 110);
  Surface s = background(w, h);
  for (int y = cy - 16; y < cy + 16; ++y) {
    for (int x = cx - 22; x < cx + 22; ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(w) || y >= static_cast<int>(h)) continue;
      std::uint32_t v = over(kBackground, fill);
      const bool border = x == cx - 22 || x == cx + 21 || y == cy - 16 || y == cy + 15;
      if (border) v = over(v, arrow);
      // Overlapping squares are drawn over each other.
      for (const auto& [dx, dy] : c.squares) {
        if (x >= cx + dx && x < cx + dx + 2 && y >= cy + dy && y < cy + dy + 2) v = over(v, arrow);
      }
      s.set_pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), v);
    }
  }
  return s;
}

TEST(Minimap, ArrowButtonsPixelForPixel) {
  for (const ArrowCase& c : arrow_cases()) {
    for (const bool highlighted : {true, false}) {
      Surface frame = background(80, 60);
      draw_map_arrow_button(frame, 40, 30, c.kind, highlighted);
      EXPECT_EQ(frame, expected_button(80, 60, 40, 30, c, highlighted))
          << static_cast<int>(c.kind) << " " << highlighted;
    }
  }
  // Cut by the frame's edge.
  Surface frame = background(30, 20);
  draw_map_arrow_button(frame, 3, 2, MapArrow::Left, true);
  EXPECT_EQ(frame, expected_button(30, 20, 3, 2, arrow_cases()[2], true));
}

TEST(Minimap, ArrowsShowWhereThePlayerCanGo) {
  const std::uint32_t bright = over(kBackground, rgba(16, 24, 40, 155));
  const std::uint32_t dim = over(kBackground, rgba(16, 24, 40, 65));
  struct Case {
    std::int32_t x, y, dir;
    bool up, down;
  };
  // In ten_by_ten, (1, 1) has the border below and left of it.
  const Case cases[] = {
      {2, 3, 0, true, true},   // free both ways
      {1, 1, 2, false, true},  // facing the bottom wall
      {1, 1, 0, true, false},  // the wall behind
      {1, 2, 3, false, true},  // facing the left wall
      {6, 4, 1, false, true},  // the inner wall ahead
  };
  for (const Case& c : cases) {
    Map3dState s = ten_by_ten();
    s.grid_x = c.x;
    s.grid_y = c.y;
    s.dir = c.dir;
    Surface frame = background(400, 300);
    s.draw_minimap(frame);
    // A fill pixel of each button (a corner inside the outline).
    EXPECT_EQ(frame.pixel(200 - 20, 34 - 14), c.up ? bright : dim) << c.x << "," << c.y;
    EXPECT_EQ(frame.pixel(200 - 20, 266 - 14), c.down ? bright : dim) << c.x << "," << c.y;
    EXPECT_EQ(frame.pixel(36 - 20, 150 - 14), bright);
    EXPECT_EQ(frame.pixel(364 - 20, 150 - 14), bright);
  }
  // Without a blocked cell only the buttons are drawn.
  Map3dState open;
  open.map = grid_map(6, 6);
  open.grid_x = 2;
  open.grid_y = 2;
  Surface frame = background(400, 300);
  open.draw_minimap(frame);
  Surface buttons = background(400, 300);
  draw_map_arrow_button(buttons, 200, 34, MapArrow::Up, true);
  draw_map_arrow_button(buttons, 200, 266, MapArrow::Down, true);
  draw_map_arrow_button(buttons, 36, 150, MapArrow::Left, true);
  draw_map_arrow_button(buttons, 364, 150, MapArrow::Right, true);
  EXPECT_EQ(frame, buttons);
}

}  // namespace
}  // namespace quorel
