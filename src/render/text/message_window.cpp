/*
 * Lays out and draws the dialogue window and fitted labels, and turns each drawn line into
 * per-cluster boxes for the export list. Both drawing entry points clip their rectangle to the
 * surface and pick a pixel size by stepping down by 2 until the shaped text fits. They draw
 * through draw_text and then pass the width draw_text reported to export_cluster_boxes, so the
 * boxes cover what was drawn. One ShapeMemo per call is handed to every measuring, drawing and
 * exporting step of that call.
 */
#include "render/text/message_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "encoding/unicode.h"
#include "render/pixel_math.h"
#include "render/text/bidi.h"
#include "render/text/code_point_range.h"
#include "render/text/line_wrap.h"
#include "render/text/shaped_line.h"
#include "render/text/shaping.h"
#include "render/text/text_draw.h"

namespace quorel {
namespace {

// Characters that belong to the cluster before them in the export.
bool joins_cluster(char32_t c) {
  // A character in any of these ranges is merged into the previous cluster. At the start of a line
  // it opens a cluster of its own, since there is nothing before it to join.
  return in_range(c, 0x0300, 0x036F) || in_range(c, 0x0591, 0x05C7) ||
         in_range(c, 0x064B, 0x065F) || c == 0x0670 || in_range(c, 0x0900, 0x0903) ||
         in_range(c, 0x093A, 0x094F) || in_range(c, 0x0E31, 0x0E3A) ||
         in_range(c, 0x0E47, 0x0E4E) || c == 0x200D || in_range(c, 0xFE00, 0xFE0F);
}

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN gives 0, and infinities or
// huge values are clamped to ±1e15 so the cast to int64 stays defined.
std::int64_t round_half_away_i64(float v) {
  const float r = std::round(v);
  if (std::isnan(r)) return 0;
  return static_cast<std::int64_t>(std::clamp(r, -1e15f, 1e15f));
}

// Negative extents become a width or height of 0 instead of wrapping around in the unsigned cast.
Rect rect_of(const CoverageClip& box) {
  return Rect{pixel::saturate_i32(box.left), pixel::saturate_i32(box.top),
              static_cast<std::uint32_t>(std::max<std::int64_t>(box.right - box.left, 0)),
              static_cast<std::uint32_t>(std::max<std::int64_t>(box.bottom - box.top, 0))};
}

bool box_empty(const CoverageClip& box) { return box.right <= box.left || box.bottom <= box.top; }

bool has_rtl_char(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (is_rtl(utf8_next(s, pos))) return true;
  }
  return false;
}

// The lowest byte goes to the first channel and the highest byte to the last: 0x80FF0000 gives
// {0x00, 0x00, 0xFF, 0x80}.
Rgba rgba_of(std::uint32_t colour) {
  return {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
          static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 24)};
}

WritingMode mode_of(bool rtl) { return rtl ? WritingMode::Rtl : WritingMode::Ltr; }

}  // namespace

void export_cluster_boxes(TextRenderer& renderer, std::string_view line, std::int32_t x,
                          std::int32_t y, float size, bool rtl_paragraph,
                          const TextContext& context, std::int32_t drawn_width, std::string& text,
                          std::vector<TextLayoutBox>& boxes, ShapeMemo* memo) {
  // Invisible characters are dropped first, so the exported text and the boxes match what is
  // measured. A line with nothing else exports nothing at all.
  const std::string s = strip_invisible(line);
  if (s.empty()) return;
  // Clusters as byte ranges of s.
  std::vector<std::pair<std::size_t, std::size_t>> clusters;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t at = pos;
    const char32_t c = utf8_next(s, pos);
    if (!clusters.empty() && joins_cluster(c)) {
      clusters.back().second = pos;
    } else {
      clusters.emplace_back(at, pos);
    }
  }
  const std::uint32_t px = shaped_pixel_size(size);
  std::vector<float> widths;
  widths.reserve(clusters.size());
  float total = 0;
  for (const auto& [begin, end] : clusters) {
    const std::string_view cluster(s.data() + begin, end - begin);
    float w = 0;
    // Each cluster is shaped on its own. When shaping gives no width, the renderer's advances of
    // its code points are summed at a size of at least 1. Every cluster then gets at least 1
    // pixel, so no box is empty.
    if (auto shaped = shaped_width(cluster, px, rtl_paragraph, context, memo)) {
      w = static_cast<float>(*shaped);
    } else {
      std::size_t p = 0;
      while (p < cluster.size()) {
        w += renderer.advance_width(utf8_next(cluster, p), std::fmax(size, 1.0f));
      }
    }
    w = std::fmax(w, 1.0f);
    widths.push_back(w);
    total += w;
  }
  total = std::fmax(total, 1.0f);
  // The widths are scaled so that together they span the drawn width: clusters of 10 and 30 pixels
  // with drawn_width 80 get boxes of 20 and 60.
  const float target = drawn_width > 0 ? static_cast<float>(drawn_width) : total;
  const float height = std::fmax(1.15f * size, 1.0f);
  // A right-to-left line starts its pen at the right edge and moves left. With x 100 and those
  // widths, the first cluster's box spans 160..180 and the second spans 100..160.
  float pen = rtl_paragraph ? static_cast<float>(x) + target : static_cast<float>(x);
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    const float w = std::fmax(widths[i] * (target / total), 1.0f);
    // Box offsets are byte offsets into the whole `text`, which may already hold earlier lines.
    const auto start = static_cast<std::uint32_t>(text.size());
    text.append(s, clusters[i].first, clusters[i].second - clusters[i].first);
    const auto end = static_cast<std::uint32_t>(text.size());
    float bx = pen;
    if (rtl_paragraph) {
      bx = pen - w;
      pen = bx;
    } else {
      pen += w;
    }
    boxes.push_back(TextLayoutBox{start, end, bx, static_cast<float>(y), w, height});
  }
}

void draw_label_fitted(TextRenderer& renderer, Surface& surface, const Rect& rect,
                       std::string_view text, const TextStyle& style, bool rtl_paragraph,
                       const TextContext& context, const std::optional<std::string>& block_id,
                       std::vector<TextLayoutBlock>* export_blocks) {
  // The insets are 12 pixels horizontally and 4 vertically, but the area is never narrower than 16
  // or lower than 12. A tiny rect still gets an area, which the clip box then trims.
  const Rect inner{pixel::saturate_i32(std::int64_t{rect.x} + 12),
                   pixel::saturate_i32(std::int64_t{rect.y} + 4),
                   static_cast<std::uint32_t>(
                       std::max<std::int64_t>(static_cast<std::int64_t>(rect.width) - 24, 16)),
                   static_cast<std::uint32_t>(
                       std::max<std::int64_t>(static_cast<std::int64_t>(rect.height) - 8, 12))};
  const CoverageClip box = clip_box_for(inner, surface);
  if (box_empty(box)) return;
  const std::int64_t bw = box.right - box.left;
  const std::int64_t bh = box.bottom - box.top;
  ShapeMemo memo;
  const auto measure = [&](float g) -> std::int64_t {
    return shaped_width(text, static_cast<std::uint32_t>(round_half_away_i64(g)), rtl_paragraph,
                        context, &memo)
        .value_or(0);
  };
  // NaN starts at 13. Each pass that does not fit subtracts 2, clamped at 12, and reaching 12
  // stops the loop without measuring again. So 28 tries 28, 26, …, 14 and ends at 12, and 13 ends
  // at 12. A text that cannot be shaped measures 0 and fits at once.
  float g = std::clamp(std::isnan(style.size) ? 13.0f : style.size, 13.0f, 28.0f);
  for (;;) {
    if (measure(g) <= bw) break;
    g = std::max(g - 2.0f, 12.0f);
    if (!(g > 12.5f)) break;
  }
  // The pixel size is rounded from g with a floor of 8, while the drawn style keeps the float g.
  // The width is capped to the box, so right alignment never starts left of it.
  const auto size = static_cast<std::uint32_t>(std::max<std::int64_t>(round_half_away_i64(g), 8));
  const std::int64_t fitted = std::min<std::int64_t>(
      shaped_width(text, size, rtl_paragraph, context, &memo).value_or(0), bw);
  std::int64_t x = box.left;
  if (rtl_paragraph) x = std::max(box.left, box.left + bw - fitted);
  // The label is centred vertically, with the pixel size taken as its height, and is never placed
  // above the box top.
  const std::int64_t y = box.top + std::max<std::int64_t>((bh - size) / 2, 0);
  TextStyle label = style;
  label.size = g;
  const std::int32_t drawn =
      draw_text(renderer, surface, pixel::saturate_i32(x), pixel::saturate_i32(y), text, label,
                rtl_paragraph, context, rect_of(box), &memo);
  if (block_id && export_blocks != nullptr) {
    std::string exported;
    std::vector<TextLayoutBox> boxes;
    export_cluster_boxes(
        renderer, text, pixel::saturate_i32(x), pixel::saturate_i32(y), g, rtl_paragraph, context,
        pixel::saturate_i32(std::max<std::int64_t>(drawn, fitted)), exported, boxes, &memo);
    push_layout_block(*export_blocks, *block_id, TextBlockRole::Choice, mode_of(rtl_paragraph),
                      exported, std::move(boxes));
  }
}

MessageWindowResult draw_message_window(TextRenderer& renderer, Surface& surface, const Rect& rect,
                                        const std::optional<std::string>& speaker,
                                        std::string_view body, const TextStyle& style,
                                        std::uint32_t name_colour, bool rtl_paragraph,
                                        const TextContext& context,
                                        std::vector<TextLayoutBlock>* export_blocks) {
  const CoverageClip box = clip_box_for(rect, surface);
  if (box_empty(box)) return {};
  const std::int64_t bw = box.right - box.left;
  const std::int64_t bh = box.bottom - box.top;
  // The margin is a tenth of the width, at most 8 pixels. The inner and wrap widths keep at least
  // 32 pixels each, so on a very narrow box they can be wider than the box itself.
  const std::int64_t margin = std::min<std::int64_t>(bw / 10, 8);
  const std::int64_t inner = std::max<std::int64_t>(bw - 2 * margin, 32);
  const std::int64_t wrap = std::max<std::int64_t>(inner - 12, 32);
  const std::int64_t max_height = std::max<std::int64_t>(bh, 20);
  const std::string_view name = speaker ? trim_white_space(*speaker) : std::string_view();
  const bool has_name = !name.empty();

  ShapeMemo memo;
  const WrapText wrapped_body(body);
  const auto wrap_width = static_cast<std::int32_t>(std::min<std::int64_t>(wrap, INT32_MAX));
  // The size starts at the style's (NaN gives 14), clamped to 14..72, and drops by 2 per pass. 14
  // drops to 13, which cannot shrink further, so the sizes run 72, 70, …, 14, 13.
  float size = std::clamp(std::isnan(style.size) ? 14.0f : style.size, 14.0f, 72.0f);
  std::uint32_t px = 0;
  std::int64_t line_height = 0;
  std::int64_t name_height = 0;
  std::vector<std::string> lines;
  for (;;) {
    px = static_cast<std::uint32_t>(std::max<std::int64_t>(round_half_away_i64(size), 8));
    // The line height is 1.32 times the size rounded up, but at least 4 pixels over the rounded
    // pixel size.
    line_height = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(1.32f * size)),
                                         std::int64_t{px} + 4);
    name_height = has_name ? static_cast<std::int64_t>(std::ceil(1.25f * size)) + 4 : 0;
    // Only the lines that can fit or be drawn matter, and one more to tell
    // that the body overflows.
    const auto needed = static_cast<std::size_t>(std::max(max_height, bh) / line_height + 2);
    const bool can_shrink = size > 13.5f;
    if (can_shrink) {
      // Above the smallest size only whether the body overflows matters: it
      // does from `overflow` lines on (the body has at least one), so no
      // more lines need measuring.
      const std::int64_t room = max_height - name_height;
      // With 100 pixels of room and 20-pixel lines, 5 lines fit and a 6th overflows, so 6 lines
      // are requested, and a returned 6th line triggers a shrink. A speaker line taller than the
      // box leaves no room, and the size shrinks without wrapping.
      const std::int64_t overflow = room < 0 ? 0 : room / line_height + 1;
      if (overflow == 0) {
        size = std::max(size - 2.0f, 13.0f);
        continue;
      }
      const std::size_t limit = std::min(needed, static_cast<std::size_t>(overflow));
      lines = wrapped_body.wrap(px, wrap_width, rtl_paragraph, context, memo, limit);
    } else {
      lines = wrapped_body.wrap(px, wrap_width, rtl_paragraph, context, memo, needed);
    }
    const auto count = static_cast<std::int64_t>(lines.size());
    // At 13 the lines are kept even when they overflow; the drawing loop below stops at the box
    // bottom.
    if (line_height * count + name_height > max_height && can_shrink) {
      size = std::max(size - 2.0f, 13.0f);
      continue;
    }
    break;
  }

  const std::int64_t left = box.left;
  const std::int64_t top = box.top;
  const std::int64_t right = box.right;
  const std::int64_t bottom = box.bottom;
  const Rect clip = rect_of(box);
  if (has_name) {
    // The speaker follows the paragraph's direction. Otherwise it is right-to-left only when the
    // name holds a right-to-left character and either its own text or the context language reads
    // right-to-left.
    const bool name_rtl =
        rtl_paragraph ||
        (has_rtl_char(name) && (paragraph_is_rtl(name) || is_rtl_language(context.language)));
    const std::int64_t w =
        std::min<std::int64_t>(shaped_width(name, px, name_rtl, context, &memo).value_or(0), inner);
    std::int64_t x = left + margin;
    // Right-to-left names are right-aligned inside the margins, but never start left of the left
    // margin.
    if (name_rtl) x = std::max(left + margin, right - margin - w);
    TextStyle name_style = style;
    name_style.size = size;
    name_style.colour = rgba_of(name_colour);
    const std::int32_t drawn =
        draw_text(renderer, surface, pixel::saturate_i32(x), pixel::saturate_i32(top), name,
                  name_style, name_rtl, context, clip, &memo);
    if (export_blocks != nullptr) {
      std::string exported;
      std::vector<TextLayoutBox> boxes;
      export_cluster_boxes(renderer, name, pixel::saturate_i32(x), pixel::saturate_i32(top), size,
                           name_rtl, context, pixel::saturate_i32(std::max<std::int64_t>(drawn, w)),
                           exported, boxes, &memo);
      push_layout_block(*export_blocks, "speaker-0", TextBlockRole::Speaker, mode_of(name_rtl),
                        exported, std::move(boxes));
    }
  }

  TextStyle body_style = style;
  body_style.size = size;
  body_style.line_height = static_cast<float>(line_height);
  std::int64_t y = top + name_height;
  std::size_t handled = 0;
  std::string exported;
  std::vector<TextLayoutBox> boxes;
  for (const std::string& line : lines) {
    // A line is drawn only while its upper half (px / 2) starts above the box bottom. The first
    // line that does not ends the loop, and `handled` counts the lines before it.
    if (y + px / 2 > bottom) break;
    // An empty line draws and exports nothing but still takes a full line height.
    if (!line.empty()) {
      const std::int64_t w = std::min<std::int64_t>(
          shaped_width(line, px, rtl_paragraph, context, &memo).value_or(0), inner);
      std::int64_t x = left + margin;
      if (rtl_paragraph) x = std::max(left + margin, right - margin - w);
      const std::int32_t drawn =
          draw_text(renderer, surface, pixel::saturate_i32(x), pixel::saturate_i32(y), line,
                    body_style, rtl_paragraph, context, clip, &memo);
      if (export_blocks != nullptr) {
        // Lines are joined by one newline in the export. The back() check prevents a second
        // newline when the previous line exported nothing, which happens when a line holds only
        // invisible characters.
        if (!exported.empty() && exported.back() != '\n') exported += '\n';
        export_cluster_boxes(
            renderer, line, pixel::saturate_i32(x), pixel::saturate_i32(y), size, rtl_paragraph,
            context, pixel::saturate_i32(std::max<std::int64_t>(drawn, w)), exported, boxes, &memo);
      }
    }
    y += line_height;
    ++handled;
  }
  // The dialogue block is pushed even when no line was drawn.
  if (export_blocks != nullptr) {
    push_layout_block(*export_blocks, "dialogue-0", TextBlockRole::Dialogue, mode_of(rtl_paragraph),
                      exported, std::move(boxes));
  }
  // The height counts the speaker line and each handled line's full height, so it can pass the box
  // bottom by less than a line.
  return MessageWindowResult{handled, pixel::saturate_i32(std::max<std::int64_t>(y - top, 0))};
}

}  // namespace quorel
