// The host's submissions: answers to requests, prefetched entries and
// configuration, all in one JSON message.
#include <algorithm>
#include <initializer_list>

#include "common/ascii.h"
#include "encoding/unicode.h"
#include "runtime/translation/bounded_json.h"
#include "runtime/translation/overlay_file.h"
#include "runtime/translation/translation_state.h"

namespace quorel {
namespace {

using nlohmann::json;

// These limits are applied during parsing, so an oversized or deeply nested message is refused
// before any state changes.
constexpr JsonLimits kSubmissionLimits{kMaxSubmissionBytes, kMaxSubmissionDepth,
                                       kMaxSubmissionEntries};

// The member under the first of `names` the value holds, whatever its type: a
// later name is consulted only when the earlier ones are absent.
const json* first_member(const json& value, std::initializer_list<const char*> names) {
  // The first name present wins, whatever its type. For {"text": 5, "translated": "x"},
  // string_member finds no string and does not fall through to "translated".
  if (!value.is_object()) return nullptr;
  for (const char* name : names) {
    const auto it = value.find(name);
    if (it != value.end()) return &*it;
  }
  return nullptr;
}

// Member readers: a member of another type counts as absent.
std::optional<std::string_view> string_member(const json& value,
                                              std::initializer_list<const char*> names) {
  const json* m = first_member(value, names);
  if (m == nullptr || !m->is_string()) return std::nullopt;
  return std::string_view(m->get_ref<const std::string&>());
}

// A non-empty string: what a translation must be to be stored.
std::optional<std::string_view> translation_member(const json& value,
                                                   std::initializer_list<const char*> names) {
  // An empty string counts as absent, so an empty unit answer declines the line.
  auto s = string_member(value, names);
  if (s && s->empty()) return std::nullopt;
  return s;
}

// A JSON integer that is not negative; fractions and negatives count as absent.
std::optional<std::uint64_t> unsigned_member(const json& value, const char* name) {
  // Only integer JSON values count: 3.0 is a float and -1 is negative, so both read as absent.
  const json* m = first_member(value, {name});
  if (m == nullptr) return std::nullopt;
  if (m->is_number_unsigned()) return m->get<std::uint64_t>();
  if (m->is_number_integer() && m->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(m->get<std::int64_t>());
  }
  return std::nullopt;
}

std::optional<bool> bool_member(const json& value, const char* name) {
  const json* m = first_member(value, {name});
  if (m == nullptr || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}

// Serial 0 fits whichever request of the matching kind is pending.
bool serial_fits(std::uint64_t serial, std::uint64_t request_serial) {
  return serial == 0 || serial == request_serial;
}

constexpr std::initializer_list<const char*> kTranslationNames = {"text", "translated",
                                                                  "translated_text"};
constexpr std::initializer_list<const char*> kSpeakerNames = {"speaker", "translated_speaker"};

}  // namespace

// Any text other than "original", including an empty one, shows translations.
bool parse_display_mode(std::string_view text) {
  return !ascii_iequals(trim_white_space(text), "original");
}

Result<TranslationUpdate, TranslationError> TranslationState::submit(std::string_view text) {
  // Everything that can refuse the message is checked before the state changes.
  auto parsed = parse_bounded_json(text, kSubmissionLimits);
  if (!parsed) return Err(TranslationError::invalid_submission(std::move(parsed).error()));
  const json& msg = *parsed;

  // A message that is not an object, or is an empty object, skips every member check. kind then
  // stays empty and serial stays 0, so it can only answer the unit, which it declines because it
  // holds no translation.
  const bool has_members = msg.is_object() && !msg.empty();
  bool language_changed = false;
  std::uint64_t serial = 0;
  std::optional<std::string_view> kind;

  if (has_members) {
    // A message from another generation is dropped without change. Either side being 0 lets it
    // through.
    const auto submitted_generation = unsigned_member(msg, "generation");
    if (submitted_generation && *submitted_generation != 0 && generation != 0 &&
        *submitted_generation != generation) {
      return TranslationUpdate{};
    }

    if (const auto language = string_member(msg, {"target_language"})) {
      const std::string_view trimmed = trim_white_space(*language);
      // An unchanged language reports nothing; a blank one clears a set language.
      if (!trimmed.empty() && target_language != trimmed) {
        target_language = std::string(trimmed);
        text_context.language = target_language;
        language_changed = true;
      } else if (trimmed.empty() && target_language) {
        target_language.reset();
        text_context.language.reset();
        language_changed = true;
      }
    }

    kind = string_member(msg, {"kind"});
    // Prefetched text is stored under its normalised key in both the dialogue and the string
    // answers. No request is touched, so a pending unit for the same line stays pending.
    if (kind == "prefetch") {
      const auto translation = translation_member(msg, kTranslationNames);
      const auto source = string_member(msg, {"source"});
      if (translation && source) {
        const std::string key = normalize_translation_key(*source);
        live_entries[key] = *translation;
        short_strings[key] = *translation;
      }
      const auto speaker_source = string_member(msg, {"speaker_source"});
      const auto speaker = translation_member(msg, kSpeakerNames);
      if (speaker_source && speaker) {
        short_strings[std::string(trim_white_space(*speaker_source))] = *speaker;
      }
      return TranslationUpdate{language_changed, false};
    }
    if (kind == "config") {
      TranslationUpdate update;
      const std::string old_request = request;
      const bool old_show = show;
      // Turning requests off is ignored while an overlay is loaded.
      if (const auto on = bool_member(msg, "enabled")) {
        if (*on) {
          enabled = true;
        } else if (overlay_dialogue.empty() && overlay_strings.empty()) {
          // With a loaded overlay, translation stays on.
          enabled = false;
        }
      }
      if (const auto mode = string_member(msg, {"display_mode", "mode"})) {
        show = parse_display_mode(*mode);
      }
      // The member's mere presence marks the overlay changed, even when its type changes nothing,
      // such as a number.
      if (const json* font = first_member(msg, {"font_path", "translation_font_path"})) {
        update.overlay_changed = true;
        if (font->is_null()) {
          text_context.translation_font_path.reset();
        } else if (font->is_string()) {
          const std::string_view path = trim_white_space(font->get_ref<const std::string&>());
          if (path.empty()) {
            text_context.translation_font_path.reset();
          } else {
            text_context.translation_font_path = std::filesystem::path(path);
          }
        }
      }
      if (const auto dir = string_member(msg, {"translation_fonts_dir"})) {
        const std::string_view path = trim_white_space(*dir);
        if (!path.empty()) {
          add_fonts_dir(std::filesystem::path(path));
          update.overlay_changed = true;
        }
      }
      // A successful load may turn show on, which the show check below catches and uses to re-ask
      // the remembered page.
      if (const auto overlay = string_member(msg, {"prepared_overlay_path"})) {
        const std::string_view path = trim_white_space(*overlay);
        if (!path.empty()) {
          // Unreadable or invalid overlay files are skipped without a report.
          if (const auto bytes = read_overlay_file(*files, std::filesystem::path(path))) {
            if (load_overlay(*bytes)) update.overlay_changed = true;
          }
        }
      }
      if (show != old_show) {
        update.overlay_changed = true;
        // The same re-ask rule as set_control: the remembered page is asked again only when no
        // unit is pending and no translation exists.
        if (show && enabled && !unit && last_text && !lookup(*last_text)) {
          const std::string line = *last_text;
          const std::optional<std::string> speaker = last_speaker;
          set_current_dialogue(line, speaker);
        }
      }
      // Re-asking the remembered line already rebuilt the request, so compare
      // with the text the call started from.
      rebuild_request();
      update.request_changed = request != old_request;
      update.overlay_changed = update.overlay_changed || language_changed;
      return update;
    }
    // A missing, negative or fractional serial reads as 0 and fits any pending request.
    serial = unsigned_member(msg, "serial").value_or(0);
  }

  // An answer: to the options request, the batch or the unit, the first whose
  // serial fits; an answer naming an older request falls through.
  const bool kind_options = kind == "options" || (has_members && msg.contains("options"));
  // The request is taken and cleared first, so a second answer to the same serial finds nothing to
  // answer.
  if (kind_options && options_request && serial_fits(serial, options_request->serial)) {
    const TranslationOptions taken = std::move(*options_request);
    options_request.reset();
    const json* answers = first_member(msg, {"options"});
    if (answers != nullptr && answers->is_array()) {
      // By position; labels past the end of the answers are left alone.
      const std::size_t n = std::min(answers->size(), taken.labels.size());
      for (std::size_t i = 0; i < n; ++i) {
        const std::string& label = taken.labels[i];
        std::string key = normalize_translation_key(label);
        const json& answer = (*answers)[i];
        // A translation is stored under both the label as shown and its normalised key. A
        // non-string or empty answer declines the label's key.
        if (answer.is_string() && !answer.get_ref<const std::string&>().empty()) {
          const std::string& translated = answer.get_ref<const std::string&>();
          short_strings[label] = translated;
          if (key != label) short_strings[std::move(key)] = translated;
        } else {
          declined.insert(std::move(key));
        }
      }
    } else {
      // Without an answer array, every label is declined.
      for (const std::string& label : taken.labels) {
        declined.insert(normalize_translation_key(label));
      }
    }
    return TranslationUpdate{true, rebuild_request()};
  }

  const bool kind_batch = kind == "batch" || (has_members && msg.contains("items"));
  if (kind_batch && batch && serial_fits(serial, batch->serial)) {
    const TranslationBatch taken = std::move(*batch);
    batch.reset();
    const json* items = first_member(msg, {"items"});
    if (items != nullptr && items->is_array()) {
      // Ids are matched against at most kMaxBatchItems items. Unknown ids are ignored, and an
      // unanswered item is neither declined nor queued again.
      for (const json& element : *items) {
        const auto translation = translation_member(element, {"text", "translated"});
        const auto id = string_member(element, {"id"});
        if (!translation || !id) continue;
        for (const BatchItem& item : taken.items) {
          if (item.id == *id) {
            short_strings[item.source] = *translation;
            break;
          }
        }
      }
    }
    // The next batch is built at once; it becomes the request only if no unit or options request
    // is pending.
    build_batch();
    return TranslationUpdate{true, rebuild_request()};
  }

  if (unit && serial_fits(serial, unit->serial)) {
    const TranslationUnit taken = std::move(*unit);
    unit.reset();
    if (const auto translation = translation_member(msg, kTranslationNames)) {
      // The answer is stored under the normalised source. A line declined earlier in the
      // generation stops being declined.
      live_entries[taken.source] = *translation;
      declined.erase(taken.source);
    } else {
      declined.insert(taken.source);
    }
    // The speaker's answer is stored under the trimmed speaker text, and only when the unit
    // carried a speaker.
    if (taken.speaker) {
      if (const auto speaker = translation_member(msg, kSpeakerNames)) {
        short_strings[*taken.speaker] = *speaker;
      }
    }
    build_batch();
    return TranslationUpdate{true, rebuild_request()};
  }

  // No pending request fits this answer, so only a language change is reported.
  return TranslationUpdate{language_changed, false};
}

}  // namespace quorel
