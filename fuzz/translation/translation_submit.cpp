// Host submissions on arbitrary text against a state with a unit, an options
// request and a batch pending. NUL bytes (never part of a JSON text) split the
// input into several submissions applied in turn.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/translation/translation_state.h"

namespace {

quorel::TranslationState pending_state() {
  quorel::TranslationState s;
  (void)s.set_control(true, true, 3);
  const std::vector<std::string> lines = {"Hello", "Next line", "\u3042\u3044\u3046", "Last"};
  s.index_script_lines(lines);
  s.remember_dialogue(std::string("Guard"), "Hello");
  s.set_current_dialogue("Hello", std::string("Guard"));
  const std::vector<std::string> labels = {"Left", " Right "};
  s.set_options(labels);
  for (int i = 0; i < 3; ++i) s.queue.push_back({"Queued " + std::to_string(i), 1});
  s.build_batch();
  (void)s.rebuild_request();
  return s;
}

void check(const quorel::TranslationState& s, const std::string& old_request) {
  // No request while either flag is off; any new request is one JSON text.
  if ((!s.enabled || !s.show) && !s.request.empty()) __builtin_trap();
  if (s.request != old_request && !s.request.empty() && !nlohmann::json::accept(s.request)) {
    __builtin_trap();
  }
  if (s.target_language && s.target_language->empty()) __builtin_trap();
  if (s.batch && s.batch->items.size() > quorel::kMaxBatchItems) __builtin_trap();
  if (s.unit && s.unit->next.size() > quorel::kMaxNextLines) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const quorel::TranslationState base = pending_state();
  quorel::TranslationState s = base;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view piece = input.substr(start, end - start);
    const std::string request = s.request;
    const auto unit = s.unit;
    const auto update = s.submit(piece);
    // A refused submission changes nothing.
    if (!update && (s.request != request || s.unit != unit)) __builtin_trap();
    check(s, request);
    (void)s.lookup(piece);
    (void)s.lookup_exact(piece);
    start = end + 1;
  }
  return 0;
}
