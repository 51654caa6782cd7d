// The live-translation exchange: switching it on and off, handing the host
// the pending request, and taking its translations.
#include <string_view>

#include "capi/buffer_copy.h"
#include "capi/engine_commands.h"
#include "capi/plugin_instance.h"
#include "capi/plugin_slots.h"
#include "encoding/unicode.h"

namespace quorel {

namespace {
// Returned when no request is handed over; other failures use the same number.
constexpr std::int32_t kNoRequest = -1;
}  // namespace

// The mode change and the frame republish happen under the main mutex, and
// check_translation_request runs after the lock is released. Only show is reduced to a flag;
// enabled and generation go to the runtime as given.
std::int32_t plugin_set_translation_mode(QpPluginInstance* handle, std::int32_t enabled,
                                         std::int32_t show, std::uint64_t generation) noexcept {
  try {
    PluginInstance* instance = instance_of(handle);
    EngineCore* core = instance ? instance->core.get() : nullptr;
    if (!core) return -1;
    with_main_lock(*core, [&] {
      core->runtime->set_translation_mode(enabled, show != 0, generation);
      publish_frame(*core);
    });
    check_translation_request(*instance);
    return 0;
  } catch (...) {
    return -1;
  }
}

// A request is handed over only while translation is enabled and one is pending. The call returns
// 0 when the request is copied and kBufferTooSmall when out is too short.
std::int32_t plugin_get_translation_request(QpPluginInstance* handle, char* out,
                                            std::size_t out_len) noexcept {
  try {
    // Every answer but a copied request leaves the host an empty text when it can.
    std::int32_t result = kNoRequest;
    if (EngineCore* core = core_of(handle)) {
      with_main_lock(*core, [&] {
        const TranslationState& t = core->runtime->host->translation.get();
        if (t.enabled && !t.request.empty()) {
          result = copy_text_out(t.request, out, out_len) ? 0 : kBufferTooSmall;
        }
      });
    }
    // A missing core also ends here, so out is emptied on every path that ends in kNoRequest.
    if (result == kNoRequest && out && out_len > 0) out[0] = '\0';
    return result;
  } catch (...) {
    return -1;
  }
}

// A null, empty or non-UTF-8 text returns -1 before locking. A refused submission stores the
// runtime's error as the error text. An accepted one republishes the frame and then checks for a
// new request outside the lock.
std::int32_t plugin_submit_translation(QpPluginInstance* handle, const char* json) noexcept {
  try {
    PluginInstance* instance = instance_of(handle);
    EngineCore* core = instance ? instance->core.get() : nullptr;
    if (!core || !json || !*json) return -1;
    const std::string_view text(json);
    if (!is_valid_utf8(text)) return -1;
    bool accepted = false;
    with_main_lock(*core, [&] {
      auto submitted = core->runtime->submit_translation(text);
      if (!submitted) {
        set_error_text(*core, submitted.error());
        return;
      }
      publish_frame(*core);
      accepted = true;
    });
    if (!accepted) return -1;
    check_translation_request(*instance);
    return 0;
  } catch (...) {
    return -1;
  }
}

}  // namespace quorel
