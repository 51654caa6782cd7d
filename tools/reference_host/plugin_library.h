// The plug-in as a host sees it: the library loaded with dlopen, its two
// exports and the descriptor.
#pragma once

#include <string>

#include "engine_quorel.h"

namespace quorel_host {

class PluginLibrary {
 public:
  // Loads the library; ok() says whether both exports and a descriptor of
  // interface version 2 were found, error() why not.
  explicit PluginLibrary(const std::string& path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // Loads for the life of the process; the destructor does not unload.
  bool ok() const { return descriptor_ != nullptr && copy_text_layout_ != nullptr; }
  const std::string& error() const { return error_; }
  const QpPluginDescriptor& api() const { return *descriptor_; }
  QpCopyTextLayoutFn copy_text_layout() const { return copy_text_layout_; }

 private:
  void* handle_ = nullptr;
  const QpPluginDescriptor* descriptor_ = nullptr;
  QpCopyTextLayoutFn copy_text_layout_ = nullptr;
  std::string error_;
};

}  // namespace quorel_host
