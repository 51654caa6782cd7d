// The dialogue: the page on screen, the lines read so far, the text layer
// the script writes into, the text renderer and the style it draws with, and
// the text-layout export the composition fills. Implemented by
// host_text_screen.cpp and compose_dialogue.cpp; what the frame shows is a
// Revised value. The fields whose changes have rules (the recent lines and
// the line being assembled, the shown dialogue and its serial, the text
// look with its clamped scale) change only through the methods here.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/encoding.h"
#include "render/surface.h"
#include "render/text/layout_export.h"
#include "render/text/text_renderer.h"
#include "runtime/host_records.h"
#include "runtime/revised.h"

namespace quorel {

inline constexpr std::size_t kRecentLinesLimit = 256;
// A line assembled longer than this (in characters) starts over.
inline constexpr std::size_t kLineCharLimit = 160;
inline constexpr float kSmallestTextScale = 0.5f;
inline constexpr float kLargestTextScale = 2.0f;

struct RuntimeTestAccess;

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

class DialogueState {
 public:
  Revised<std::optional<DialoguePage>> active_page;
  Revised<TextTarget> target;
  // Drawing goes through unrevised(): the glyph caches do not change what is
  // drawn; changing the fonts goes through edit().
  Revised<std::optional<TextRenderer>> text_renderer;
  TextLayoutExport layout_export;  // written by the composition

  // --- the lines read: oldest first, at most kRecentLinesLimit -------------
  const std::deque<std::string>& recent_lines() const { return recent_lines_.get(); }
  std::uint64_t recent_lines_revision() const { return recent_lines_.revision(); }
  const std::string& current_line() const { return current_line_; }
  // A piece of text joins the line being assembled, which shows as the
  // newest recent line while it has more than white space.
  void add_to_line(std::string_view text);
  // A newline: the assembled line stands trimmed as the newest line.
  void end_line();
  void forget_current_line() { current_line_.clear(); }
  void clear_lines();
  // As a save had them; the lines are taken as they are.
  void restore_lines(const std::vector<std::string>& lines, std::string current_line);

  // --- the shown dialogue and its serial, which moves (saturating) with
  // every newly shown one ------------------------------------------------------
  const std::optional<ShownDialogue>& shown_dialogue() const { return shown_dialogue_; }
  std::uint64_t dialogue_serial() const { return dialogue_serial_; }
  // Shows the page's body `key` with its speaker when either differs from
  // the dialogue shown.
  void show_dialogue(std::string_view key, const std::optional<std::string>& speaker);
  // Shows it as a new dialogue even when it equals the one shown (a restore).
  void show_dialogue_again(std::string key, std::optional<std::string> speaker);
  void forget_shown_dialogue() { shown_dialogue_.reset(); }

  // --- the text look -----------------------------------------------------------
  const TextLook& look() const { return look_.get(); }
  std::uint64_t look_revision() const { return look_.revision(); }
  void set_font(std::string name, std::int32_t style);
  void set_font_name(std::string name);
  void set_text_encoding(TextEncoding encoding);
  // Clamped to kSmallestTextScale..kLargestTextScale; a change below 0.0001
  // (or to not a number) changes nothing. Answers whether it changed.
  bool set_text_scale(float scale);

 private:
  friend struct RuntimeTestAccess;
  Revised<std::deque<std::string>> recent_lines_;
  std::string current_line_;
  std::optional<ShownDialogue> shown_dialogue_;
  std::uint64_t dialogue_serial_ = 0;
  Revised<TextLook> look_;
};

}  // namespace quorel
