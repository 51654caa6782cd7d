// The demo's one error type: which step failed and the failing component's
// own message text.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace quorel::demo {

struct DemoError {
  std::string step;    // "open", "frame", "audio", ...
  std::string detail;  // the component's message

  std::string message() const { return step + ": " + detail; }
  bool operator==(const DemoError&) const = default;
};

// A DemoError from any component error that has message().
template <class E>
DemoError demo_error(std::string_view step, const E& error) {
  return {std::string(step), error.message()};
}

inline DemoError demo_failure(std::string_view step, std::string detail) {
  return {std::string(step), std::move(detail)};
}

}  // namespace quorel::demo
