// The composed frame: a copy of layer 0 with everything the engine draws
// itself on top (portrait, dialogue box, fade, curtain, shake, choices,
// backlog, save and load screens), the clickable regions of what was drawn,
// and the text blocks the host is told about. Drawing happens only here, on
// the copy; the layers stay as the scripts left them.
#include <algorithm>
#include <utility>

#include "runtime/frame_pixels.h"
#include "runtime/rect_math.h"
#include "runtime/runtime_host.h"

namespace quorel {

namespace {

// Everything below this curtain opacity still shows text worth reporting.
constexpr std::uint8_t kCurtainHidesText = 240;

void shift_boxes(std::vector<TextLayoutBlock>& blocks, std::int32_t dx, std::int32_t dy) {
  for (TextLayoutBlock& b : blocks) {
    for (TextLayoutBox& box : b.clusters) {
      box.x += static_cast<float>(dx);
      box.y += static_cast<float>(dy);
    }
  }
}

}  // namespace

Surface RuntimeHost::compose_frame(const WaitState& wait) {
  Surface frame;
  compose_frame_into(frame, wait);
  return frame;
}

void RuntimeHost::compose_frame_into(Surface& frame, const WaitState& wait) {
  compose_lower();
  compose_upper(frame, wait);
}

void RuntimeHost::compose_overlays_into(Surface& frame, const WaitState& wait) {
  if (!lower_valid_) compose_lower();
  compose_upper(frame, wait);
}

void RuntimeHost::set_active_portrait(std::optional<Surface> portrait) {
  char_active = std::move(portrait);
  portrait_revision_ = next_content_revision();
}

const std::optional<Rect>& RuntimeHost::bounds_of(KnownBounds& known, std::uint64_t revision,
                                                  const Surface& picture) {
  if (revision == 0 || known.revision != revision) {
    known.bounds = visible_bounds(picture);
    known.revision = revision;
  }
  return known.bounds;
}

void RuntimeHost::compose_lower() {
  Surface& frame = lower_frame_;
  copy_surface_into(frame, std::as_const(layers).back_buffer());
  lower_blocks_.clear();
  std::vector<TextLayoutBlock>& blocks = lower_blocks_;

  if (char_active_visible && char_active_alpha != 0 && char_active) {
    blit_area(frame, *char_active, bounds_of(portrait_bounds_, portrait_revision_, *char_active),
              char_active_alpha);
  }

  if (!window_hidden) compose_dialogue(frame, blocks);

  if (fade_sprite && fade_sprite->active) {
    frame = composite_with_table(fade_sprite->surface, frame);
  }
  lower_valid_ = true;
}

void RuntimeHost::compose_upper(Surface& frame, const WaitState& wait) {
  std::vector<TextLayoutBlock> blocks = lower_blocks_;
  hover_rects_.clear();
  const auto* select = std::get_if<WaitState::WaitSelect>(&wait.value);
  const bool draws_more =
      (shake && shake->active) ||
      (!window_hidden &&
       ((select && !select->choices.empty()) || wait.is<WaitState::Wait3DMap>())) ||
      (backlog_open && !recent_lines.empty()) || system_screen != SystemScreen::Closed;
  const bool curtain = screen_curtain_alpha != 0;
  const std::uint32_t curtain_colour =
      (screen_curtain_color & 0x00FFFFFFu) | (std::uint32_t{screen_curtain_alpha} << 24);
  if (curtain && screen_curtain_alpha >= kCurtainHidesText) blocks.clear();
  if (!draws_more) {
    // Nothing goes over the curtain: one pass copies the lower part, lays the
    // curtain on and sets alpha.
    if (curtain) {
      copy_under_fill(frame, lower_frame_, curtain_colour, true);
    } else {
      copy_opaque(frame, lower_frame_);
    }
    system_regions.clear();
    layout_export.replace_blocks(std::move(blocks), frame.width, frame.height);
    return;
  }
  if (curtain) {
    copy_under_fill(frame, lower_frame_, curtain_colour, false);
  } else {
    copy_surface_into(frame, lower_frame_);
  }

  if (shake && shake->active) {
    frame = shift_surface(frame, shake->offset_x, shake->offset_y);
    shift_boxes(blocks, shake->offset_x, shake->offset_y);
  }

  if (!window_hidden) {
    if (select) {
      if (!select->choices.empty()) draw_choice_buttons(frame, *select, blocks);
    } else if (wait.is<WaitState::Wait3DMap>()) {
      map3d.draw_minimap(frame);
    }
  }

  if (backlog_open && !recent_lines.empty()) {
    blocks.clear();
    draw_backlog(frame);
  }

  if (system_screen == SystemScreen::Closed) {
    system_regions.clear();
  } else {
    blocks.clear();
    draw_system_screen(frame);
  }

  layout_export.replace_blocks(std::move(blocks), frame.width, frame.height);
  force_opaque(frame);
}

bool RuntimeHost::lit_under_pointer(const Rect& r) {
  hover_rects_.push_back(r);
  return rect_holds(r, pointer_x, pointer_y);
}

bool RuntimeHost::hover_changes(std::int32_t from_x, std::int32_t from_y, std::int32_t to_x,
                                std::int32_t to_y) const {
  return std::any_of(hover_rects_.begin(), hover_rects_.end(), [&](const Rect& r) {
    return rect_holds(r, from_x, from_y) != rect_holds(r, to_x, to_y);
  });
}

bool RuntimeHost::page_visible() const {
  if (!active_page) return false;
  if (active_page->target_layer == 0) return true;
  const auto it = sprites_visible.find(static_cast<std::int32_t>(active_page->target_layer));
  return it == sprites_visible.end() || it->second;
}

void RuntimeHost::put_text_layer(Surface& frame) {
  if (!active_text_layer || *active_text_layer == 0) return;
  const std::int64_t index = *active_text_layer;
  if (const auto it = sprites_visible.find(static_cast<std::int32_t>(index));
      it != sprites_visible.end() && !it->second) {
    return;
  }
  const Surface* layer = layers.layer(index);
  if (!layer) return;
  if (text_box_rect && settings.msg_alpha != 0) {
    fill_rect(frame, *text_box_rect, message_window_colour(), BlendMode::Normal);
  }
  blit_area(frame, *layer, bounds_of(text_layer_bounds_, layers.revision(index), *layer));
}

std::uint32_t RuntimeHost::message_window_colour() const {
  return rgba(settings.msg_red, settings.msg_green, settings.msg_blue, settings.msg_alpha);
}

}  // namespace quorel
