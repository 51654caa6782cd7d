/*
 * Builds plugin instances for the capi tests: create_handle fills a config from the game and
 * passes a HostRecord's callbacks when one is given, and booted_handle then boots the result. Each
 * step records a gtest failure on a null handle or a nonzero boot but still returns the handle, so
 * callers must check it before using it.
 */
#include "plugin_test_support.h"

#include <gtest/gtest.h>

#include "capi/engine_create.h"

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

namespace {

std::unique_ptr<Handle> booted(std::unique_ptr<Handle> handle) {
  // Boot is skipped on a null handle, so a failed create reports one failure and boot is never
  // called on a null instance.
  if (*handle) {
    EXPECT_EQ(plugin_boot(handle->get()), 0) << plugin_last_error(handle->get());
  }
  return handle;
}

}  // namespace

std::unique_ptr<Handle> booted_handle(const PluginGame& game, HostRecord* record) {
  return booted(create_handle(game, record));
}

std::unique_ptr<Handle> booted_handle(const PluginGame& game, Platform platform) {
  const QpPluginConfig config = game.config();
  auto handle = std::make_unique<Handle>(create_engine(&config, nullptr, std::move(platform)));
  EXPECT_TRUE(*handle) << thread_last_error();
  return booted(std::move(handle));
}

}  // namespace quorel::testing
