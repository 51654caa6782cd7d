// The settings JSON create reads, on arbitrary text: never a fault; every
// value read back is within its range.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "capi/create_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quorel::CreateSettings s = quorel::read_create_settings(text);
  for (const auto& [command, value] : s.volume_commands) {
    if (command < 20 || command > 22 || value < 0 || value > 1000) std::abort();
  }
  if (s.auto_wait && (*s.auto_wait < 10 || *s.auto_wait > 1000)) std::abort();
  if (s.text_scale && !(*s.text_scale > 0.0f)) std::abort();
  return 0;
}
