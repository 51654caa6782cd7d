// The save-file description on arbitrary bytes under each kind of name, and
// without one: never a fault, and every description serialises.
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/save_description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view kNames[] = {
      "FLAG000", "flag012.dat",       "SaveData001.dat", "savedata000.dat",
      "thm003",  "snapshot_012.json", "onemes.dat",      "notes.txt",
  };
  std::optional<std::string_view> name;
  const std::size_t pick = data[0] % (std::size(kNames) + 1);
  if (pick < std::size(kNames)) name = kNames[pick];
  const auto d = quorel::describe_save_file(name, quorel::ByteView(data + 1, size - 1));
  if (d) (void)d->to_json();
  return 0;
}
