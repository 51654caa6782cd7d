// Back to the picture, sound and UI state of a freshly opened game, for a
// restart and for loading a slot. Counters, the dialogue serial, the font
// choice, script-written settings and the cursor lists stay.
#include "runtime/runtime_host.h"

namespace quorel {

void RuntimeHost::clear_layers_and_effects() {
  // Layer 0 and the work buffers opaque black, the other layers empty.
  for (std::size_t i = 0; i < scene.layers.layer_count(); ++i) {
    scene.layers.clear_layer(static_cast<std::int64_t>(i));
  }
  scene.layers.reset_work_buffers();
  scene.fade_sprite.edit().reset();
  scene.pending_rule_mask.reset();
  if (scene.shake.get()) {
    scene.shake.edit()->offset_x = 0;
    scene.shake.edit()->offset_y = 0;
    scene.shake.edit()->active = false;
  }
  anime = AnimeSlots();
}

void RuntimeHost::stop_sounds() {
  for (const std::uint8_t bus : {kMixerBusMusic, kMixerBusEffect, kMixerBusVoice}) {
    audio.mixer.stop_bus(bus);
  }
  audio.channel_voices.clear();
  audio.channel_tracks.clear();
}

void RuntimeHost::reset() {
  clear_layers_and_effects();
  stop_sounds();
  scene.curtain.reset();
  scene.portrait.reset();
  movie = MovieState();

  files.key_states.clear();
  scene.sprites_visible.edit().clear();
  dialogue.target.edit().active_text_layer.reset();
  dialogue.target.edit().text_box_rect.reset();
  dialogue.target.edit().pre_text_layer0.reset();
  dialogue.active_page.edit().reset();

  dialogue.layout_export.clear();
  translation.edit().clear_requests();
  map3d.reset();

  dialogue.clear_lines();
  dialogue.forget_shown_dialogue();
  screens.reset();
  scene.skip_active = false;

  scene.image_cache.clear();
  audio.sound_cache.clear();
  audio.forget_streams();

  if (dialogue.text_renderer.unrevised()) dialogue.text_renderer.unrevised()->reset_caches();
}

}  // namespace quorel
