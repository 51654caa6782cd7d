// Loading a slot whose files are damaged: the input is cut at "\n--\n" into a
// snapshot text, a flag file and a metadata table for slot 1 (a part left out
// is a missing file). Loading answers success or an error; then a few ticks
// run whatever it restored. Nothing may fault.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_folders.h"
#include "runtime/runtime.h"

namespace {

void put(const char* name, std::string_view* part) {
  const std::filesystem::path path = quorel::fuzz::save_folder().path / name;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (part == nullptr) return;
  std::ofstream out(path, std::ios::binary);
  out.write(part->data(), static_cast<std::streamsize>(part->size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorel::Runtime& rt = quorel::fuzz::booted_runtime();
  quorel::fuzz::start_over(rt);
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  std::size_t count = 0;
  while (count < 3) {
    const std::size_t cut = rest.find("\n--\n");
    parts[count++] = rest.substr(0, cut);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 4);
  }
  put("snapshot_001.json", count > 0 && !parts[0].empty() ? &parts[0] : nullptr);
  put("FLAG001", count > 1 ? &parts[1] : nullptr);
  put("SaveData001.dat", count > 2 ? &parts[2] : nullptr);
  (void)rt.load_slot(1);
  for (int i = 0; i < 3; ++i) rt.tick(1.0 / 60);
  return 0;
}
