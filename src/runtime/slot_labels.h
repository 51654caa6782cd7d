// What the built-in save and load screens show of a slot: whether it holds a
// save, and a label made from its snapshot (the dialogue on screen, else the
// script) or its flag file. Labels are kept per slot until the save folder
// changes, so an open screen reads no save file while nothing is saved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "encoding/encoding.h"
#include "runtime/save_dir.h"

namespace quorel {

// "Slot 07", "Slot 100".
std::string slot_title(std::int32_t slot);

// The slot's snapshot or flag file is a regular file in the save folder.
bool slot_files_exist(const SaveFolder& folder, std::int32_t slot);

// The label of a snapshot's bytes; none when they are not one JSON value.
std::optional<std::string> snapshot_slot_label(std::int32_t slot, ByteView json);
// The label of a flag file's bytes; none when they are not a flag file.
std::optional<std::string> flag_slot_label(std::int32_t slot, ByteView flag_file);
// The snapshot's label, else the flag file's, else "Slot NN  [Empty]".
std::string slot_label(const SaveFolder& folder, std::int32_t slot);

struct SlotView {
  bool occupied = false;
  std::string label;
  bool operator==(const SlotView&) const = default;
};

class SlotViewCache {
 public:
  // The slot's view, read again only when the folder changed since it was
  // read: its modification time moved or the runtime wrote into it
  // (`writes` counts the runtime's own writes).
  const SlotView& view(const SaveFolder& folder, std::int32_t slot, std::uint64_t writes);
  std::size_t size() const { return views_.size(); }

 private:
  struct Stamp {
    std::optional<std::filesystem::file_time_type> modified;
    std::uint64_t writes = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::map<std::int32_t, SlotView> views_;
  std::optional<Stamp> stamp_;
};

}  // namespace quorel
