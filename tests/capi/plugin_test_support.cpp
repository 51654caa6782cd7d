#include "plugin_test_support.h"

#include <gtest/gtest.h>

#include "capi/engine_create.h"
#include "fixtures/sample_game/sample_game.h"

namespace quorel::testing {

QpHostCallbacks HostRecord::callbacks() {
  QpHostCallbacks c{};
  c.user_data = this;
  c.log = [](void* user, std::int32_t level, const char*, const char* message) {
    static_cast<HostRecord*>(user)->logs.emplace_back(level, message);
  };
  c.event = [](void* user, const char* name, const char* json) {
    static_cast<HostRecord*>(user)->events.emplace_back(name, json);
  };
  return c;
}

std::vector<std::string> HostRecord::payloads(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& [n, json] : events) {
    if (n == name) out.push_back(json);
  }
  return out;
}

PluginGame::PluginGame(bool sample) {
  if (sample) fixtures::write_sample_game(game_.root());
  game_root_ = game_.root().string();
  save_root_ = save_.root().string();
}

QpPluginConfig PluginGame::config(const char* settings) const {
  QpPluginConfig c{};
  c.game_root = game_root_.c_str();
  c.save_root = save_root_.c_str();
  c.settings_json = settings;
  return c;
}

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
