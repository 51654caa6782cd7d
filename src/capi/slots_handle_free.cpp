// The two operations without an instance: what a directory holds and what a
// save file holds. They take no lock and may run while no instance exists.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "capi/buffer_copy.h"
#include "capi/plugin_slots.h"
#include "encoding/unicode.h"
#include "runtime/game_dir_report.h"
#include "runtime/save_description.h"

namespace quorel {

namespace {

// The save file's name from the app's metadata: the first non-empty string
// among "file_name", "name" and "path".
std::optional<std::string> save_file_name(const char* meta_json) {
  if (!meta_json || !*meta_json || !is_valid_utf8(meta_json)) return std::nullopt;
  const auto meta = nlohmann::json::parse(meta_json, nullptr, false);
  if (meta.is_discarded() || !meta.is_object()) return std::nullopt;
  for (const char* key : {"file_name", "name", "path"}) {
    const auto it = meta.find(key);
    if (it != meta.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      return it->get<std::string>();
    }
  }
  return std::nullopt;
}

}  // namespace

std::int32_t plugin_inspect_game_dir(const char* game_root, const void* /*unused*/, char* out,
                                     std::size_t out_len) noexcept {
  try {
    if (!game_root || !*game_root || !is_valid_utf8(game_root)) return 0;
    const InspectResult result = inspect_game_dir(game_root);
    if (out && out_len > 0 && !copy_text_out(result.json_text(), out, out_len)) {
      return kBufferTooSmall;
    }
    return result.code;
  } catch (...) {
    return kInspectBroken;
  }
}

std::int32_t plugin_describe_save(const std::uint8_t* bytes, std::size_t len,
                                  const char* meta_json, char* out, std::size_t out_len) noexcept {
  try {
    const std::optional<std::string> name = save_file_name(meta_json);
    const ByteView data = bytes && len > 0 ? ByteView(bytes, len) : ByteView();
    const auto description =
        describe_save_file(name ? std::optional<std::string_view>(*name) : std::nullopt, data);
    if (!description) return 0;
    return copy_text_out(description->to_json(), out, out_len) ? 1 : kBufferTooSmall;
  } catch (...) {
    return 0;
  }
}

}  // namespace quorel
