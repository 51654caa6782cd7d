/*
 * Classifies a single save-directory file from its name and bytes for the save manager. describe
 * first tries a JSON snapshot, chosen by a .json name or a leading '{'. With no name, it then
 * tries only a flag file. With a name, it tries the read-message bitset, thumbnails, SaveData
 * tables and flag files, and finally gives a bare entry for any other save-store name. Every entry
 * starts from base, which fills in slot, size and the shared mark. describe_save_file turns any
 * exception into no description, and to_json renders the result.
 */
#include "runtime/save_description.h"

#include <array>
#include <nlohmann/json.hpp>

#include "common/format.h"
#include "vm/save.h"
#include "vm/save_names.h"
#include "vm/snapshot/save_snapshot.h"
#include "vm/snapshot/vm_records_json.h"

namespace quorel {
namespace {

// Flag files with five empty sections are this long; anything shorter is not
// worth parsing.
constexpr std::size_t kMinFlagFileSize = 280;

SaveFileDescription base(std::optional<std::int32_t> slot, ByteView bytes) {
  SaveFileDescription d;
  d.slot = slot;
  // Only slot 0 is shared; a missing slot compares unequal to 0, so it is not.
  d.shared = slot == 0;
  d.size = bytes.size();
  return d;
}

// Files with no slot are titled with 0.
std::int32_t title_number(std::optional<std::int32_t> slot) { return slot.value_or(0); }

SaveFileDescription flag_entry(std::optional<std::int32_t> slot, ByteView bytes,
                               const FlagStateFile& flag) {
  SaveFileDescription d = base(slot, bytes);
  // A shared flag file is titled System Flags; others are titled "Slot N" from their slot, e.g.
  // FLAG012 gives "Slot 12".
  d.title = d.shared ? std::string("System Flags") : format("Slot {}", title_number(slot));
  d.comment = format("{} sysvars, {} flag8, {} flag16, {} globals", flag.sysvars.size(),
                     flag.flag8.size(), flag.flag16.size(), flag.globals.size());
  d.complete = true;
  d.format = "FLAG";
  d.script = flag.name;
  return d;
}

std::optional<SaveFileDescription> describe(std::optional<std::string_view> name, ByteView bytes) {
  const std::string lower = name ? save_file_key(*name) : std::string();
  const std::optional<std::int32_t> slot = name ? save_file_slot(*name) : std::nullopt;

  // A snapshot, by name or by its first byte.
  if ((name && lower.ends_with(".json")) || (!bytes.empty() && bytes[0] == '{')) {
    // When the parse fails, the file falls through to the checks below, so a '{'-led flag file can
    // still be placed.
    if (auto snap = VmSnapshot::from_json(bytes)) {
      SaveFileDescription d = base(slot, bytes);
      // A snapshot is never shared, even in slot 0.
      d.shared = false;
      d.title = format("Slot {}", title_number(slot));
      d.comment =
          format("pc=0x{:x}, profile={}", snap->state.pc, profile_name(snap->state.profile));
      d.complete = true;
      d.format = "VmSnapshot";
      d.script = snap->state.script_name;
      return d;
    }
  }

  if (!name) {
    // Without a name, only bytes of at least kMinFlagFileSize are tried as a flag file; anything
    // else gets no description.
    if (bytes.size() >= kMinFlagFileSize) {
      if (auto flag = FlagStateFile::parse(bytes)) return flag_entry(std::nullopt, bytes, *flag);
    }
    return std::nullopt;
  }

  if (lower == kOneMesFileName) {
    SaveFileDescription d = base(std::nullopt, bytes);
    d.shared = true;
    d.title = "Read Text History";
    d.comment = format("{} bytes read-message bitset", bytes.size());
    d.complete = true;
    d.format = "OneMesBitset";
    return d;
  }
  if (lower.starts_with("thm") && is_save_file_name(lower)) {
    SaveFileDescription d = base(slot, bytes);
    d.shared = false;
    d.title = format("Thumbnail {}", title_number(slot));
    d.comment = format("{} bytes BGRA thumbnail", bytes.size());
    // Complete only when the size is non-zero and a multiple of 4: 40000 bytes is complete, 39999
    // is not.
    d.complete = !bytes.empty() && bytes.size() % 4 == 0;
    d.format = "SaveThumbnail";
    d.has_thumbnail = !bytes.empty();
    return d;
  }
  if (lower.starts_with("savedata") && lower.ends_with(".dat")) {
    SaveFileDescription d = base(slot, bytes);
    d.format = "SaveData";
    // A SaveData name is always described; a table that does not parse leaves the title empty and
    // complete false.
    if (auto table = SaveMetadataTable::parse(bytes)) {
      d.title = d.shared ? std::string("Save Metadata") : format("SaveData {}", title_number(slot));
      d.comment = format("{} metadata records", table->records.size());
      d.complete = true;
    }
    return d;
  }
  // A flag file that is too short or does not parse falls through to the bare entry below.
  if (lower.starts_with("flag") && is_save_file_name(lower) && bytes.size() >= kMinFlagFileSize) {
    if (auto flag = FlagStateFile::parse(bytes)) return flag_entry(slot, bytes, *flag);
  }

  // A save-store name whose contents were not understood.
  if (!is_save_file_name(lower)) return std::nullopt;
  SaveFileDescription d = base(slot, bytes);
  const auto numbered = parse_numbered_save_name(lower);
  // Bare entries stay incomplete and untitled; only the format is guessed from the name.
  if (numbered && numbered->kind == SaveFileKind::Flag) {
    d.format = "FLAG";
  } else if (lower.ends_with(".json")) {
    d.format = "VmSnapshot";
  } else {
    d.format = "QUOREL";
  }
  return d;
}

}  // namespace

std::optional<std::int32_t> save_file_slot(std::string_view name) {
  const std::string lower = save_file_key(name);
  const auto numbered = parse_numbered_save_name(lower);
  if (!numbered) return std::nullopt;
  std::int64_t v = 0;
  // Digits accumulate in 64 bits and stop once above INT32_MAX: "012" gives 12, while "2147483648"
  // gives nothing.
  for (const char c : numbered->digits) {
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) return std::nullopt;
  }
  return static_cast<std::int32_t>(v);
}

std::string SaveFileDescription::to_json() const {
  // nlohmann's default object is a std::map: keys come out in byte order.
  nlohmann::json j = nlohmann::json::object();
  j["engine"] = "quorel";
  j["slot"] = slot ? nlohmann::json(*slot) : nlohmann::json(nullptr);
  j["shared"] = shared;
  j["title"] = title;
  j["subtitle"] = "";
  j["comment"] = comment;
  j["timestamp"] = "";
  j["complete"] = complete;
  j["format"] = format;
  j["script"] = script;
  j["size"] = size;
  j["has_thumbnail"] = has_thumbnail;
  // Script names may hold bytes that are not UTF-8: replace, never throw.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SaveFileDescription> describe_save_file(std::optional<std::string_view> name,
                                                      ByteView bytes) {
  // Any exception from describing yields no description rather than propagating.
  try {
    return describe(name, bytes);
  } catch (const std::exception&) {
    // Only allocation can throw here; a description is never worth a crash.
    return std::nullopt;
  }
}

}  // namespace quorel
