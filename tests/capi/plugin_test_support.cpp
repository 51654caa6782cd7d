#include "plugin_test_support.h"

#include <gtest/gtest.h>

namespace quorel::testing {

std::unique_ptr<Handle> create_handle(const PluginGame& game, HostRecord* record,
                                      const char* settings) {
  const QpPluginConfig config = game.config(settings);
  QpHostCallbacks callbacks{};
  if (record) callbacks = record->callbacks();
  auto handle = std::make_unique<Handle>(plugin_create(&config, record ? &callbacks : nullptr));
  EXPECT_TRUE(*handle) << thread_last_error();
  return handle;
}

std::unique_ptr<Handle> booted_handle(const PluginGame& game, HostRecord* record) {
  auto handle = create_handle(game, record);
  if (*handle) {
    EXPECT_EQ(plugin_boot(handle->get()), 0) << plugin_last_error(handle->get());
  }
  return handle;
}

}  // namespace quorel::testing
