// The library under test, loaded once per process with dlopen, and the
// helpers the end-to-end tests share: game folders, configuration records,
// a callbacks recorder and handles destroyed at the end of a test.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine_quorel.h"
#include "fixtures/arc/game_dir.h"

namespace quorel::plugin_test {

const QpPluginDescriptor& api();
QpCopyTextLayoutFn copy_text_layout();
const char* library_path();

// What the callbacks brought, in order.
struct Recorder {
  std::vector<std::pair<std::string, std::string>> events;
  std::vector<std::string> log_lines;
  QpHostCallbacks callbacks();
  std::size_t count(const std::string& name) const;
};

// A game folder (the sample game, unless empty) and a save folder.
class GameFolders {
 public:
  explicit GameFolders(bool sample = true);
  const fixtures::TempGameDir& game() const { return game_; }
  const fixtures::TempGameDir& save() const { return save_; }
  // A record for the folders; it points into this object.
  QpPluginConfig config(const char* settings = nullptr) const;

 private:
  fixtures::TempGameDir game_;
  fixtures::TempGameDir save_;
  std::string game_root_;
  std::string save_root_;
};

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

std::unique_ptr<Instance> create(const QpPluginConfig& config, Recorder* recorder = nullptr);

// Ticks at 60 Hz for `seconds`; answers the last tick's result.
std::int32_t tick_for(QpPluginInstance* h, double seconds);

// The current text, or "" when there is none.
std::string current_text(QpPluginInstance* h, std::uint64_t* sequence = nullptr);

// 2 x frames samples pulled as the audio thread would.
std::vector<std::int16_t> pull_audio(QpPluginInstance* h, std::int32_t frames);
bool audible(const std::vector<std::int16_t>& samples);

}  // namespace quorel::plugin_test
