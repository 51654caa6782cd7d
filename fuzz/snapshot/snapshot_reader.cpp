// Slot snapshots from arbitrary bytes: both readers must refuse or accept
// without fault, and whatever is accepted must write back to a text that
// reads to the same snapshot.
#include <cstdint>
#include <cstdlib>

#include "runtime/slot_snapshot/runtime_save_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorel::ByteView bytes(data, size);
  (void)quorel::VmSnapshot::from_json(bytes);
  auto snap = quorel::RuntimeSaveSnapshot::from_json(bytes);
  if (!snap) return 0;
  const std::string text = snap->to_json();
  auto again = quorel::RuntimeSaveSnapshot::from_json(quorel::as_bytes(text));
  if (!again || !(*again == *snap) || again->to_json() != text) std::abort();
  return 0;
}
