// FLAG files from the save folder: parse, and a parsed record writes back to
// bytes that parse to the same record.
#include <cstddef>
#include <cstdint>

#include "vm/save.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto flags = quorel::FlagStateFile::parse(quorel::ByteView(data, size));
  if (!flags.ok()) {
    (void)flags.error().message();
    return 0;
  }
  auto again = quorel::FlagStateFile::parse(flags->write());
  if (!again.ok()) __builtin_trap();
  // The name may change on the way (the write encodes to Shift_JIS and cuts
  // at 259 bytes); the sections must come back exactly.
  again->name = flags->name;
  if (!(*again == *flags)) __builtin_trap();
  return 0;
}
