// What a single save-directory file is, for the host's save manager: kind,
// slot, a display title and comment, and whether the contents were understood.
// Reads only the bytes it is given; a file it cannot place gets no description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace quorel {

struct SaveFileDescription {
  std::optional<std::int32_t> slot;  // from the file name
  bool shared = false;               // not a per-slot save (read-message bits, slot 0)
  std::string title;
  std::string comment;
  bool complete = false;
  std::string
      format;  // "VmSnapshot", "OneMesBitset", "SaveThumbnail", "SaveData", "FLAG", "QUOREL"
  std::string script;
  std::uint64_t size = 0;
  bool has_thumbnail = false;

  // The JSON object of twelve keys in byte order ("comment" first, "title"
  // last), with "engine" "quorel" and empty "subtitle" and "timestamp".
  std::string to_json() const;
  bool operator==(const SaveFileDescription&) const = default;
};

// The slot number carried by a save-file name ("FLAG012", "SaveData003.dat",
// "thm7", "snapshot_012.json"; last path component, ASCII case ignored);
// nothing when the name carries none or its digits overflow 32 bits.
std::optional<std::int32_t> save_file_slot(std::string_view name);

// `name` is the file name when the host knows it. Never fails loudly: parse
// errors are dropped and an unplaceable file gives nothing.
std::optional<SaveFileDescription> describe_save_file(std::optional<std::string_view> name,
                                                      ByteView bytes);

}  // namespace quorel
