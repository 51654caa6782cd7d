// Windows executables: headers, section table and the cursor resources.
#include <cstddef>
#include <cstdint>

#include "formats/cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quorel::extract_exe_cursors(quorel::ByteView(data, size));
  return 0;
}
