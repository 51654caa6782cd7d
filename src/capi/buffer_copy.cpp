/*
 * All-or-nothing copies into app buffers: text with a trailing NUL, raw bytes by exact length.
 */
#include "capi/buffer_copy.h"

#include <algorithm>
#include <cstring>

namespace quorel {

bool copy_text_out(std::string_view text, char* out, std::size_t capacity) {
  if (!text_fits(out, capacity, text.size())) return false;
  std::replace_copy(text.begin(), text.end(), out, '\0', ' ');
  out[text.size()] = '\0';
  return true;
}

bool copy_bytes_out(const void* bytes, std::uint64_t size, void* dst, std::size_t capacity) {
  if (dst == nullptr || static_cast<std::uint64_t>(capacity) < size) return false;
  // A zero-size copy skips memcpy, so an empty copy needs no source pointer.
  if (size > 0) std::memcpy(dst, bytes, static_cast<std::size_t>(size));
  return true;
}

}  // namespace quorel
