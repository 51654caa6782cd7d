// Where the runtime's log lines go beyond its own message log: the plug-in
// layer installs one that hands them to the host's log callback.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorel {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Engine levels: 0 debug, 1 info, 2 error.
  virtual void log(std::int32_t level, std::string_view text) = 0;
};

}  // namespace quorel
