// Arbitrary save files through the save screen's slot labels. The first byte
// picks the reader: even, a snapshot (checked against the labels a whole
// JSON document gives); odd, a flag file.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "encoding/unicode.h"
#include "runtime/slot_labels.h"

namespace {

std::string pointer_string(const nlohmann::json& doc, const char* pointer) {
  const nlohmann::json::json_pointer p(pointer);
  if (!doc.contains(p)) return {};
  const nlohmann::json& v = doc.at(p);
  return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const quorel::ByteView bytes(data + 1, size - 1);
  if (data[0] % 2 == 1) {
    const auto label = quorel::flag_slot_label(7, bytes);
    if (label && !label->starts_with("Slot 07")) __builtin_trap();
    return 0;
  }
  const auto label = quorel::snapshot_slot_label(3, bytes);
  const auto doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (doc.is_discarded() != !label) __builtin_trap();
  if (!label) return 0;
  // The same label from the whole document.
  const std::string dialogue(
      quorel::trim_white_space(pointer_string(doc, "/host/current_dialogue")));
  const std::string script = pointer_string(doc, "/state/script_name");
  std::string expected;
  if (!dialogue.empty()) {
    std::size_t pos = 0;
    for (int n = 0; n < 12 && pos < dialogue.size(); ++n) quorel::utf8_next(dialogue, pos);
    expected =
        "Slot 03 - " + dialogue.substr(0, pos) + (pos < dialogue.size() ? "\xE2\x80\xA6" : "");
  } else if (!script.empty()) {
    expected = "Slot 03 - " + script;
  } else {
    expected = "Slot 03 [Saved]";
  }
  if (*label != expected) __builtin_trap();
  return 0;
}
