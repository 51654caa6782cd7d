// Requests to the host: the dialogue unit, the options request and the batch,
// the request text, and the host's control call.
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "encoding/unicode.h"
#include "runtime/translation/translation_state.h"

namespace quorel {
namespace {

using nlohmann::json;

// json's objects are std::maps, so members come out in ascending byte order
// of their names, the order the host expects.
json unit_json(const TranslationUnit& unit) {
  // The host is expected to echo serial and generation. submit accepts an answer whose serial is 0
  // or equals unit->serial, and ignores a message whose non-zero generation differs from a
  // non-zero current one.
  json j = {{"entry_kind", 0}, {"generation", unit.generation}, {"kind", "unit"},
            {"rule", 0},       {"serial", unit.serial},         {"source", unit.source}};
  // "next" and "speaker" are left out when there is nothing to send, rather than being sent as an
  // empty array or null.
  if (!unit.next.empty()) j["next"] = unit.next;
  if (unit.speaker) j["speaker"] = *unit.speaker;
  return j;
}

// The labels go out as shown, not normalised, because the answer array is matched back to them by
// position.
json options_json(const TranslationOptions& options) {
  return {{"generation", options.generation},
          {"kind", "options"},
          {"options", options.labels},
          {"serial", options.serial}};
}

// Each item carries its "b<serial>_<n>" id so that the answer's items can be matched back to their
// sources. An empty batch is never built, because build_batch returns when the queue is empty.
json batch_json(const TranslationBatch& batch) {
  json items = json::array();
  for (const BatchItem& item : batch.items) {
    items.push_back(
        {{"entry_kind", item.entry_kind}, {"id", item.id}, {"rule", 0}, {"source", item.source}});
  }
  return {{"generation", batch.generation},
          {"items", std::move(items)},
          {"kind", "batch"},
          {"serial", batch.serial}};
}

}  // namespace

// The counter starts at 0 and is incremented before use, so the first serial is 1 and none is 0; a
// 0 in an answer means "fits any request". At the maximum it stops, and later requests share that
// serial.
std::uint64_t TranslationState::next_serial() {
  if (serial_counter != std::numeric_limits<std::uint64_t>::max()) ++serial_counter;
  return serial_counter;
}

// Only one request is written at a time, chosen by priority: the dialogue unit, then the options
// request, then the batch.
std::string TranslationState::request_text() const {
  json j;
  if (unit) {
    j = unit_json(*unit);
  } else if (options_request) {
    j = options_json(*options_request);
  } else if (batch) {
    j = batch_json(*batch);
  } else {
    // An empty text means nothing is asked; rebuild_request then leaves `request` empty.
    return {};
  }
  // Compact, non-ASCII as UTF-8; a stray invalid byte becomes U+FFFD instead of throwing.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

void TranslationState::set_current_dialogue(std::string_view text,
                                            const std::optional<std::string>& speaker) {
  if (!enabled || !show) return;
  std::string key = normalize_translation_key(text);
  // No request is made for letterless text, for text already translated, or for text the host
  // declined in this generation.
  if (!has_letter(key) || lookup(key) || declined.contains(key)) return;
  // When the same line is already pending, no new serial is taken, so an answer to the current
  // serial still fits.
  if (unit && unit->source == key) return;

  // The speaker is sent trimmed, and left out when it has no letters.
  std::optional<std::string> trimmed_speaker;
  if (speaker) {
    const std::string_view t = trim_white_space(*speaker);
    if (has_letter(t)) trimmed_speaker = std::string(t);
  }

  std::vector<std::string> next;
  // Context comes from the script: the walk starts after the first occurrence of the key and
  // collects up to kMaxNextLines lines. It skips repeats of the key, letterless lines, and lines
  // the overlay or live answers already translate. For example, with the key at index 10, it scans
  // 11, 12 and so on until four lines are kept or the script ends.
  if (const auto at = script_index.find(key); at != script_index.end()) {
    for (std::uint64_t i = at->second + 1; i < script_lines.size() && next.size() < kMaxNextLines;
         ++i) {
      const std::string& line = script_lines[i];
      if (line == key || !has_letter(line) || overlay_dialogue.contains(line) ||
          live_entries.contains(line)) {
        continue;
      }
      next.push_back(line);
    }
  }

  // A serial is taken only once a request is certain to be made.
  const std::uint64_t serial = next_serial();
  unit = TranslationUnit{std::move(key), std::move(next), std::move(trimmed_speaker), serial,
                         generation};
  rebuild_request();
}

// Both the raw and the normalised form of each line map to its index, so set_current_dialogue
// finds the line by its key. try_emplace keeps the first occurrence of a repeated line.
// script_lines keeps the normalised form, so context lines are sent normalised.
void TranslationState::index_script_lines(std::span<const std::string> lines) {
  script_index.clear();
  std::vector<std::string> keys;
  keys.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string key = normalize_translation_key(lines[i]);
    if (!lines[i].empty()) script_index.try_emplace(lines[i], i);
    if (!key.empty()) script_index.try_emplace(key, i);
    keys.push_back(std::move(key));
  }
  script_lines = std::move(keys);
}

void TranslationState::set_options(std::span<const std::string> labels) {
  // The same labels as last time make no new request, whether the earlier one is pending, answered
  // or declined.
  if (!enabled || !show || labels.empty()) return;
  if (last_labels &&
      std::equal(last_labels->begin(), last_labels->end(), labels.begin(), labels.end())) {
    return;
  }
  // One label needing a translation is enough to make a request, and every label is then sent.
  // last_labels is set only when a request is made.
  for (const std::string& label : labels) {
    const std::string key = normalize_translation_key(label);
    if (!has_letter(key) || lookup_exact(key) || declined.contains(key)) continue;
    last_labels.emplace(labels.begin(), labels.end());
    const std::uint64_t serial = next_serial();
    options_request = TranslationOptions{*last_labels, serial, generation};
    rebuild_request();
    return;
  }
}

// Forgetting last_labels lets the same choice be asked again when it reappears. The request is
// rebuilt only when an options request was pending.
void TranslationState::clear_options() {
  last_labels.reset();
  if (!options_request) return;
  options_request.reset();
  rebuild_request();
}

// Dropping last_text keeps set_control and a config message from re-asking a page that is gone.
void TranslationState::clear_dialogue() {
  last_text.reset();
  last_speaker.reset();
  unit.reset();
  rebuild_request();
}

// The translation tables, `declined` and the generation are kept; only script and request state is
// dropped.
void TranslationState::clear_requests() {
  unit.reset();
  options_request.reset();
  batch.reset();
  queue.clear();
  last_text.reset();
  last_speaker.reset();
  last_labels.reset();
  script_lines.clear();
  script_index.clear();
  rebuild_request();
}

// Only one batch is out at a time. Ids are unique per serial: with serial 7 they run "b7_0" to
// "b7_15". Sources are moved out first, and the erase then removes the moved-from entries.
void TranslationState::build_batch() {
  if (batch || queue.empty()) return;
  const std::uint64_t serial = next_serial();
  const std::size_t take = std::min(kMaxBatchItems, queue.size());
  TranslationBatch made{{}, serial, generation};
  made.items.reserve(take);
  for (std::size_t n = 0; n < take; ++n) {
    made.items.push_back(BatchItem{"b" + std::to_string(serial) + "_" + std::to_string(n),
                                   std::move(queue[n].source), queue[n].entry_kind});
  }
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(take));
  batch = std::move(made);
}

// While disabled or hidden, `request` is kept empty; the result tells whether it was cleared.
bool TranslationState::rebuild_request() {
  if (!enabled || !show) {
    const bool had = !request.empty();
    request.clear();
    return had;
  }
  std::string text = request_text();
  const bool changed = text != request;
  request = std::move(text);
  return changed;
}

// A generation of 0, or the current one, keeps the live results. A new generation clears the
// host's answers and pending requests but keeps the overlay tables, the script index and the
// remembered dialogue.
TranslationUpdate TranslationState::set_control(bool e, bool s, std::uint64_t g) {
  const std::string old_request = request;
  const bool new_generation = g != 0 && g != generation;
  if (new_generation) {
    generation = g;
    live_entries.clear();
    short_strings.clear();
    declined.clear();
    queue.clear();
    unit.reset();
    options_request.reset();
    batch.reset();
    last_labels.reset();
  }
  const bool old_enabled = enabled;
  const bool old_show = show;
  enabled = e;
  show = s;

  TranslationUpdate update;
  if (s && e) {
    // The remembered page is asked again when requests have just become active or the generation
    // is new, no unit is pending, and the page has no translation.
    if (!unit && (!(old_enabled && old_show) || new_generation) && last_text &&
        !lookup(*last_text)) {
      // Copies: set_current_dialogue reads the state it changes.
      const std::string text = *last_text;
      const std::optional<std::string> speaker = last_speaker;
      set_current_dialogue(text, speaker);
    }
    // A new generation or a newly active state can change what is drawn.
    update.overlay_changed = new_generation || !old_enabled || !old_show;
  } else {
    // Turning requests or display off drops every pending request and the queue, but keeps
    // last_text for later re-asking.
    unit.reset();
    options_request.reset();
    batch.reset();
    queue.clear();
    update.overlay_changed = s != old_show || new_generation || (e && !old_enabled);
  }
  // Re-asking the remembered line already rebuilt the request, so compare
  // with the text the call started from.
  rebuild_request();
  update.request_changed = request != old_request;
  return update;
}

}  // namespace quorel
