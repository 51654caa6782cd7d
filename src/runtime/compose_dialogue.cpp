// The dialogue box of the composed frame. Usually it is the script's own text
// layer; when the text is scaled or translated the dialogue is laid out again
// in a message window of its own (the overlay), placed where the script's
// text box or the drawn text suggests.
#include <algorithm>
#include <cmath>

#include "encoding/unicode.h"
#include "render/text/bidi.h"
#include "render/text/message_window.h"
#include "runtime/frame_layout.h"
#include "runtime/frame_pixels.h"
#include "runtime/rect_math.h"
#include "runtime/runtime_host.h"
#include "runtime/ui_text.h"

namespace quorel {

namespace {

constexpr Rgba kSpeakerColour = {255, 230, 140, 255};

std::int32_t sat(std::int64_t v) { return pixel::saturate_i32(v); }

// Splits a colour word back into bytes, R from the low byte, reversing colour_word.
Rgba rgba_of(std::uint32_t colour) {
  return {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
          static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 24)};
}

// Copies the area of `from` into `to` (same size), row by row.
void restore_area(Surface& to, const Surface& from, std::int64_t x0, std::int64_t y0,
                  std::int64_t x1, std::int64_t y1) {
  // Both surfaces are addressed with the offset of `to`, so `from` must have the same size; the
  // caller checks this first.
  if (x1 <= x0 || y1 <= y0) return;
  const std::size_t row_bytes = static_cast<std::size_t>(x1 - x0) * 4;
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::size_t at = to.offset(static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y));
    std::copy_n(from.pixels.data() + at, row_bytes, to.pixels.data() + at);
  }
}

}  // namespace

bool RuntimeHost::rtl_text(std::string_view text) const {
  // Text counts as right-to-left only when it contains a right-to-left character and either its
  // paragraph direction or the translation's target language is right-to-left.
  if (!any_character(text, [](char32_t c) { return is_rtl(c); })) return false;
  return paragraph_is_rtl(text) || is_rtl_language(translation.get().target_language);
}

void RuntimeHost::compose_dialogue(Surface& frame, std::vector<TextLayoutBlock>& blocks) {
  const bool visible = page_visible();
  if (visible) {
    const DialoguePage& page = *dialogue.active_page.get();
    std::optional<std::string> body;
    std::optional<std::string> speaker = page.speaker;
    bool overlay = false;
    // A translation found for either the body or the speaker forces the overlay.
    if (translation.get().show) {
      body = translation.get().lookup(page.canonical_body);
      std::optional<std::string> translated_speaker;
      if (page.speaker) translated_speaker = translation.get().lookup_exact(*page.speaker);
      overlay = body || translated_speaker;
      if (translated_speaker) speaker = std::move(translated_speaker);
    }
    // A text scale more than 0.01 away from 1 also forces the overlay, but not for a blank body.
    if (!overlay && std::fabs(dialogue.look().text_scale - 1.0f) > 0.01f &&
        !trim_white_space(page.canonical_body).empty()) {
      overlay = true;
    }
    if (overlay) {
      draw_overlay_window(frame, page, body ? *body : page.canonical_body, speaker, blocks);
      // The overlay replaces the script's text layer, so put_text_layer is skipped.
      return;
    }
    // Without the overlay, the page's own recorded glyph boxes are exported as they are.
    if (!page.export_boxes.empty()) {
      push_layout_block(blocks, "dialogue-0", TextBlockRole::Dialogue, WritingMode::Ltr,
                        page.export_text, page.export_boxes);
    }
  }
  put_text_layer(frame);
}

void RuntimeHost::draw_overlay_window(Surface& frame, const DialoguePage& page,
                                      const std::string& body,
                                      const std::optional<std::string>& speaker,
                                      std::vector<TextLayoutBlock>& blocks) {
  const std::int64_t W = frame.width;
  const std::int64_t H = frame.height;
  const Rect box =
      overlay_window_box(page, dialogue.look().text_scale, frame.width, frame.height);
  // The font size is the page's size scaled by the text scale, within 10..72. At size 20 the line
  // height is ceil(26.4) = 27.
  const float size = std::clamp(page.font_size * dialogue.look().text_scale, 10.0f, 72.0f);
  const TextStyle style = decorated_style(size, std::ceil(size * 1.32f), rgba_of(page.color_rgba),
                                          static_cast<float>(box.width));
  const bool rtl = rtl_text(body);
  const TextContext context = translation.get().text_context;

  // For layer 0 the window is drawn straight onto the frame. First, the area around the script's
  // text, widened by 8 pixels and clamped to the frame, is copied back from the pre-text copy of
  // layer 0. The copy-back happens only when that copy matches the frame's size and text bounds
  // are known.
  if (page.target_layer == 0) {
    // The script drew this text into layer 0 itself: take it away first.
    if (dialogue.target.get().pre_text_layer0 &&
        dialogue.target.get().pre_text_layer0->width == frame.width &&
        dialogue.target.get().pre_text_layer0->height == frame.height && page.text_bounds) {
      const Rect& tb = *page.text_bounds;
      const auto lower = [](std::int64_t v, std::int64_t limit) {
        return std::min(std::max<std::int64_t>(0, v), limit);
      };
      restore_area(frame, *dialogue.target.get().pre_text_layer0, lower(std::int64_t{tb.x} - 8, W),
                   lower(std::int64_t{tb.y} - 8, H), std::min(W, std::int64_t{tb.x} + tb.width + 8),
                   std::min(H, std::int64_t{tb.y} + tb.height + 8));
    }
    if (dialogue.text_renderer.get()) {
      draw_message_window(*dialogue.text_renderer.unrevised(), frame, box, speaker, body, style,
                          colour_word(kSpeakerColour), rtl, context, &blocks);
    }
    return;
  }

  // Otherwise the window goes onto a separate canvas, so the backing band can be filled under it
  // before the canvas is blitted over the frame.
  Surface canvas(frame.width, frame.height);
  // 48 is the height assumed when no renderer drew anything.
  std::int64_t drawn_height = 48;
  if (dialogue.text_renderer.get()) {
    drawn_height =
        draw_message_window(*dialogue.text_renderer.unrevised(), canvas, box, speaker, body, style,
                            colour_word(kSpeakerColour), rtl, context, &blocks)
            .height;
  }
  // The band reaches 14 pixels past the box at the sides and 10 above and below. Its height
  // follows the drawn text, at least 48 and at most the box height. For a box at 100,400, 600 by
  // 150, with 90 drawn, the band spans x 86..714 and y 390..500.
  if (files.settings.msg_alpha != 0) {
    const std::int64_t L = box.x;
    const std::int64_t T = box.y;
    const std::int64_t x0 = std::clamp<std::int64_t>(L - 14, 0, std::max<std::int64_t>(W - 1, 0));
    const std::int64_t y0 = std::clamp<std::int64_t>(T - 10, 0, std::max<std::int64_t>(H - 1, 0));
    const std::int64_t x1 = std::min(W, L + box.width + 14);
    const std::int64_t y1 = std::min(
        H, T + std::min<std::int64_t>(box.height, std::max<std::int64_t>(drawn_height, 48)) + 10);
    // A band with no extent still gets a width or height of 1.
    const Rect band{sat(x0), sat(y0), static_cast<std::uint32_t>(x1 > x0 ? x1 - x0 : 1),
                    static_cast<std::uint32_t>(y1 > y0 ? y1 - y0 : 1)};
    fill_rect(frame, band, message_window_colour(), BlendMode::Normal);
  }
  blit_visible(frame, canvas);
}

}  // namespace quorel
