// Save-file names come from scripts: whatever the bytes, a name is refused
// or reduced to one plain file name that stays directly in the save folder.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/save_dir.h"

namespace {

// A folder of the run's own, removed when the run ends.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quorel_fuzz_save_XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) __builtin_trap();
    path = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::filesystem::path& save_root() {
  static const TempFolder folder;
  return folder.path;
}

bool plain(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const auto sanitized = sanitize_save_file_name(name);
  if (sanitized) {
    if (sanitized->empty() || sanitized->size() > kMaxSaveFileNameBytes) __builtin_trap();
    if (*sanitized == "." || *sanitized == "..") __builtin_trap();
    for (char c : *sanitized) {
      if (!plain(c)) __builtin_trap();
    }
  }
  const SaveFolder folder(save_root());
  const auto path = folder.resolve(name);
  if (path.has_value() != sanitized.has_value()) __builtin_trap();
  if (path && path->parent_path() != save_root()) __builtin_trap();
  (void)folder.read(name);
  return 0;
}
