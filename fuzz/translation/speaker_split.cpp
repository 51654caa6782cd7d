// Arbitrary messages through the speaker and body split.
#include "runtime/translation/speaker_split.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "encoding/unicode.h"
#include "runtime/translation/translation_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quorel::SpeakerBody split = quorel::split_speaker_body(text);
  const std::string key = quorel::normalize_translation_key(text);
  // The body is empty only for a blank message, and always in key form.
  if (split.body.empty() != key.empty()) __builtin_trap();
  if (quorel::normalize_translation_key(split.body) != split.body) __builtin_trap();
  if (split.speaker) {
    if (split.speaker->empty() || split.speaker->size() >= key.size()) __builtin_trap();
    if (quorel::trim_white_space(*split.speaker) != *split.speaker) __builtin_trap();
  } else if (split.body != key) {
    __builtin_trap();
  }
  return 0;
}
