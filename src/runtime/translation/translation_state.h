// Live translation: the state one engine instance keeps of the host's
// translations, the requests it sends the host, and the lookups the frame
// composition makes to draw translated text in place of the game's own.
//
// The runtime host owns exactly one TranslationState; every operation runs on
// the calling thread under the instance's main lock. All texts are UTF-8 and
// table keys compare byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/result.h"
#include "platform/game_files.h"
#include "render/text/text_context.h"
#include "runtime/translation/translation_error.h"
#include "runtime/translation/translation_key.h"

namespace quorel {

using TranslationTable =
    std::unordered_map<std::string, std::string, TranslationTextHash, std::equal_to<>>;
using TranslationTextSet = std::unordered_set<std::string, TranslationTextHash, std::equal_to<>>;

// The dialogue line currently asked for.
struct TranslationUnit {
  std::string source;                  // normalised
  std::vector<std::string> next;       // at most 4 upcoming script lines, as context
  std::optional<std::string> speaker;  // trimmed
  std::uint64_t serial = 0;
  std::uint64_t generation = 0;
  bool operator==(const TranslationUnit&) const = default;
};

// The labels of a pending choice, exactly as shown.
struct TranslationOptions {
  std::vector<std::string> labels;
  std::uint64_t serial = 0;
  std::uint64_t generation = 0;
  bool operator==(const TranslationOptions&) const = default;
};

struct BatchItem {
  std::string id;  // "b<batch serial>_<position>"
  std::string source;
  std::uint8_t entry_kind = 0;
  bool operator==(const BatchItem&) const = default;
};

struct TranslationBatch {
  std::vector<BatchItem> items;  // at most kMaxBatchItems
  std::uint64_t serial = 0;
  std::uint64_t generation = 0;
  bool operator==(const TranslationBatch&) const = default;
};

struct QueuedLine {
  std::string source;
  std::uint8_t entry_kind = 0;
  bool operator==(const QueuedLine&) const = default;
};

// What a control call or a submission changed.
struct TranslationUpdate {
  bool overlay_changed = false;  // what is drawn may differ: redraw the frame
  bool request_changed = false;  // `request` now holds a different text
  bool operator==(const TranslationUpdate&) const = default;
};

inline constexpr std::size_t kMaxNextLines = 4;
inline constexpr std::size_t kMaxBatchItems = 16;
// Bounds of one submission.
inline constexpr std::size_t kMaxSubmissionBytes = 16u << 20;
inline constexpr std::size_t kMaxSubmissionDepth = 64;
inline constexpr std::size_t kMaxSubmissionEntries = 100000;

struct TranslationState {
  // --- State (read by the runtime and the plug-in layer) ---
  // Font context for translated text. This state appends font directories and
  // sets the language and translation font; the runtime sets the rest.
  TextContext text_context;
  std::vector<QueuedLine> queue;          // lines waiting for a batch request
  std::vector<std::string> script_lines;  // normalised lines of the last loaded script
  // Raw and normalised script lines -> index of their first occurrence.
  std::unordered_map<std::string, std::uint64_t, TranslationTextHash, std::equal_to<>> script_index;
  std::string request;  // the current request JSON; empty when nothing is asked
  std::optional<std::string> target_language;  // trimmed, never empty
  std::optional<TranslationUnit> unit;
  std::optional<TranslationOptions> options_request;
  std::optional<TranslationBatch> batch;
  std::optional<std::string> last_text;                 // body of the last dialogue shown
  std::optional<std::string> last_speaker;              // its speaker
  std::optional<std::vector<std::string>> last_labels;  // labels of the last options request
  TranslationTable overlay_dialogue;                    // from the prepared overlay file
  TranslationTable overlay_strings;                     // from the prepared overlay file
  TranslationTable live_entries;                        // dialogue answers of the host
  TranslationTable short_strings;    // speaker, label, batch and prefetched answers
  TranslationTextSet declined;       // answered without a translation this generation
  std::uint64_t generation = 0;      // the host's; 0 until it sets one
  std::uint64_t serial_counter = 0;  // last serial handed out (saturating)
  bool enabled = false;              // the host wants requests
  bool show = false;                 // translations are drawn
  // Where prepared overlay files are read: the platform's files, which the
  // runtime hands in.
  std::shared_ptr<const GameFiles> files = make_system_game_files();

  // --- Lookups (frame composition) ---
  // A short text: speaker name or choice label. Tries the text, then trimmed,
  // then the inside of 【...】.
  std::optional<std::string> lookup_exact(std::string_view text) const;
  // A dialogue body: tries the text and its normalised key, dialogue tables first.
  std::optional<std::string> lookup(std::string_view text) const;

  // --- Tables and fonts ---
  // Replaces the overlay tables with a prepared overlay file's "dialogue",
  // "strings" and "entries" objects; answers the count of string members.
  // Invalid JSON changes nothing.
  Result<std::size_t, TranslationError> load_overlay(std::span<const std::uint8_t> json);
  // The dialogue on screen, stored untrimmed; a blank part is stored as none.
  void remember_dialogue(const std::optional<std::string>& speaker, std::string_view text);
  // Appends a translation font directory unless an equal path is listed.
  void add_fonts_dir(const std::filesystem::path& path);

  // --- Requests ---
  // Makes the dialogue the current unit when it still needs a translation.
  void set_current_dialogue(std::string_view text, const std::optional<std::string>& speaker);
  // Replaces the script lines (given in script order) and their index.
  void index_script_lines(std::span<const std::string> lines);
  // Makes a pending choice's labels the options request when any needs a translation.
  void set_options(std::span<const std::string> labels);
  void clear_options();   // the choice is gone
  void clear_dialogue();  // the dialogue page is gone
  void clear_requests();  // engine reset: everything tied to the running script
  // Moves up to kMaxBatchItems queued lines into a new batch when none exists.
  void build_batch();
  // Rewrites `request` from the unit, else the options request, else the batch;
  // answers whether it changed.
  bool rebuild_request();
  // The host's control call; a new non-zero generation drops every live result.
  TranslationUpdate set_control(bool enabled, bool show, std::uint64_t generation);

  // --- Submissions ---
  // One JSON message of the host: answers, prefetched entries or configuration.
  // Refused with InvalidSubmission (and no change at all) when it is not JSON,
  // larger than kMaxSubmissionBytes, nested deeper than kMaxSubmissionDepth or
  // holding more than kMaxSubmissionEntries values.
  Result<TranslationUpdate, TranslationError> submit(std::string_view json);

 private:
  std::uint64_t next_serial();
  std::string request_text() const;
};

// "original" (trimmed, any ASCII case) hides translations; anything else shows them.
bool parse_display_mode(std::string_view text);

}  // namespace quorel
