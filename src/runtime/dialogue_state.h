// The dialogue: the page on screen, the lines read so far, the text layer
// the script writes into, the text renderer and the style it draws with, and
// the text-layout export the composition fills. Implemented by
// host_text_screen.cpp and compose_dialogue.cpp; what the frame shows is a
// Revised value.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "encoding/encoding.h"
#include "render/surface.h"
#include "render/text/layout_export.h"
#include "render/text/text_renderer.h"
#include "runtime/host_records.h"
#include "runtime/revised.h"

namespace quorel {

inline constexpr std::size_t kRecentLinesLimit = 256;

// Where the script's text goes and the box around it.
struct TextTarget {
  std::optional<std::int64_t> active_text_layer;  // -2 and -3 name the work buffers
  std::optional<Rect> text_box_rect;
  std::optional<Surface> pre_text_layer0;
};

// The font and scale text is drawn with, and the scripts' text encoding.
struct TextLook {
  std::string font_name;
  std::int32_t font_style = 0;
  float text_scale = 1.0f;
  TextEncoding text_encoding = TextEncoding::ShiftJis;
};

struct DialogueState {
  Revised<std::optional<DialoguePage>> active_page;
  Revised<std::deque<std::string>> recent_lines;  // oldest first, at most 256
  Revised<TextTarget> target;
  Revised<TextLook> look;
  // Drawing goes through unrevised(): the glyph caches do not change what is
  // drawn; changing the fonts goes through edit().
  Revised<std::optional<TextRenderer>> text_renderer;
  std::string current_line;
  std::optional<ShownDialogue> shown_dialogue;
  std::uint64_t dialogue_serial = 0;
  TextLayoutExport layout_export;  // written by the composition
};

}  // namespace quorel
