// The capi tests' shortcuts: an instance made by create on the host's
// folders and destroyed at the end, and the in-process records behind it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capi/engine_core.h"
#include "capi/plugin_instance.h"
#include "capi/plugin_slots.h"
#include "engine_quorel.h"
#include "fixtures/plugin/plugin_host.h"
#include "platform/platform.h"

namespace quorel::testing {

using fixtures::HostRecord;
using fixtures::PluginGame;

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
