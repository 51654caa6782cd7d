// SaveDatannn.dat files: parse, and a parsed table writes back to the same
// table.
#include <cstddef>
#include <cstdint>

#include "vm/save.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto table = quorel::SaveMetadataTable::parse(quorel::ByteView(data, size));
  if (!table.ok()) {
    (void)table.error().message();
    return 0;
  }
  auto again = quorel::SaveMetadataTable::parse(table->write());
  if (!again.ok() || !(*again == *table)) __builtin_trap();
  table->drop_empty();
  (void)table->group_entries(quorel::kCallStackGroup);
  return 0;
}
