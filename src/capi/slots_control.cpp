// Input, commands, display parameters, translation and options.
// Commands reach the engine operations built so far; the other operations of
// this group give the answers of an input or request the engine does not act
// on: nothing happens, and the slots with a result answer -1.
#include "capi/engine_commands.h"
#include "capi/plugin_instance.h"
#include "capi/plugin_slots.h"

namespace quorel {

void plugin_input_event(QpPluginInstance* /*handle*/, const QpInputEvent* /*event*/) noexcept {}

void plugin_type_text(QpPluginInstance* /*handle*/, const char* /*utf8*/) noexcept {}

void plugin_reset_input(QpPluginInstance* /*handle*/) noexcept {}

std::int32_t plugin_command(QpPluginInstance* handle, std::int32_t id,
                            std::int32_t value) noexcept {
  try {
    PluginInstance* instance = instance_of(handle);
    if (!instance) return -1;
    if (id == kCmdMute || id == kCmdMuteAlias) {
      const bool muted = value < 0 ? !instance->mute.load() : value != 0;
      instance->mute.store(muted);
      dispatch_command(instance->core.get(), kCmdMute, muted ? 1 : 0);
      return 0;
    }
    return dispatch_command(instance->core.get(), id, value);
  } catch (...) {
    return -1;
  }
}

std::int32_t plugin_set_display_params(QpPluginInstance* /*handle*/, std::int32_t, std::int32_t,
                                       std::int32_t, float) noexcept {
  return -1;
}

std::int32_t plugin_set_translation_mode(QpPluginInstance* /*handle*/, std::int32_t, std::int32_t,
                                         std::uint64_t) noexcept {
  return -1;
}

std::int32_t plugin_get_translation_request(QpPluginInstance* /*handle*/, char* out,
                                            std::size_t out_len) noexcept {
  // No request is pending: an empty text.
  if (out && out_len > 0) out[0] = '\0';
  return -1;
}

std::int32_t plugin_submit_translation(QpPluginInstance* /*handle*/, const char*) noexcept {
  return -1;
}

std::int32_t plugin_set_option(QpPluginInstance* /*handle*/, const char*, const char*) noexcept {
  return -1;
}

}  // namespace quorel
