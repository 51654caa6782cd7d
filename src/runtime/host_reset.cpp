// Back to the picture, sound and UI state of a freshly opened game, for a
// restart and for loading a slot. Counters, the dialogue serial, the font
// choice, script-written settings and the cursor lists stay.
#include "runtime/runtime_host.h"

namespace quorel {

void RuntimeHost::clear_layers_and_effects() {
  // Layer 0 and the work buffers opaque black, the other layers empty.
  for (std::size_t i = 0; i < layers.layer_count(); ++i) {
    layers.clear_layer(static_cast<std::int64_t>(i));
  }
  layers.reset_work_buffers();
  fade_sprite.reset();
  pending_rule_mask.reset();
  if (shake) {
    shake->offset_x = 0;
    shake->offset_y = 0;
    shake->active = false;
  }
  anime = AnimeSlots();
}

void RuntimeHost::stop_sounds() {
  for (const std::uint8_t bus : {kMixerBusMusic, kMixerBusEffect, kMixerBusVoice}) {
    mixer.stop_bus(bus);
  }
  channel_voices.clear();
  channel_tracks.clear();
}

void RuntimeHost::reset() {
  clear_layers_and_effects();
  stop_sounds();
  screen_curtain_shown = false;
  screen_curtain_color = kOpaqueBlack;
  screen_curtain_alpha = 0;
  screen_curtain_target = 0;
  screen_curtain_speed = 255;
  char_loaded.reset();
  char_staged.reset();
  char_active.reset();
  char_active_visible = false;
  char_active_alpha = 0;
  char_active_target = 0;
  movie = MovieState();

  key_states.clear();
  choice_regions.clear();
  system_regions.clear();
  sprites_visible.clear();
  active_text_layer.reset();
  text_box_rect.reset();
  pre_text_layer0.reset();
  active_page.reset();

  layout_export.clear();
  translation.clear_requests();
  map3d.reset();

  recent_lines.clear();
  shown_dialogue.reset();
  current_line.clear();
  window_hidden = false;
  backlog_open = false;
  system_screen = SystemScreen::Closed;
  pending_screen.reset();
  save_page = 0;
  system_status.reset();
  skip_active = false;

  image_cache.clear();
  sound_cache.clear();
  pending_streams_.clear();

  if (text_renderer) text_renderer->reset_caches();
  dirty = true;
}

}  // namespace quorel
