// Script text: each piece the VM lays out is drawn into its layer at once and
// kept as the dialogue page on screen, the line being assembled for the
// backlog and the dialogue shown to the host and to live translation.
#include <algorithm>
#include <cmath>

#include "encoding/unicode.h"
#include "runtime/rect_math.h"
#include "runtime/runtime_host.h"
#include "runtime/translation/speaker_split.h"
#include "runtime/ui_text.h"

namespace quorel {

namespace {

// A line longer than this is not dialogue; it is started afresh.
// A page holds at most this many line breaks; the next piece starts a new one.
constexpr std::uint64_t kPageLineBreakLimit = 7;
// Used when the event gives no positive size.
constexpr float kDefaultTextSize = 22.0f;
// A positive event size is clamped into 12..48, so 60 draws at 48 and 8 at 12.
constexpr std::int32_t kSmallestTextSize = 12;
constexpr std::int32_t kLargestTextSize = 48;
// Colours darker than this on every channel would vanish on the dark window.
constexpr std::uint8_t kDarkChannel = 96;
// A piece on a higher layer is not drawn, but it still joins the dialogue page and the shown
// dialogue.
constexpr std::int64_t kHighestTextLayer = 255;
// A script text box this low in the picture and at most this tall is a
// window band across the whole width.
constexpr std::int32_t kBandMaxHeight = 200;

// Counts the steps utf8_next takes across the string, which are the code points as it decodes
// them.
std::size_t char_count(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < utf8.size(); ++n) utf8_next(utf8, pos);
  return n;
}

// Adds at most one break: an empty text gets none, and a text already ending in a break gets no
// second one, so repeated newline events collapse into a single break.
void append_line_break(std::string& text) {
  if (!text.empty() && !text.ends_with('\n')) text += '\n';
}

// The oldest line is dropped before adding once the list holds kRecentLinesLimit lines.
void push_recent_line(std::deque<std::string>& lines, std::string line) {
  if (lines.size() >= kRecentLinesLimit) lines.pop_front();
  lines.push_back(std::move(line));
}

float clamp_text_scale(float scale) {
  return std::clamp(scale, kSmallestTextScale, kLargestTextScale);
}

// Clamps into 0..extent-1; an extent of 0 gives 0.
std::int32_t clamp_to_edge(std::int32_t v, std::uint32_t extent) {
  return std::clamp<std::int64_t>(v, 0, std::max<std::int64_t>(std::int64_t{extent} - 1, 0));
}

// A hi below lo is raised to lo so that std::clamp's precondition holds. Callers keep the bounds
// inside the int32 range before narrowing.
std::int32_t clamp_i64(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return static_cast<std::int32_t>(std::clamp(v, lo, std::max(lo, hi)));
}

// A box counts only when it has a positive width and height; an all-zero box is no box.
bool box_given(const TextEvent& e) { return e.box_right > e.box_left && e.box_bottom > e.box_top; }

void take_box(DialoguePage& page, const TextEvent& e) {
  page.box_left = e.box_left;
  page.box_top = e.box_top;
  page.box_right = e.box_right;
  page.box_bottom = e.box_bottom;
}

// Size and colour of script text: the event's size kept readable, dark
// colours drawn white.
TextStyle script_text_style(const TextEvent& e) {
  // A size of 0 or below falls back to the default of 22.
  const float size =
      e.font_size > 0
          ? static_cast<float>(std::clamp(e.font_size, kSmallestTextSize, kLargestTextSize))
          : kDefaultTextSize;
  // The colour is read as 0xRRGGBB; the bytes above the red channel are dropped by the narrowing.
  Rgba colour = {static_cast<std::uint8_t>(e.color_rgb >> 16),
                 static_cast<std::uint8_t>(e.color_rgb >> 8),
                 static_cast<std::uint8_t>(e.color_rgb), 255};
  // The colour is tested on its brightest channel: 0x402020 peaks at 64 and is drawn white, while
  // 0x604020 peaks at 96 and is kept.
  if (std::max({colour[0], colour[1], colour[2]}) < kDarkChannel) colour = {255, 255, 255, 255};
  // The line height is 1.35 times the size, rounded up, so size 22 gives 29.7 and then 30.
  return decorated_style(size, std::ceil(size * 1.35f), colour, std::nullopt);
}

// The window area a piece of text on a layer above 0 belongs to.
Rect text_box_of(const TextEvent& e, const Rect& drawn, std::int32_t w, std::int32_t h) {
  const std::int64_t box_height = std::int64_t{e.box_bottom} - e.box_top;
  // A box whose top is in the lower half of the picture and whose height is 1..200 is treated as a
  // window band. For example, on a 600-pixel picture a box from 450 to 600 is 150 tall and gives
  // Rect{0, 436, w, 164}.
  if (e.box_right > e.box_left && e.box_top >= h / 2 && box_height > 0 &&
      box_height <= kBandMaxHeight) {
    const std::int32_t t = e.box_top < 14 ? 0 : clamp_i64(std::int64_t{e.box_top} - 14, 0, h - 1);
    return Rect{0, t, static_cast<std::uint32_t>(w),
                static_cast<std::uint32_t>(std::max<std::int64_t>(1, std::int64_t{h} - t))};
  }
  // Otherwise the drawn area is padded by 14 pixels to the sides and 10 above and below, then kept
  // inside the picture. x1 and y1 stay at least one past x0 and y0, so the result is never empty.
  const std::int32_t x0 = drawn.x < 14 ? 0 : clamp_i64(std::int64_t{drawn.x} - 14, 0, w - 1);
  const std::int32_t y0 = drawn.y < 10 ? 0 : clamp_i64(std::int64_t{drawn.y} - 10, 0, h - 1);
  const std::int32_t x1 = clamp_i64(std::int64_t{rect_right(drawn)} + 14, std::int64_t{x0} + 1, w);
  const std::int32_t y1 = clamp_i64(std::int64_t{rect_bottom(drawn)} + 10, std::int64_t{y0} + 1, h);
  return rect_from_edges(x0, y0, x1, y1);
}

}  // namespace

void DialogueState::add_to_line(std::string_view text) {
  // A line that has grown past kLineCharLimit code points without ending is dropped before the new
  // piece is added.
  if (char_count(current_line_) > kLineCharLimit) current_line_.clear();
  // A line that already had visible text was listed earlier and is the last recent line, so it is
  // updated in place rather than listed twice.
  const bool listed = !trim_white_space(current_line_).empty();
  current_line_ += text;
  // Pieces of only white space do not list a line.
  if (trim_white_space(current_line_).empty()) return;
  if (listed && !recent_lines_.get().empty()) {
    recent_lines_.edit().back() = current_line_;
  } else {
    push_recent_line(recent_lines_.edit(), current_line_);
  }
}

void DialogueState::end_line() {
  const std::string_view trimmed = trim_white_space(current_line_);
  // A line of only white space is left as it is: it is neither listed nor cleared.
  if (trimmed.empty()) return;
  // The line was listed while it was assembled; it now stands trimmed.
  if (recent_lines_.get().empty()) {
    push_recent_line(recent_lines_.edit(), std::string(trimmed));
  } else {
    recent_lines_.edit().back() = std::string(trimmed);
  }
  current_line_.clear();
}

void DialogueState::clear_lines() {
  recent_lines_.edit().clear();
  current_line_.clear();
}

// The current line is taken as given and is not listed again; the recent lines become copies of
// `lines`.
void DialogueState::restore_lines(const std::vector<std::string>& lines,
                                  std::string current_line) {
  current_line_ = std::move(current_line);
  recent_lines_.edit().assign(lines.begin(), lines.end());
}

void DialogueState::show_dialogue(std::string_view key, const std::optional<std::string>& speaker) {
  // The same speaker and text leave the serial unchanged, so anything comparing serials sees no
  // new dialogue.
  if (shown_dialogue_ && shown_dialogue_->speaker == speaker && shown_dialogue_->text == key) return;
  // The serial saturates at UINT64_MAX instead of wrapping.
  if (dialogue_serial_ != UINT64_MAX) ++dialogue_serial_;
  if (!shown_dialogue_) shown_dialogue_.emplace();
  // The existing string is reassigned, which reuses its storage on every new piece of a page.
  shown_dialogue_->text.assign(key);
  shown_dialogue_->speaker = speaker;
  shown_dialogue_->serial = dialogue_serial_;
}

void DialogueState::show_dialogue_again(std::string key, std::optional<std::string> speaker) {
  // Unlike show_dialogue, this always raises the serial, even for the same text and speaker, so
  // the dialogue counts as new.
  if (dialogue_serial_ != UINT64_MAX) ++dialogue_serial_;
  shown_dialogue_ = ShownDialogue{std::move(key), std::move(speaker), dialogue_serial_};
}

void DialogueState::set_font(std::string name, std::int32_t style) {
  TextLook& look = look_.edit();
  look.font_name = std::move(name);
  look.font_style = style;
}

void DialogueState::set_font_name(std::string name) { look_.edit().font_name = std::move(name); }

void DialogueState::set_text_encoding(TextEncoding encoding) {
  look_.edit().text_encoding = encoding;
}

bool DialogueState::set_text_scale(float scale) {
  const float s = clamp_text_scale(scale);
  // A change of 0.0001 or less is refused and returns false. A NaN scale passes the clamp as NaN,
  // fails the comparison and is refused as well.
  if (!(std::fabs(look_.get().text_scale - s) > 0.0001f)) return false;
  look_.edit().text_scale = s;
  return true;
}

void RuntimeHost::show_text(const TextEvent& e) {
  saturating_increment(stats.texts_emitted);

  // A newline event draws nothing. It ends the recent line and adds one break to both page texts,
  // counting it toward the page limit.
  if (e.is_newline) {
    dialogue.end_line();
    if (dialogue.active_page.get()) {
      append_line_break(dialogue.active_page.edit()->raw_text);
      append_line_break(dialogue.active_page.edit()->export_text);
      saturating_increment(dialogue.active_page.edit()->line_breaks);
    }
    return;
  }

  // The line being assembled shows as the newest recent line.
  dialogue.add_to_line(e.text);

  // A negative layer is treated as layer 0.
  const std::uint64_t layer = e.target_layer > 0 ? static_cast<std::uint64_t>(e.target_layer) : 0;
  if (dialogue.active_page.get()) {
    const DialoguePage& p = *dialogue.active_page.get();
    // An id of 0 on either side matches any id. The page ends when the layer or the id differs,
    // when the cursor moves up, or once it holds more than 7 counted breaks: with 7 the piece
    // continues, with 8 a new page starts.
    const bool continues = p.target_layer == layer &&
                           (e.msg_id == 0 || p.last_msg_id == 0 || e.msg_id == p.last_msg_id) &&
                           e.cursor_y >= p.last_cursor_y && p.line_breaks <= kPageLineBreakLimit;
    if (!continues) dialogue.active_page.edit().reset();
  }
  // The layer-0 back buffer is kept once, from before the first text drawn on layer 0;
  // clear_current_dialogue drops it again.
  if (e.target_layer <= 0 && !dialogue.target.get().pre_text_layer0)
    dialogue.target.edit().pre_text_layer0 = std::as_const(scene.layers).back_buffer();

  const TextStyle style = script_text_style(e);
  std::optional<Rect> drawn;
  std::string piece_text;
  std::vector<TextLayoutBox> piece_boxes;
  if (std::int64_t{e.target_layer} <= kHighestTextLayer) {
    drawn = draw_text_piece(e, layer, style, piece_text, piece_boxes);
  }

  // A new page takes its layer, size, colour, box, cursor and id from its first piece.
  if (!dialogue.active_page.get()) {
    DialoguePage page;
    page.target_layer = layer;
    page.font_size = style.size;
    page.color_rgba = colour_word(style.colour);
    take_box(page, e);
    page.last_cursor_y = e.cursor_y;
    page.last_msg_id = e.msg_id;
    dialogue.active_page.edit() = std::move(page);
  } else if (e.cursor_y > dialogue.active_page.get()->last_cursor_y) {
    append_line_break(dialogue.active_page.edit()->raw_text);
    append_line_break(dialogue.active_page.edit()->export_text);
  }
  DialoguePage& page = *dialogue.active_page.edit();
  if (!piece_boxes.empty()) {
    // The glyph boxes index the piece's own text, so they are shifted by the page text's length
    // before appending. For example, with 10 bytes already present, a box over 0..3 becomes
    // 10..13.
    const auto shift = static_cast<std::uint32_t>(page.export_text.size());
    for (TextLayoutBox& b : piece_boxes) {
      b.byte_start += shift;
      b.byte_end += shift;
      page.export_boxes.push_back(b);
    }
    page.export_text += piece_text;
  }
  // The raw text gets the piece even when it was not drawn.
  page.raw_text += e.text;
  page.last_cursor_y = e.cursor_y;
  // An id of 0 keeps the page's last nonzero id.
  if (e.msg_id != 0) page.last_msg_id = e.msg_id;
  if (box_given(e)) take_box(page, e);
  if (drawn) page.text_bounds = page.text_bounds ? rect_union(*page.text_bounds, *drawn) : *drawn;

  // The whole page is split again on every piece: into the page's own
  // strings, and the shown dialogue is copied into its own, so that a long
  // page costs copies of its text but no allocations.
  split_speaker_body_into(page.raw_text, page.speaker, page.canonical_body);
  // The body is already in key form (normalised, then a trimmed part of it).
  const std::string& key = page.canonical_body;
  // An empty body leaves the previously shown dialogue and the translation state as they were.
  if (key.empty()) return;
  dialogue.show_dialogue(key, page.speaker);
  translation.edit().remember_dialogue(page.speaker, key);
  if (translation.get().enabled && translation.get().show)
    translation.edit().set_current_dialogue(key, page.speaker);
}

std::optional<Rect> RuntimeHost::draw_text_piece(const TextEvent& e, std::uint64_t layer,
                                                 const TextStyle& style, std::string& piece_text,
                                                 std::vector<TextLayoutBox>& piece_boxes) {
  // The layer stack is grown so that the target layer exists.
  if (scene.layers.layer_count() < layer + 1) scene.layers.set_layer_count(layer + 1);
  const auto index = static_cast<std::int64_t>(layer);
  // A layer above 0 that is missing or smaller than 2 x 2 is replaced by a canvas-sized surface of
  // at least 1 x 1. Layer 0 is drawn as it is.
  if (e.target_layer > 0) {
    const Surface* present = scene.layers.layer(index);
    if (!present || present->width < 2 || present->height < 2) {
      (void)scene.layers.set_layer(
          index, Surface(std::max(canvas_width(), 1u), std::max(canvas_height(), 1u)));
    }
  }
  Surface* surface = scene.layers.layer_mut(index);
  // Without a renderer or a surface nothing is drawn, and the piece adds no bounds to the page.
  if (!dialogue.text_renderer.get() || !surface) return std::nullopt;

  const std::uint32_t w = surface->width;
  const std::uint32_t h = surface->height;
  const std::int32_t x = clamp_to_edge(e.cursor_x, w);
  const std::int32_t y = clamp_to_edge(e.cursor_y, h);
  std::optional<Rect> clip;
  // The clip's left and top are clamped into the surface, while its width and height are measured
  // to the unclamped right and bottom edges, at least 1 each.
  if (box_given(e)) {
    const std::int32_t cx = clamp_to_edge(e.box_left, w);
    const std::int32_t cy = clamp_to_edge(e.box_top, h);
    clip = Rect{
        cx, cy,
        static_cast<std::uint32_t>(std::max<std::int64_t>(1, std::int64_t{e.box_right} - cx)),
        static_cast<std::uint32_t>(std::max<std::int64_t>(1, std::int64_t{e.box_bottom} - cy))};
  }
  const TextSegment segment{e.text};
  const LayoutResult layout = draw_layout(*dialogue.text_renderer.unrevised(), *surface, x, y,
                                          std::span(&segment, 1), style, clip);
  export_glyph_boxes(*dialogue.text_renderer.unrevised(), layout, x, y, piece_text, piece_boxes);

  // The drawn area is at least one size wide and one line height tall, even for empty text.
  const std::int32_t dw =
      std::max(pixel::float_to_i32(style.size), ceil_to_i32(layout.widest_line));
  const std::int32_t dh =
      std::max(pixel::float_to_i32(style.line_height), ceil_to_i32(layout.total_height));
  // The right edge stays within x+1..w; with x = 790, w = 800 and dw = 30 it becomes 800.
  const std::int32_t right = clamp_i64(std::int64_t{x} + dw, std::int64_t{x} + 1, w);
  const std::int32_t bottom = clamp_i64(std::int64_t{y} + dh, std::int64_t{y} + 1, h);
  const Rect drawn = rect_from_edges(x, y, right, bottom);

  // Text on a layer above 0 makes that layer the active text layer, shows it as a sprite and grows
  // the text box rectangle, which only ever widens by union.
  if (e.target_layer > 0) {
    dialogue.target.edit().active_text_layer = index;
    scene.sprites_visible.edit()[static_cast<std::int32_t>(layer)] = true;
    const Rect box =
        text_box_of(e, drawn, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
    dialogue.target.edit().text_box_rect =
        dialogue.target.get().text_box_rect ? rect_union(*dialogue.target.get().text_box_rect, box)
                                            : box;
  }
  return drawn;
}

void RuntimeHost::notify_msg_id(std::int32_t msg_id) {
  // Any different id ends the page, including 0, unlike the matching in show_text.
  if (dialogue.active_page.get() && dialogue.active_page.get()->last_msg_id != msg_id)
    dialogue.active_page.edit().reset();
}

void RuntimeHost::set_font(const std::string& name, std::int32_t style) {
  dialogue.set_font(name, style);
}

void RuntimeHost::clear_current_dialogue(const std::optional<Rect>& area) {
  const bool on_layer0 =
      dialogue.active_page.get() && dialogue.active_page.get()->target_layer == 0;
  // Drawing elsewhere on layer 0 leaves text drawn there in place.
  if (on_layer0 && area && dialogue.active_page.get()->text_bounds &&
      !rects_overlap(*area, *dialogue.active_page.get()->text_bounds)) {
    return;
  }
  dialogue.target.edit().pre_text_layer0.reset();
  // The saved layer-0 buffer is dropped in every case that reaches this point, but only a layer-0
  // page is forgotten.
  if (!on_layer0) return;
  forget_dialogue_page();
}

void RuntimeHost::forget_dialogue_page() {
  // The recent lines stay; the page, the current line and the translation's dialogue go.
  dialogue.active_page.edit().reset();
  dialogue.forget_current_line();
  translation.edit().clear_dialogue();
}

void RuntimeHost::set_sprite_visible(std::int32_t sprite_id, bool visible) {
  scene.sprites_visible.edit()[sprite_id] = visible;
}

bool RuntimeHost::screen_curtain_visible() { return scene.curtain.get().screen_curtain_shown; }

}  // namespace quorel
