// Lookups, the prepared overlay file, the remembered dialogue and the
// translation font directories.
#include "runtime/translation/translation_state.h"

#include <initializer_list>
#include <nlohmann/json.hpp>

#include "encoding/unicode.h"

namespace quorel {
namespace {

// Each bracket is three bytes in UTF-8, so a bracketed text needs at least six bytes.
constexpr std::string_view kOpenLenticular = "\u3010";   // 【
constexpr std::string_view kCloseLenticular = "\u3011";  // 】

// The pointer points into the table and stays valid only until that table changes.
const std::string* find_in(const TranslationTable& table, std::string_view key) {
  const auto it = table.find(key);
  return it == table.end() ? nullptr : &it->second;
}

// The first table, in the order given, that holds `key`.
std::optional<std::string> first_hit(std::initializer_list<const TranslationTable*> tables,
                                     std::string_view key) {
  // The hit is copied out, so the caller holds no reference into a table.
  for (const TranslationTable* t : tables) {
    if (const std::string* hit = find_in(*t, key)) return *hit;
  }
  return std::nullopt;
}

bool blank(std::string_view text) { return trim_white_space(text).empty(); }

// Path elements with the empty ones dropped: "a//b" and "a/b/" list as "a/b".
std::vector<std::filesystem::path> path_elements(const std::filesystem::path& path) {
  // Comparing element lists makes a trailing slash or a doubled separator irrelevant. ".." and
  // letter case are not resolved.
  std::vector<std::filesystem::path> out;
  for (const auto& element : path) {
    if (!element.empty()) out.push_back(element);
  }
  return out;
}

}  // namespace

// The early return skips all work while translations are hidden or every table is empty. The
// host's short answers come first, so they win over the overlay file.
std::optional<std::string> TranslationState::lookup_exact(std::string_view text) const {
  if (!show || (short_strings.empty() && overlay_strings.empty() && live_entries.empty() &&
                overlay_dialogue.empty())) {
    return std::nullopt;
  }
  const std::initializer_list<const TranslationTable*> order = {&short_strings, &overlay_strings,
                                                                &live_entries, &overlay_dialogue};
  if (auto hit = first_hit(order, text)) return hit;
  const std::string_view trimmed = trim_white_space(text);
  // The trimmed form is tried only when it differs from the text; a blank text finds nothing.
  if (trimmed.size() != text.size()) {
    if (trimmed.empty()) return std::nullopt;
    if (auto hit = first_hit(order, trimmed)) return hit;
  }
  // The bracket step runs on the trimmed text: "【Name】" is looked up as "Name", with white space
  // inside the brackets also trimmed.
  if (trimmed.size() >= kOpenLenticular.size() + kCloseLenticular.size() &&
      trimmed.starts_with(kOpenLenticular) && trimmed.ends_with(kCloseLenticular)) {
    const std::string_view inner = trim_white_space(trimmed.substr(
        kOpenLenticular.size(), trimmed.size() - kOpenLenticular.size() - kCloseLenticular.size()));
    if (!inner.empty()) return first_hit(order, inner);
  }
  return std::nullopt;
}

// Dialogue tables are tried before string tables, so a dialogue translation wins for a text
// present in both.
std::optional<std::string> TranslationState::lookup(std::string_view text) const {
  if (!show || (short_strings.empty() && overlay_strings.empty() && live_entries.empty() &&
                overlay_dialogue.empty())) {
    return std::nullopt;
  }
  const std::string key = normalize_translation_key(text);
  // Each table is tried with the text as given, then with its key.
  const auto text_or_key = [&](const TranslationTable& table) -> const std::string* {
    if (table.empty()) return nullptr;
    if (const std::string* hit = find_in(table, text)) return hit;
    return find_in(table, key);
  };
  for (const TranslationTable* table : {&live_entries, &overlay_dialogue}) {
    if (const std::string* hit = text_or_key(*table)) return *hit;
  }
  const std::string_view trimmed = trim_white_space(text);
  // The trimmed form is tried only in the dialogue tables, and only when trimming removed
  // something.
  if (trimmed.size() != text.size()) {
    for (const TranslationTable* table : {&live_entries, &overlay_dialogue}) {
      if (const std::string* hit = find_in(*table, trimmed)) return *hit;
    }
  }
  for (const TranslationTable* table : {&short_strings, &overlay_strings}) {
    if (const std::string* hit = text_or_key(*table)) return *hit;
  }
  return std::nullopt;
}

// Parsing does not throw; invalid JSON returns an error before any table is touched. Valid JSON
// that is not an object empties both overlay tables and answers 0.
Result<std::size_t, TranslationError> TranslationState::load_overlay(
    std::span<const std::uint8_t> bytes) {
  using nlohmann::json;
  const json doc = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return Err(TranslationError::invalid_overlay("not a JSON text"));

  TranslationTable dialogue;
  TranslationTable strings;
  std::size_t count = 0;
  const auto member = [&](const char* name) -> const json* {
    if (!doc.is_object()) return nullptr;
    const auto it = doc.find(name);
    return it == doc.end() || !it->is_object() ? nullptr : &*it;
  };
  // Explicit "dialogue" and "strings" first, so they win over "entries"
  // wherever the members appear in the file.
  for (const auto& [name, table] : {std::pair{"dialogue", &dialogue}, {"strings", &strings}}) {
    if (const json* obj = member(name)) {
      for (const auto& [source, value] : obj->items()) {
        if (!value.is_string()) continue;
        (*table)[source] = value.get_ref<const std::string&>();
        ++count;
      }
    }
  }
  if (const json* obj = member("entries")) {
    for (const auto& [source, value] : obj->items()) {
      if (!value.is_string()) continue;
      // try_emplace keeps an entry already set by "dialogue" or "strings". The count grows even
      // then, so it counts string members, not distinct keys.
      dialogue.try_emplace(source, value.get_ref<const std::string&>());
      strings.try_emplace(source, value.get_ref<const std::string&>());
      ++count;
    }
  }
  overlay_dialogue = std::move(dialogue);
  overlay_strings = std::move(strings);
  // A loaded overlay turns display on but never turns it off.
  if (count > 0) show = true;
  return count;
}

void TranslationState::remember_dialogue(const std::optional<std::string>& speaker,
                                         std::string_view text) {
  // A blank speaker, or one that is absent, is stored as none.
  last_speaker = speaker && !blank(*speaker) ? speaker : std::nullopt;
  // Into the kept buffer: a long page hands its whole text over on every piece.
  if (blank(text)) {
    last_text.reset();
  } else if (last_text) {
    // assign reuses the existing buffer instead of allocating a new string.
    last_text->assign(text);
  } else {
    last_text.emplace(text);
  }
}

// The path is stored as given. The comparison only stops duplicates, not differently spelled paths
// to the same directory.
void TranslationState::add_fonts_dir(const std::filesystem::path& path) {
  const auto wanted = path_elements(path);
  for (const auto& dir : text_context.font_dirs) {
    if (path_elements(dir) == wanted) return;
  }
  text_context.font_dirs.push_back(path);
}

}  // namespace quorel
