#include "plugin_library.h"

#include <dlfcn.h>

namespace quorel_host {

PluginLibrary::PluginLibrary(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = why ? why : "dlopen failed";
    return;
  }
  auto entry = reinterpret_cast<QpPluginEntryFn>(dlsym(handle_, "qp_android_engine_plugin_v1"));
  copy_text_layout_ =
      reinterpret_cast<QpCopyTextLayoutFn>(dlsym(handle_, "qp_android_copy_text_layout_v1"));
  if (!entry || !copy_text_layout_) {
    error_ = "the library lacks the plug-in exports";
    copy_text_layout_ = nullptr;
    return;
  }
  const QpPluginDescriptor* descriptor = entry();
  if (!descriptor || descriptor->interface_version != QP_INTERFACE_VERSION) {
    error_ = "the library's descriptor is not interface version 2";
    return;
  }
  descriptor_ = descriptor;
}

// The library stays loaded until the process ends, as on the phone: the
// engine's process-wide caches live in it.
PluginLibrary::~PluginLibrary() = default;

}  // namespace quorel_host
