/*
 * Loads the plugin library once per process with dlopen, resolves its descriptor entry and its
 * text-layout copier, and wraps descriptor calls for the tests. Every helper goes through
 * library(), so all tests share one descriptor, and a missing library or symbol aborts the whole
 * process rather than failing a single test. create hands back an owning Instance, and the
 * remaining helpers tick, read text or pull audio into local buffers.
 */
#include "plugin_env.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace quorel::plugin_test {

namespace {

struct Library {
  const QpPluginDescriptor* descriptor = nullptr;
  QpCopyTextLayoutFn layout = nullptr;
};

// Loaded for the life of the process, as a host does.
const Library& library() {
  static const Library lib = [] {
    Library l;
    void* handle = dlopen(QUOREL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      std::fprintf(stderr, "cannot load %s: %s\n", QUOREL_PLUGIN_PATH, dlerror());
      std::abort();
    }
    const auto entry =
        reinterpret_cast<QpPluginEntryFn>(dlsym(handle, "qp_android_engine_plugin_v1"));
    l.layout = reinterpret_cast<QpCopyTextLayoutFn>(dlsym(handle, "qp_android_copy_text_layout_v1"));
    if (!entry || !l.layout) std::abort();
    l.descriptor = entry();
    return l;
  }();
  return lib;
}

}  // namespace

const QpPluginDescriptor& api() { return *library().descriptor; }
QpCopyTextLayoutFn copy_text_layout() { return library().layout; }
const char* library_path() { return QUOREL_PLUGIN_PATH; }

std::unique_ptr<Instance> create(const QpPluginConfig& config, HostRecord* recorder) {
  QpHostCallbacks callbacks{};
  if (recorder) callbacks = recorder->callbacks();
  auto instance =
      std::make_unique<Instance>(api().create(&config, recorder ? &callbacks : nullptr));
  EXPECT_TRUE(*instance) << api().last_error(nullptr);
  return instance;
}

std::int32_t tick_for(QpPluginInstance* h, double seconds) {
  std::int32_t result = -1;
  // Rounds to the nearest whole tick and plays at least one: 0.25 s gives 15 ticks, and 0.004 s
  // still gives one.
  const int ticks = std::max(1, static_cast<int>(seconds * 60.0 + 0.5));
  for (int i = 0; i < ticks; ++i) result = api().tick(h, 1.0 / 60.0);
  return result;
}

std::string current_text(QpPluginInstance* h, std::uint64_t* sequence) {
  char text[4096];
  std::uint64_t seq = 0;
  // On any nonzero answer the buffer is not read and the caller's sequence is left untouched.
  if (api().get_current_text(h, &seq, nullptr, 0, text, sizeof text) != 0) return {};
  if (sequence) *sequence = seq;
  return text;
}

std::vector<std::int16_t> pull_audio(QpPluginInstance* h, std::int32_t frames) {
  // Prefilled with 123 rather than zero, so any sample the call leaves unwritten still counts as
  // audible.
  std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2, 123);
  api().render_audio(h, out.data(), nullptr, frames);
  return out;
}

bool audible(const std::vector<std::int16_t>& samples) {
  return std::any_of(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
}

}  // namespace quorel::plugin_test
