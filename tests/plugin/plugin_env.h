// The library under test, loaded once per process with dlopen, and the
// helpers the end-to-end tests share: handles destroyed at the end of a
// test, ticks, text and audio pulls. The host's folders and its callbacks
// recorder are the fixture ones the in-process tests use too.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine_quorel.h"
#include "fixtures/plugin/plugin_host.h"

namespace quorel::plugin_test {

const QpPluginDescriptor& api();
QpCopyTextLayoutFn copy_text_layout();
const char* library_path();

using fixtures::HostRecord;
using fixtures::PluginGame;

// A handle destroyed with the object.
class Instance {
 public:
  explicit Instance(QpPluginInstance* h) : h_(h) {}
  ~Instance() { api().destroy(h_); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  QpPluginInstance* get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  QpPluginInstance* h_;
};

std::unique_ptr<Instance> create(const QpPluginConfig& config, HostRecord* recorder = nullptr);

// Ticks at 60 Hz for `seconds`; answers the last tick's result.
std::int32_t tick_for(QpPluginInstance* h, double seconds);

// The current text, or "" when there is none.
std::string current_text(QpPluginInstance* h, std::uint64_t* sequence = nullptr);

// 2 x frames samples pulled as the audio thread would.
std::vector<std::int16_t> pull_audio(QpPluginInstance* h, std::int32_t frames);
bool audible(const std::vector<std::int16_t>& samples);

}  // namespace quorel::plugin_test
