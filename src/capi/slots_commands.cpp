// Numbered commands and the app's display parameters.
#include <cmath>

#include "capi/engine_commands.h"
#include "capi/plugin_instance.h"
#include "capi/plugin_slots.h"

namespace quorel {

// A handle without a live instance, or any exception, answers -1; otherwise run_app_command's
// answer is passed through.
std::int32_t plugin_command(QpPluginInstance* handle, std::int32_t id,
                            std::int32_t value) noexcept {
  try {
    PluginInstance* instance = instance_of(handle);
    if (!instance) return -1;
    return run_app_command(instance->core.get(), id, value);
  } catch (...) {
    return -1;
  }
}

std::int32_t plugin_set_display_params(QpPluginInstance* handle, std::int32_t display_param,
                                       std::int32_t scale_mode, std::int32_t auto_speed,
                                       float text_scale) noexcept {
  try {
    EngineCore* core = core_of(handle);
    if (!core) return -1;
    // Only these two fields are written under the main lock. The text scale is skipped when zero,
    // negative, NaN or infinite, and auto speed when negative, yet the call still answers 0.
    with_main_lock(*core, [&] {
      core->display_param = display_param;
      core->scale_mode = scale_mode;
    });
    if (text_scale > 0.0f && std::isfinite(text_scale)) set_text_scale(core, text_scale);
    if (auto_speed >= 0) set_auto_speed(core, auto_speed);
    return 0;
  } catch (...) {
    return -1;
  }
}

}  // namespace quorel
