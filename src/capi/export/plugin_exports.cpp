// The library's only two exported symbols.
#include "capi/plugin_slots.h"

extern "C" {

// Returns the descriptor that plugin_descriptor supplies.
QP_EXPORT const QpPluginDescriptor* qp_android_engine_plugin_v1(void) {
  return quorel::plugin_descriptor();
}

// Forwards the handle, sequence pointer and buffer unchanged to plugin_copy_text_layout.
QP_EXPORT int32_t qp_android_copy_text_layout_v1(QpPluginInstance* handle,
                                                 uint64_t* out_sequence, char* buf, size_t len) {
  return quorel::plugin_copy_text_layout(handle, out_sequence, buf, len);
}

}  // extern "C"
