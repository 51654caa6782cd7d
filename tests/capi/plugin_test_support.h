// The capi tests' shortcuts: the sample game in a temporary folder, an
// instance made by create and destroyed at the end, and the callbacks record
// of what the engine told the host.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capi/engine_core.h"
#include "capi/plugin_instance.h"
#include "capi/plugin_slots.h"
#include "engine_quorel.h"
#include "platform/platform.h"
#include "fixtures/arc/game_dir.h"

namespace quorel::testing {

// What the callbacks brought, in order.
struct HostRecord {
  std::vector<std::pair<std::string, std::string>> events;  // (name, json)
  std::vector<std::pair<std::int32_t, std::string>> logs;   // (host level, message)

  QpHostCallbacks callbacks();
  // The events of one name, in order.
  std::vector<std::string> payloads(const std::string& name) const;
  void clear() { events.clear(), logs.clear(); }
};

// A game folder (the sample game unless told otherwise) and a save folder.
class PluginGame {
 public:
  explicit PluginGame(bool sample = true);
  const fixtures::TempGameDir& game() const { return game_; }
  const fixtures::TempGameDir& save() const { return save_; }
  // A record pointing at the two folders; `settings` may be null.
  QpPluginConfig config(const char* settings = nullptr) const;

 private:
  fixtures::TempGameDir game_;
  fixtures::TempGameDir save_;
  std::string game_root_;
  std::string save_root_;
};

// A handle destroyed with the object.
class Handle {
 public:
  explicit Handle(QpPluginInstance* h) : h_(h) {}
  ~Handle() { plugin_destroy(h_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  QpPluginInstance* get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  PluginInstance& instance() const { return *instance_of(h_); }
  EngineCore& core() const { return *instance().core; }
  Runtime& runtime() const { return *core().runtime; }

 private:
  QpPluginInstance* h_;
};

// create on the game with the callbacks (when given); fails the test on null.
std::unique_ptr<Handle> create_handle(const PluginGame& game, HostRecord* record = nullptr,
                                      const char* settings = nullptr);
// create, then boot; fails the test when boot does not answer 0.
std::unique_ptr<Handle> booted_handle(const PluginGame& game, HostRecord* record = nullptr);
// The same on a platform of the test's own (a clock it moves, say).
std::unique_ptr<Handle> booted_handle(const PluginGame& game, Platform platform);

}  // namespace quorel::testing
