// What the composition last drew from: the revisions of the records the
// frame shows and the plain values it read, kept apart for the part under
// the curtain (layer 0, portrait, dialogue, fade) and the part over it
// (curtain, shake, choices, minimap, backlog, screens, lit buttons). A frame
// whose inputs all compare equal would be drawn with the same bytes, so it
// is not drawn again. Implemented by host_composition.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "render/surface.h"
#include "render/text/layout_export.h"
#include "vm/state.h"

namespace quorel {

enum class FrameChange : std::uint8_t { None, Upper, Whole };

struct LowerInputs {
  std::uint64_t layer0 = 0;
  std::int64_t text_layer_index = 0;
  std::uint64_t text_layer = 0;
  std::uint64_t page = 0;
  std::uint64_t target = 0;
  std::uint64_t look = 0;
  std::uint64_t renderer = 0;
  std::uint64_t translation = 0;
  std::uint64_t sprites = 0;
  std::uint64_t portrait = 0;
  std::uint64_t char_active = 0;
  std::uint64_t fade = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool has_text_layer = false;
  bool window_hidden = false;
  bool operator==(const LowerInputs&) const = default;
};

struct UpperInputs {
  std::uint64_t curtain = 0;
  std::uint64_t shake = 0;
  std::uint64_t view = 0;
  std::uint64_t recent_lines = 0;
  std::uint64_t area_tables = 0;
  std::uint64_t look = 0;
  std::uint64_t renderer = 0;
  std::uint64_t translation = 0;
  std::uint64_t saves_written = 0;
  bool map_wait = false;
  bool operator==(const UpperInputs&) const = default;
};

// What the minimap drew from; kept only while the map wait shows it.
struct MinimapInputs {
  std::optional<std::string> map_name;
  Bytes grid;
  std::int32_t grid_x = 0;
  std::int32_t grid_y = 0;
  std::int32_t dir = 0;
  bool has_map = false;
};

// A picture's drawn area, remembered by its revision.
struct KnownBounds {
  std::uint64_t revision = 0;
  std::optional<Rect> bounds;
};

struct CompositionState {
  // The lower part as last drawn, with its text blocks.
  Surface lower_frame;
  std::vector<TextLayoutBlock> lower_blocks;
  std::optional<LowerInputs> lower;
  // The upper part's inputs as last drawn (none: never drawn).
  std::optional<UpperInputs> upper;
  std::optional<WaitState::WaitSelect> select;
  std::optional<MinimapInputs> minimap;
  // The rectangles drawn lit when the pointer is in them, and whether it was.
  std::vector<Rect> hover_rects;
  std::vector<std::uint8_t> hover_lit;
  KnownBounds portrait_bounds;
  KnownBounds text_layer_bounds;
  // Moves with every composition, so a keeper of the frame knows whether the
  // inputs above are those of its frame.
  std::uint64_t serial = 0;
};

}  // namespace quorel
