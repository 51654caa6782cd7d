/*
 * Maintains the bounded message log and script history of RuntimeStats, trimming the oldest
 * entries first; the warning total counts every message, including those later dropped.
 */
#include "runtime/runtime_stats.h"

#include "arc/vfs.h"
#include "ini/ini.h"

namespace quorel {

void push_message_log(RuntimeStats& stats, std::string message) {
  saturating_increment(stats.total_warnings);
  while (stats.warnings.size() >= kMessageLogLimit) stats.warnings.pop_front();
  stats.warnings.push_back(std::move(message));
}

void push_script_history(RuntimeStats& stats, std::string_view name) {
  std::string normalized = normalize_game_path(name);
  const std::string lower = ascii_lower(normalized);
  if (lower.ends_with(".lib")) return;
  // Only the newest entry is compared, so A, B, A keeps three entries, while Intro followed by
  // INTRO keeps one.
  if (!stats.script_history.empty() && ascii_lower(stats.script_history.back()) == lower) return;
  while (stats.script_history.size() >= kScriptHistoryLimit) stats.script_history.pop_front();
  stats.script_history.push_back(std::move(normalized));
}

}  // namespace quorel
