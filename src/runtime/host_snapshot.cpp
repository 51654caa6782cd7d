// The host side of a slot save: taking what the player sees and hears into a
// snapshot record, and putting it back when the slot is loaded.
#include <algorithm>

#include "runtime/runtime_host.h"
#include "runtime/snapshot_images.h"
#include "runtime/translation/translation_key.h"

namespace quorel {

namespace {

// The highest text-layer index whose saved image is put back. It bounds how far the layer count
// can grow on restore.
constexpr std::int64_t kLastRestorableTextLayer = 255;

// An empty value stays empty. The qualified call reaches the restored_rect in quorel that takes a
// SavedRect; an unqualified call here would find only this function.
std::optional<Rect> restored_rect(const std::optional<SavedRect>& r) {
  if (!r) return std::nullopt;
  return quorel::restored_rect(*r);
}

// A null surface means there is nothing to save, so the field stays empty.
std::optional<std::string> encode_optional(const Surface* surface) {
  if (surface == nullptr) return std::nullopt;
  return encode_png_b64(*surface);
}

std::optional<Surface> decode_optional(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return decode_png_b64(*text);
}

}  // namespace

std::vector<SavedAudioTrack> RuntimeHost::looping_tracks() const {
  std::vector<SavedAudioTrack> tracks;
  const std::vector<MixerVoice>& voices = audio.mixer.voices();
  // A channel is saved only if its voice id still names a Playing voice in the mixer and its last
  // play request asked for looping. One-shot sounds and ended voices are left out.
  for (const auto& [channel_key, id] : audio.channel_voices) {
    // The id is captured by copy under a new name, since a structured binding cannot be captured
    // directly before C++20.
    const auto voice = std::find_if(voices.begin(), voices.end(), [id = id](const MixerVoice& v) {
      return v.id == id && v.state == VoiceState::Playing;
    });
    if (voice == voices.end()) continue;
    const auto track = audio.channel_tracks.find(channel_key);
    if (track == audio.channel_tracks.end() || !track->second.looping) continue;
    // The flag written is always true, matching the looping check above.
    tracks.push_back({channel_key.first, channel_key.second, track->second.file_name, true});
  }
  return tracks;
}

HostRuntimeSnapshot RuntimeHost::capture_snapshot() const {
  HostRuntimeSnapshot s;
  s.layer0_png_b64 = encode_optional(scene.layers.layer(0));
  if (dialogue.target.get().active_text_layer) {
    s.active_text_layer = static_cast<std::uint64_t>(*dialogue.target.get().active_text_layer);
    const std::int64_t index = *dialogue.target.get().active_text_layer;
    // The text layer's image is saved only for work buffer A, work buffer B or an index above 0.
    // Layer 0 is already saved above.
    if (index == CdibStore::kWorkA || index == CdibStore::kWorkB || index > 0) {
      s.text_layer_png_b64 = encode_optional(scene.layers.layer(index));
    }
  }
  if (dialogue.target.get().text_box_rect)
    s.text_box_rect = saved_rect(*dialogue.target.get().text_box_rect);
  if (dialogue.target.get().pre_text_layer0)
    s.pre_text_layer0_png_b64 = encode_png_b64(*dialogue.target.get().pre_text_layer0);
  // The portrait picture is saved only while it is visible; the visibility flag is saved either
  // way.
  if (scene.portrait.shown() && scene.portrait.get().char_active_visible)
    s.char_active_png_b64 = encode_png_b64(*scene.portrait.shown());
  s.char_active_visible = scene.portrait.get().char_active_visible;
  s.sprites_visible = scene.sprites_visible.get();
  s.screen_curtain_visible = scene.curtain.get().screen_curtain_shown;
  s.screen_curtain_color = saved_color(scene.curtain.get().screen_curtain_color);
  s.screen_curtain_alpha = scene.curtain.get().screen_curtain_alpha;
  if (dialogue.active_page.get()) s.active_page = dialogue.active_page.get()->without_drawing();
  s.current_dialogue = dialogue.current_line();
  s.recent_lines.assign(dialogue.recent_lines().begin(), dialogue.recent_lines().end());
  s.map3d = map3d.snapshot();
  s.active_audio = looping_tracks();
  return s;
}

void RuntimeHost::restore_snapshot(const HostRuntimeSnapshot& saved) {
  // Everything the record holds is emptied first, then put back from it.
  clear_layers_and_effects();
  stop_sounds();

  screens.reset();

  if (auto layer0 = decode_optional(saved.layer0_png_b64)) {
    (void)scene.layers.set_layer(0, std::move(*layer0));
  }

  dialogue.target.edit().active_text_layer.reset();
  if (saved.active_text_layer)
    dialogue.target.edit().active_text_layer = static_cast<std::int64_t>(*saved.active_text_layer);
  // Only indices 1 to 255 get a saved text-layer image back.
  if (dialogue.target.get().active_text_layer && *dialogue.target.get().active_text_layer >= 1 &&
      *dialogue.target.get().active_text_layer <= kLastRestorableTextLayer &&
      saved.text_layer_png_b64) {
    const auto index = static_cast<std::size_t>(*dialogue.target.get().active_text_layer);
    // The layer list grows to hold the index: restoring index 7 with 4 layers sets the count to 8.
    if (scene.layers.layer_count() <= index) scene.layers.set_layer_count(index + 1);
    // A picture that fails to decode leaves the layer as it was cleared.
    if (auto image = decode_png_b64(*saved.text_layer_png_b64)) {
      (void)scene.layers.set_layer(*dialogue.target.get().active_text_layer, std::move(*image));
    }
  }

  dialogue.target.edit().text_box_rect = restored_rect(saved.text_box_rect);
  dialogue.target.edit().pre_text_layer0 = decode_optional(saved.pre_text_layer0_png_b64);

  // The portrait comes back at full alpha only if a picture decoded and it was saved as visible.
  scene.portrait.restore(decode_optional(saved.char_active_png_b64), saved.char_active_visible);

  scene.sprites_visible.edit() = saved.sprites_visible;

  scene.curtain.restore(saved.screen_curtain_visible, restored_color(saved.screen_curtain_color),
                        saved.screen_curtain_alpha);

  dialogue.active_page.edit().reset();
  if (saved.active_page) dialogue.active_page.edit() = saved.active_page->without_drawing();
  dialogue.restore_lines(saved.recent_lines, saved.current_dialogue);

  if (dialogue.active_page.get()) {
    // If the key is empty after normalising, the page is not shown again or remembered for
    // translation.
    const std::string key = normalize_translation_key(dialogue.active_page.get()->canonical_body);
    if (!key.empty()) {
      dialogue.show_dialogue_again(key, dialogue.active_page.get()->speaker);
      translation.edit().remember_dialogue(dialogue.active_page.edit()->speaker, key);
    }
  }

  map3d.apply_snapshot(saved.map3d, files.assets);
  // The map is drawn now only when no layer-0 picture was saved, a map is loaded, rendering is on,
  // it shows over the 2D layers, and at least one layer exists. If any of the first four
  // conditions fails, the pending redraw is dropped.
  if (saved.layer0_png_b64 || !map3d.map || !map3d.render_enabled || !map3d.visible_over_2d) {
    map3d.redraw_pending = false;
  } else if (scene.layers.layer_count() > 0) {
    render_map3d_now();
  }

  // Saved looping tracks are played again with looping on; entries not marked as looping are
  // skipped.
  for (const SavedAudioTrack& track : saved.active_audio) {
    if (!track.looping) continue;
    audio_command(track.bus, AudioCommand{AudioCommand::Play{track.filename, track.channel, true}});
  }
}

}  // namespace quorel
