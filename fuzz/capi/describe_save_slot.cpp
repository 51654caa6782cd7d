// The describe_save slot: metadata JSON and file bytes from the host, split
// at the first NUL of the input. Never a fault, never a write past the buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capi/plugin_slots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  const std::size_t meta_len = nul ? static_cast<std::size_t>(nul - data) : size;
  const std::string meta(reinterpret_cast<const char*>(data), meta_len);
  const std::uint8_t* bytes = nul ? nul + 1 : nullptr;
  const std::size_t len = nul ? size - meta_len - 1 : 0;
  std::vector<char> out(256, '\x7f');
  const std::int32_t rc = quorel::plugin_describe_save(bytes, len, meta.c_str(), out.data(), 255);
  if (rc != 0 && rc != 1 && rc != -2) std::abort();
  if (out[255] != '\x7f') std::abort();
  if (rc == 1 && std::memchr(out.data(), 0, 255) == nullptr) std::abort();
  return 0;
}
