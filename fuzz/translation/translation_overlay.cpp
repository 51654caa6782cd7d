// Prepared overlay files: arbitrary bytes through the loader, then lookups.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/translation/translation_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorel::TranslationState s;
  s.overlay_dialogue = {{"previous", "P"}};
  const auto count = s.load_overlay({data, size});
  if (!count) {
    // Invalid JSON keeps the previous tables.
    if (s.overlay_dialogue.size() != 1 || !s.overlay_strings.empty() || s.show) __builtin_trap();
    return 0;
  }
  if (s.overlay_dialogue.size() > *count || s.overlay_strings.size() > *count) __builtin_trap();
  if (s.show != (*count > 0)) __builtin_trap();
  // Every stored key is found again by both lookups.
  for (const auto& [key, value] : s.overlay_dialogue) {
    if (!s.lookup(key)) __builtin_trap();
  }
  for (const auto& [key, value] : s.overlay_strings) {
    if (!s.lookup_exact(key)) __builtin_trap();
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)s.lookup(text);
  (void)s.lookup_exact(text);
  return 0;
}
