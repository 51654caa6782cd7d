#include "capi/plugin_instance.h"

#include <thread>
#include <vector>

// The cell an app's handle points at. Cells are kept for the life of the
// process (a few bytes per created instance), so a late audio pull on a
// destroyed instance's handle still finds valid memory.
struct QpPluginInstance {
  std::atomic<quorel::PluginInstance*> instance{nullptr};
  std::atomic<std::uint32_t> audio_pulls{0};
};

namespace quorel {

namespace {

std::mutex g_cells_mutex;
std::vector<std::unique_ptr<QpPluginInstance>>& cells() {
  static auto* kept = new std::vector<std::unique_ptr<QpPluginInstance>>();
  return *kept;
}

}  // namespace

PluginInstance::PluginInstance(std::unique_ptr<EngineCore> core_in,
                               std::optional<QpHostCallbacks> callbacks_in,
                               std::int32_t auto_speed_in)
    : core(std::move(core_in)), callbacks(callbacks_in), auto_speed(auto_speed_in) {}

void send_app_event(const PluginInstance& instance, const char* name, const std::string& json) {
  if (!instance.callbacks || !instance.callbacks->event) return;
  // A payload with a NUL byte would reach the app cut short: it is not sent.
  if (json.find('\0') != std::string::npos) return;
  instance.callbacks->event(instance.callbacks->user_data, name, json.c_str());
}

QpPluginInstance* attach_instance(std::unique_ptr<PluginInstance> instance) {
  auto cell = std::make_unique<QpPluginInstance>();
  cell->instance.store(instance.release());
  QpPluginInstance* handle = cell.get();
  std::lock_guard lock(g_cells_mutex);
  cells().push_back(std::move(cell));
  return handle;
}

PluginInstance* instance_of(QpPluginInstance* handle) {
  if (!handle) return nullptr;
  return handle->instance.load(std::memory_order_acquire);
}

EngineCore* core_of(QpPluginInstance* handle) {
  PluginInstance* instance = instance_of(handle);
  return instance ? instance->core.get() : nullptr;
}

std::unique_ptr<PluginInstance> detach_instance(QpPluginInstance* handle,
                                                void (*silence)(PluginInstance&)) {
  if (!handle) return nullptr;
  // Sequentially consistent on both sides: either a pull counted itself in
  // before the detach and is waited for, or it sees the detached cell.
  PluginInstance* instance = handle->instance.exchange(nullptr, std::memory_order_seq_cst);
  if (!instance) return nullptr;
  std::unique_ptr<PluginInstance> owned(instance);
  if (silence) silence(*owned);
  while (handle->audio_pulls.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  return owned;
}

AudioPull::AudioPull(QpPluginInstance* handle) noexcept : handle_(handle) {
  if (!handle_) return;
  handle_->audio_pulls.fetch_add(1, std::memory_order_seq_cst);
  instance_ = handle_->instance.load(std::memory_order_seq_cst);
}

AudioPull::~AudioPull() {
  if (handle_) handle_->audio_pulls.fetch_sub(1, std::memory_order_release);
}

}  // namespace quorel
