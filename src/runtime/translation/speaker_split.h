// Telling a message's speaker name from its body, by the conventions the
// games write names in: 【Name】text, a name alone above a quoted line, and
// Name「text」.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorel {

struct SpeakerBody {
  std::optional<std::string> speaker;
  std::string body;
  bool operator==(const SpeakerBody&) const = default;
};

// Character limits of a recognised name, per convention.
inline constexpr std::size_t kMaxBracketedNameChars = 24;
inline constexpr std::size_t kMaxNameLineChars = 16;
inline constexpr std::size_t kMaxNameBeforeQuoteChars = 12;

// Works on the normalised text; without a recognised name the body is the
// whole normalised text. Never fails.
SpeakerBody split_speaker_body(std::string_view text);
// The same into the caller's strings, reusing their buffers: a long page is
// split again on every piece shown. `text` must not lie in `body`.
void split_speaker_body_into(std::string_view text, std::optional<std::string>& speaker,
                             std::string& body);

}  // namespace quorel
