// The error of live translation: a submission or an overlay file that is not
// usable JSON.
#pragma once

#include <cstdint>
#include <string>

namespace quorel {

struct TranslationError {
  enum class Kind : std::uint8_t { InvalidSubmission = 0, InvalidOverlay = 1 };
  Kind kind;
  std::string detail;  // the {} of the fixed text

  // "invalid submit_translation JSON: {}", "invalid overlay JSON: {}".
  std::string message() const;

  static TranslationError invalid_submission(std::string d) {
    return {Kind::InvalidSubmission, std::move(d)};
  }
  static TranslationError invalid_overlay(std::string d) {
    return {Kind::InvalidOverlay, std::move(d)};
  }
  bool operator==(const TranslationError&) const = default;
};

}  // namespace quorel
