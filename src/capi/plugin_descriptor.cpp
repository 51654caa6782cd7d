// The static descriptor: identity and the operations in slot order, empty
// slots NULL. Read only; the same address on every call.
#include "capi/plugin_slots.h"

namespace quorel {

namespace {

constexpr QpPluginDescriptor kDescriptor = {
    QP_INTERFACE_VERSION,
    QP_ENGINE_ID,
    QP_BUILD_NAME,
    1,
    1,
    plugin_inspect_game_dir,
    plugin_describe_save,
    plugin_create,
    plugin_boot,
    plugin_tick,
    plugin_lifecycle,
    plugin_flush,
    plugin_stop,
    plugin_destroy,
    plugin_get_frame,
    nullptr,
    nullptr,
    nullptr,
    plugin_render_audio,
    plugin_input_event,
    plugin_type_text,
    plugin_reset_input,
    plugin_command,
    plugin_set_display_params,
    nullptr,
    plugin_set_translation_mode,
    plugin_get_translation_request,
    plugin_submit_translation,
    plugin_get_current_text,
    plugin_get_info,
    plugin_get_status_json,
    plugin_copy_frame,
    plugin_last_error,
    plugin_set_option,
    nullptr,
    nullptr,
};

}  // namespace

const QpPluginDescriptor* plugin_descriptor() noexcept { return &kDescriptor; }

}  // namespace quorel
