// The log target create installs when the app gave callbacks: each runtime
// log line goes to the app's log callback with the tag "quorel".
#pragma once

#include <cstdint>
#include <string_view>

#include "engine_quorel.h"
#include "runtime/log_sink.h"

namespace quorel {

class AppLogSink final : public LogSink {
 public:
  explicit AppLogSink(const QpHostCallbacks& callbacks) : callbacks_(callbacks) {}
  void log(std::int32_t level, std::string_view text) override;

  // Engine levels 0 (and below), 1, 2 (and above) as the app's 1, 2, 3.
  static std::int32_t app_level(std::int32_t engine_level);

 private:
  QpHostCallbacks callbacks_;
};

}  // namespace quorel
