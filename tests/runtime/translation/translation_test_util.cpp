/*
 * Turns a translation state into indented JSON text, so tests can compare two snapshots as strings
 * and show that an operation left the state unchanged. It also builds the usual starting state
 * with requests and display on. Map fields are re-sorted and absent optionals become null, so
 * equal states print identically, and the unit, options and batch requests appear as keys only
 * when present.
 */
#include "translation_test_util.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace quorel::test {
namespace {

using nlohmann::json;

// Copies any map into a std::map, so keys print sorted whatever order the source iterates in.
template <class Map>
json sorted(const Map& m) {
  return json(std::map<std::string, typename Map::mapped_type>(m.begin(), m.end()));
}

// An absent optional prints as JSON null, so it stays distinct from an empty string.
json optional_text(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

json optional_path(const std::optional<std::filesystem::path>& p) {
  return p ? json(p->string()) : json(nullptr);
}

}  // namespace

// Paths become plain strings and queue and batch entries become small arrays, so every field
// prints as ordinary JSON.
std::string dump_state(const TranslationState& s) {
  json j;
  json dirs = json::array();
  for (const auto& d : s.text_context.font_dirs) dirs.push_back(d.string());
  json fallbacks = json::array();
  for (const auto& f : s.text_context.fallback_font_files) fallbacks.push_back(f.string());
  j["text_context"] = {
      {"font_dirs", dirs},
      {"fallback_font_files", fallbacks},
      {"language", optional_text(s.text_context.language)},
      {"custom_font_path", optional_path(s.text_context.custom_font_path)},
      {"translation_font_path", optional_path(s.text_context.translation_font_path)}};
  json queue = json::array();
  for (const auto& q : s.queue) queue.push_back({q.source, q.entry_kind});
  j["queue"] = queue;
  j["script_lines"] = s.script_lines;
  j["script_index"] = sorted(s.script_index);
  j["request"] = s.request;
  j["target_language"] = optional_text(s.target_language);
  if (s.unit) {
    j["unit"] = {{"source", s.unit->source},
                 {"next", s.unit->next},
                 {"speaker", optional_text(s.unit->speaker)},
                 {"serial", s.unit->serial},
                 {"generation", s.unit->generation}};
  }
  if (s.options_request) {
    j["options"] = {{"labels", s.options_request->labels},
                    {"serial", s.options_request->serial},
                    {"generation", s.options_request->generation}};
  }
  if (s.batch) {
    json items = json::array();
    for (const auto& i : s.batch->items) items.push_back({i.id, i.source, i.entry_kind});
    j["batch"] = {
        {"items", items}, {"serial", s.batch->serial}, {"generation", s.batch->generation}};
  }
  j["last_text"] = optional_text(s.last_text);
  j["last_speaker"] = optional_text(s.last_speaker);
  j["last_labels"] = s.last_labels ? json(*s.last_labels) : json(nullptr);
  j["overlay_dialogue"] = sorted(s.overlay_dialogue);
  j["overlay_strings"] = sorted(s.overlay_strings);
  j["live_entries"] = sorted(s.live_entries);
  j["short_strings"] = sorted(s.short_strings);
  // The declined set is copied into std::set, so it prints sorted too.
  j["declined"] = std::set<std::string>(s.declined.begin(), s.declined.end());
  j["generation"] = s.generation;
  j["serial_counter"] = s.serial_counter;
  j["enabled"] = s.enabled;
  j["show"] = s.show;
  // An indent of one space keeps the text readable in a failing comparison.
  return j.dump(1);
}

TranslationState active_state() {
  TranslationState s;
  (void)s.set_control(true, true, 0);
  return s;
}

}  // namespace quorel::test
