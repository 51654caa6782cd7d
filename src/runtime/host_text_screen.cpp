// Script text, layers, the screen curtain, transitions, portraits and the
// effects the tick advances. Until these are filled in they answer as a host
// without a screen does: nothing is drawn and nothing is busy.
#include "runtime/runtime_host.h"

namespace quorel {

std::optional<Bytes> RuntimeHost::capture_screen(std::uint32_t, std::uint32_t) {
  return std::nullopt;
}

void RuntimeHost::show_text(const TextEvent&) {}

void RuntimeHost::notify_msg_id(std::int32_t) {}

void RuntimeHost::set_font(const std::string& name, std::int32_t style) {
  font_name = name;
  font_style = style;
}

std::optional<LayerRect> RuntimeHost::layer_command(const LayerCommand&) { return std::nullopt; }

void RuntimeHost::set_sprite_visible(std::int32_t, bool) {}

void RuntimeHost::screen_command(const ScreenCommand&) {}

bool RuntimeHost::screen_curtain_visible() { return screen_curtain_shown; }

void RuntimeHost::transition_command(const TransitionCommand&) {}

void RuntimeHost::portrait_command(const PortraitCommand&) {}

void RuntimeHost::clear_current_dialogue(const std::optional<Rect>&) {}

void RuntimeHost::reset() {}

void RuntimeHost::start_fade(std::int32_t, std::uint32_t) {}

void RuntimeHost::advance_effects(std::uint32_t, bool) {}

std::optional<std::pair<std::string, Bytes>> image_file_candidates(const RuntimeHost&, ByteView) {
  return std::nullopt;
}

}  // namespace quorel
