// The host part of a slot snapshot from arbitrary bytes: refused or accepted
// without fault, and an accepted part writes back to a text that reads to the
// same record and writes the same text again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/slot_snapshot/host_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorel::JsonReader r(std::string_view(reinterpret_cast<const char*>(data), size));
  auto host = quorel::HostRuntimeSnapshot::from_json(r);
  if (!host || !r.expect_end()) return 0;
  std::string text;
  quorel::JsonWriter w(text);
  host->to_json(w);
  quorel::JsonReader again_reader(text);
  auto again = quorel::HostRuntimeSnapshot::from_json(again_reader);
  if (!again || !again_reader.expect_end() || !(*again == *host)) std::abort();
  std::string text_again;
  quorel::JsonWriter w_again(text_again);
  again->to_json(w_again);
  if (text_again != text) std::abort();
  return 0;
}
