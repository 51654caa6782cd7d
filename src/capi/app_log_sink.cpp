/*
 * Forwards each runtime log line, NUL bytes blanked, to the app's log callback with its level
 * remapped; without a callback nothing happens.
 */
#include "capi/app_log_sink.h"

#include "capi/engine_core.h"

namespace quorel {

std::int32_t AppLogSink::app_level(std::int32_t engine_level) {
  if (engine_level <= 0) return 1;
  return engine_level == 1 ? 2 : 3;
}

void AppLogSink::log(std::int32_t level, std::string_view text) {
  if (!callbacks_.log) return;
  const std::string line = to_c_string_lossy(text);
  callbacks_.log(callbacks_.user_data, app_level(level), "quorel", line.c_str());
}

}  // namespace quorel
