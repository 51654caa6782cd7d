// The composed frame: a copy of layer 0 with everything the engine draws
// itself on top (portrait, dialogue box, fade, curtain, shake, choices, the
// 3D map's minimap, backlog, save and load screens), the clickable regions of
// what was drawn, and the text blocks the host is told about. Drawing happens
// only here, on the copy; the layers stay as the scripts left them.
#include <algorithm>
#include <utility>

#include "runtime/frame_pixels.h"
#include "runtime/rect_math.h"
#include "runtime/runtime_host.h"

namespace quorel {

namespace {

// Everything below this curtain opacity still shows text worth reporting.
constexpr std::uint8_t kCurtainHidesText = 240;

// Moves every cluster box by the shake offset, so reported text positions follow the shifted
// pixels.
void shift_boxes(std::vector<TextLayoutBlock>& blocks, std::int32_t dx, std::int32_t dy) {
  for (TextLayoutBlock& b : blocks) {
    for (TextLayoutBox& box : b.clusters) {
      box.x += static_cast<float>(dx);
      box.y += static_cast<float>(dy);
    }
  }
}

}  // namespace

// Because composed_ starts empty, the lower part is rebuilt for this frame. Hover rectangles
// recorded while drawing are thrown away with the temporary state.
Surface RuntimeHost::compose_frame(const WaitState& wait) {
  // Drawn aside: the inputs kept for the frame the runtime keeps stay theirs.
  CompositionState kept = std::exchange(composed_, CompositionState{});
  Surface frame;
  compose_frame_into(frame, wait);
  composed_ = std::move(kept);
  return frame;
}

// Always rebuilds the lower part, unlike compose_overlays_into, which reuses it while its inputs
// match.
void RuntimeHost::compose_frame_into(Surface& frame, const WaitState& wait) {
  compose_lower();
  compose_upper(frame, wait);
}

void RuntimeHost::compose_overlays_into(Surface& frame, const WaitState& wait) {
  // Rebuilds only when no lower frame exists yet or any revision in lower_inputs() differs from
  // the snapshot kept with it.
  if (!composed_.lower || *composed_.lower != lower_inputs()) compose_lower();
  compose_upper(frame, wait);
}

// A snapshot of every revision the lower frame is drawn from; the code treats equal snapshots as
// an unchanged lower frame.
LowerInputs RuntimeHost::lower_inputs() const {
  const CdibStore& layers = scene.layers;
  LowerInputs in;
  in.layer0 = layers.revision(0);
  in.width = layers.back_buffer().width;
  in.height = layers.back_buffer().height;
  const TextTarget& target = dialogue.target.get();
  in.has_text_layer = target.active_text_layer.has_value();
  // The text layer's index and revision enter the snapshot only when a text layer is set.
  if (in.has_text_layer) {
    in.text_layer_index = *target.active_text_layer;
    in.text_layer = layers.revision(in.text_layer_index);
  }
  in.page = dialogue.active_page.revision();
  in.target = dialogue.target.revision();
  in.look = dialogue.look_revision();
  in.renderer = dialogue.text_renderer.revision();
  in.translation = translation.revision();
  in.sprites = scene.sprites_visible.revision();
  in.portrait = scene.portrait.revision();
  in.char_active = scene.portrait.shown_revision();
  in.fade = scene.fade_sprite.revision();
  in.window_hidden = screens.view().window_hidden;
  return in;
}

// saves_written is part of the snapshot, so a save screen redraws once a save is written; map_wait
// covers the minimap appearing or going.
UpperInputs RuntimeHost::upper_inputs(const WaitState& wait) const {
  UpperInputs in;
  in.curtain = scene.curtain.revision();
  in.shake = scene.shake.revision();
  in.view = screens.view_revision();
  in.recent_lines = dialogue.recent_lines_revision();
  in.area_tables = scene.area_tables.revision();
  in.look = dialogue.look_revision();
  in.renderer = dialogue.text_renderer.revision();
  in.translation = translation.revision();
  in.saves_written = stats.saves_written;
  in.map_wait = wait.is<WaitState::Wait3DMap>();
  return in;
}

// With nothing kept, because the minimap was not drawn last time, this reports no change.
// Otherwise it compares position, direction and name, and compares the whole grid only when a map
// exists.
bool RuntimeHost::minimap_unchanged() const {
  const std::optional<MinimapInputs>& kept = composed_.minimap;
  if (!kept) return true;
  if (kept->has_map != map3d.map.has_value() || kept->grid_x != map3d.grid_x ||
      kept->grid_y != map3d.grid_y || kept->dir != map3d.dir || kept->map_name != map3d.map_name) {
    return false;
  }
  return !map3d.map || kept->grid == map3d.map->grid;
}

// Called on each upper pass; when the minimap is not shown, the record is dropped so the next
// check does not compare against a stale map.
void RuntimeHost::keep_minimap_inputs(bool shown) {
  if (!shown) {
    composed_.minimap.reset();
    return;
  }
  MinimapInputs& in = composed_.minimap.emplace();
  in.has_map = map3d.map.has_value();
  in.map_name = map3d.map_name;
  if (map3d.map) in.grid = map3d.map->grid;
  in.grid_x = map3d.grid_x;
  in.grid_y = map3d.grid_y;
  in.dir = map3d.dir;
}

// Checks from widest to narrowest: a missing or changed lower part means Whole; upper inputs,
// minimap, select state or lit buttons mean Upper; otherwise None.
FrameChange RuntimeHost::frame_change(const WaitState& wait) const {
  if (!composed_.lower || !composed_.upper || *composed_.lower != lower_inputs()) {
    return FrameChange::Whole;
  }
  if (*composed_.upper != upper_inputs(wait) || !minimap_unchanged()) return FrameChange::Upper;
  const auto* select = std::get_if<WaitState::WaitSelect>(&wait.value);
  // During a select wait the frame changed if nothing was kept or the kept select differs; outside
  // one it changed if a select was kept.
  if (select ? !composed_.select || *composed_.select != *select : composed_.select.has_value()) {
    return FrameChange::Upper;
  }
  // The pointer changes the frame only where a lit button's state flips.
  for (std::size_t i = 0; i < composed_.hover_rects.size(); ++i) {
    // hover_rects and hover_lit are parallel lists filled by lit_under_pointer while the upper
    // part was drawn.
    const bool lit = rect_holds(composed_.hover_rects[i], pointer.pointer_x, pointer.pointer_y);
    if (lit != (composed_.hover_lit[i] != 0)) return FrameChange::Upper;
  }
  return FrameChange::None;
}

// Caches a picture's visible rectangle by revision. Revision 0 is never trusted and always
// rescans. Example: a text layer at revision 7 is scanned once and reused until its revision
// changes.
const std::optional<Rect>& RuntimeHost::bounds_of(KnownBounds& known, std::uint64_t revision,
                                                  const Surface& picture) {
  if (revision == 0 || known.revision != revision) {
    known.bounds = visible_bounds(picture);
    known.revision = revision;
  }
  return known.bounds;
}

void RuntimeHost::compose_lower() {
  // The snapshot is taken before drawing; the reuse check compares against it.
  composed_.lower = lower_inputs();
  Surface& frame = composed_.lower_frame;
  copy_surface_into(frame, std::as_const(scene.layers).back_buffer());
  composed_.lower_blocks.clear();
  std::vector<TextLayoutBlock>& blocks = composed_.lower_blocks;

  const Portrait& portrait = scene.portrait.get();
  const std::optional<Surface>& active = scene.portrait.shown();
  // The portrait needs its visible flag, nonzero alpha and a shown picture; only its visible
  // rectangle is blended, at the portrait's alpha.
  if (portrait.char_active_visible && portrait.char_active_alpha != 0 && active) {
    blit_area(frame, *active,
              bounds_of(composed_.portrait_bounds, scene.portrait.shown_revision(), *active),
              portrait.char_active_alpha);
  }

  if (!screens.view().window_hidden) compose_dialogue(frame, blocks);

  const std::optional<FadeSprite>& fade = scene.fade_sprite.get();
  // The fade goes on last, over portrait and dialogue.
  if (fade && fade->active) composite_with_table_onto(fade->surface, frame);
}

void RuntimeHost::compose_upper(Surface& frame, const WaitState& wait) {
  // A new serial on every upper pass, reused or not.
  composed_.serial = next_content_revision();
  composed_.upper = upper_inputs(wait);
  const auto* select = std::get_if<WaitState::WaitSelect>(&wait.value);
  if (select) {
    composed_.select = *select;
  } else {
    composed_.select.reset();
  }
  composed_.hover_rects.clear();
  composed_.hover_lit.clear();
  const Surface& lower_frame = composed_.lower_frame;
  // A copy, because this pass may shift or clear the blocks, while the lower blocks must stay
  // intact for reuse.
  std::vector<TextLayoutBlock> blocks = composed_.lower_blocks;
  const ScreenView& view = screens.view();
  const std::optional<ShakeState>& shake = scene.shake.get();
  const std::deque<std::string>& recent_lines = dialogue.recent_lines();
  const Curtain& curtain_state = scene.curtain.get();
  // The minimap needs a visible window, no select and a 3D-map wait.
  const bool minimap = !view.window_hidden && !select && wait.is<WaitState::Wait3DMap>();
  const bool draws_more = (shake && shake->active) ||
                          (!view.window_hidden && select && !select->choices.empty()) || minimap ||
                          (view.backlog_open && !recent_lines.empty()) ||
                          view.system_screen != SystemScreen::Closed;
  const std::uint8_t alpha = curtain_state.screen_curtain_alpha;
  const bool curtain = alpha != 0;
  // The colour keeps its RGB and takes the curtain alpha: colour 0xFF112233 with alpha 0x80 gives
  // 0x80112233.
  const std::uint32_t curtain_colour =
      (curtain_state.screen_curtain_color & 0x00FFFFFFu) | (std::uint32_t{alpha} << 24);
  // A curtain at 240 or more reports no text at all.
  if (curtain && alpha >= kCurtainHidesText) blocks.clear();
  keep_minimap_inputs(minimap);
  if (!draws_more) {
    // Nothing goes over the curtain: one pass copies the lower part, lays the
    // curtain on and sets alpha.
    if (curtain) {
      copy_under_fill(frame, lower_frame, curtain_colour, true);
    } else {
      copy_opaque(frame, lower_frame);
    }
    // No system screen is drawn on this path, so its regions go.
    screens.system_regions.clear();
    dialogue.layout_export.replace_blocks(std::move(blocks), frame.width, frame.height);
    return;
  }
  if (curtain) {
    // Alpha is not forced yet; force_opaque runs once everything is drawn.
    copy_under_fill(frame, lower_frame, curtain_colour, false);
  } else {
    copy_surface_into(frame, lower_frame);
  }

  if (shake && shake->active) {
    // Shake moves the frame, curtain included. Choices, minimap, backlog and system screens are
    // then drawn unshifted on top.
    frame = shift_surface(frame, shake->offset_x, shake->offset_y);
    shift_boxes(blocks, shake->offset_x, shake->offset_y);
  }

  if (!view.window_hidden) {
    if (select) {
      if (!select->choices.empty()) draw_choice_buttons(frame, *select, blocks);
    } else if (minimap) {
      map3d.draw_minimap(frame);
    }
  }

  if (view.backlog_open && !recent_lines.empty()) {
    // The backlog covers the page, so its text is no longer reported.
    blocks.clear();
    draw_backlog(frame);
  }

  if (view.system_screen == SystemScreen::Closed) {
    screens.system_regions.clear();
  } else {
    // A system screen likewise replaces the reported text.
    blocks.clear();
    draw_system_screen(frame);
  }

  dialogue.layout_export.replace_blocks(std::move(blocks), frame.width, frame.height);
  force_opaque(frame);
}

// Each hover-sensitive rectangle is recorded with its lit state as drawn, so frame_change can
// compare against the current pointer. Calls must come during compose_upper, after the lists are
// cleared.
bool RuntimeHost::lit_under_pointer(const Rect& r) {
  const bool lit = rect_holds(r, pointer.pointer_x, pointer.pointer_y);
  composed_.hover_rects.push_back(r);
  composed_.hover_lit.push_back(lit ? 1 : 0);
  return lit;
}

// True when moving the pointer between the two points enters or leaves any recorded button.
bool RuntimeHost::hover_changes(std::int32_t from_x, std::int32_t from_y, std::int32_t to_x,
                                std::int32_t to_y) const {
  return std::any_of(
      composed_.hover_rects.begin(), composed_.hover_rects.end(),
      [&](const Rect& r) { return rect_holds(r, from_x, from_y) != rect_holds(r, to_x, to_y); });
}

// No page is invisible. A page on layer 0 is always visible. Any other layer counts as visible
// unless sprites_visible marks it false; a layer absent from the map counts as shown.
bool RuntimeHost::page_visible() const {
  if (!dialogue.active_page.get()) return false;
  if (dialogue.active_page.get()->target_layer == 0) return true;
  const auto it = scene.sprites_visible.get().find(
      static_cast<std::int32_t>(dialogue.active_page.get()->target_layer));
  return it == scene.sprites_visible.get().end() || it->second;
}

// Skips when no text layer is set, when it is layer 0, or when that layer is hidden. When the
// target has a text box and msg_alpha is nonzero, the window colour fills the box before the
// layer's visible area is blended on.
void RuntimeHost::put_text_layer(Surface& frame) {
  if (!dialogue.target.get().active_text_layer || *dialogue.target.get().active_text_layer == 0)
    return;
  const std::int64_t index = *dialogue.target.get().active_text_layer;
  if (const auto it = scene.sprites_visible.get().find(static_cast<std::int32_t>(index));
      it != scene.sprites_visible.get().end() && !it->second) {
    return;
  }
  const Surface* layer = scene.layers.layer(index);
  if (!layer) return;
  if (dialogue.target.get().text_box_rect && files.settings.msg_alpha != 0) {
    fill_rect(frame, *dialogue.target.get().text_box_rect, message_window_colour(),
              BlendMode::Normal);
  }
  blit_area(frame, *layer,
            bounds_of(composed_.text_layer_bounds, scene.layers.revision(index), *layer));
}

// The window colour comes from the settings, with msg_alpha as its alpha; put_text_layer skips the
// fill when msg_alpha is 0.
std::uint32_t RuntimeHost::message_window_colour() const {
  return rgba(files.settings.msg_red, files.settings.msg_green, files.settings.msg_blue,
              files.settings.msg_alpha);
}

}  // namespace quorel
