// The lenient base64 reading of saved text: whatever it accepts encodes back
// to text that reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  const auto bytes =
      base64_decode_lenient(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!bytes) return 0;
  if (bytes->size() > size / 4 * 3) std::abort();
  const std::string text = base64_encode(*bytes);
  if (base64_decode_lenient(text) != bytes) std::abort();
  return 0;
}
