/*
 * Describes one save-store file to the app as a small JSON record. The kind comes from the
 * lower-cased last path component and, where a parse succeeds, from the contents. describe tries a
 * snapshot first, by a ".json" name or a leading '{'. With no name, only a flag-file parse
 * follows; with a name, it checks in order the read-text history, thumbnails, save metadata and
 * flag files, then gives any other save-store name a format guessed from its name alone. Slot
 * numbers come from the digits of four numbered name shapes, and describe_save_file keeps every
 * std::exception from leaving.
 */
#include "capi/save_description.h"

#include <array>
#include <nlohmann/json.hpp>

#include "common/ascii.h"
#include "common/format.h"
#include "vm/save.h"
#include "vm/snapshot/save_snapshot.h"
#include "vm/snapshot/vm_records_json.h"

namespace quorel {
namespace {

// Flag files with five empty sections are this long; anything shorter is not
// worth parsing.
constexpr std::size_t kMinFlagFileSize = 280;

// Cuts at the last '/' or '\\', so both separators work: "Save\FLAG3.DAT" gives "flag3.dat".
std::string lower_last_component(std::string_view name) {
  const std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  return ascii_lower(name);
}

// An empty string counts as not digits, so "flag" or "flag.dat" yields no slot.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The four numbered name shapes: prefix, digits, then one of the suffixes
// ("" meaning none).
struct NameShape {
  std::string_view prefix;
  // Tried in order; a shape with one real suffix repeats it. For "flag12.dat" the "" try leaves
  // "12.dat", which is not all digits, so the ".dat" try gives "12".
  std::array<std::string_view, 2> suffixes;
};
constexpr NameShape kFlagShape{"flag", {"", ".dat"}};
// No prefix here starts another, so at most one shape can match a name and the order changes no
// result.
constexpr NameShape kNumberedShapes[] = {
    kFlagShape,
    {"savedata", {".dat", ".dat"}},
    {"thm", {"", ".dat"}},
    {"snapshot_", {".json", ".json"}},
};

// The digits of `name` in the given shape; empty when it has another shape.
std::string_view slot_digits(std::string_view name, const NameShape& shape) {
  // Example: "thm7" loses "thm", and the "" suffix leaves "7"; "snapshot_.json" leaves no digits
  // and so has no shape.
  if (!name.starts_with(shape.prefix)) return {};
  name.remove_prefix(shape.prefix.size());
  for (const std::string_view suffix : shape.suffixes) {
    if (!name.ends_with(suffix)) continue;
    const std::string_view digits = name.substr(0, name.size() - suffix.size());
    if (all_digits(digits)) return digits;
  }
  return {};
}

// Expects a name already lower-cased and cut to its last component.
std::string_view slot_digits_of(std::string_view lower) {
  for (const NameShape& shape : kNumberedShapes) {
    const std::string_view digits = slot_digits(lower, shape);
    if (!digits.empty()) return digits;
  }
  return {};
}

bool is_flag_file_name(std::string_view lower) { return !slot_digits(lower, kFlagShape).empty(); }

// Only a slot of exactly 0 is shared; an absent slot compares unequal to 0.
SaveFileDescription base(std::optional<std::int32_t> slot, ByteView bytes) {
  SaveFileDescription d;
  d.slot = slot;
  d.shared = slot == 0;
  d.size = bytes.size();
  return d;
}

// A missing slot is titled as 0.
std::int32_t title_number(std::optional<std::int32_t> slot) { return slot.value_or(0); }

SaveFileDescription flag_entry(std::optional<std::int32_t> slot, ByteView bytes,
                               const FlagStateFile& flag) {
  SaveFileDescription d = base(slot, bytes);
  d.title = d.shared ? std::string("System Flags") : format("Slot {}", title_number(slot));
  d.comment = format("{} sysvars, {} flag8, {} flag16, {} globals", flag.sysvars.size(),
                     flag.flag8.size(), flag.flag16.size(), flag.globals.size());
  d.complete = true;
  d.format = "FLAG";
  d.script = flag.name;
  return d;
}

std::optional<SaveFileDescription> describe(std::optional<std::string_view> name, ByteView bytes) {
  const std::string lower = name ? lower_last_component(*name) : std::string();
  const std::optional<std::int32_t> slot = name ? save_file_slot(*name) : std::nullopt;

  // A snapshot, by name or by its first byte.
  if ((name && lower.ends_with(".json")) || (!bytes.empty() && bytes[0] == '{')) {
    if (auto snap = VmSnapshot::from_json(bytes)) {
      SaveFileDescription d = base(slot, bytes);
      // Snapshots are never shared, even at slot 0.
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
    // Without a name only a flag file can be recognised, and bodies shorter than the minimum are
    // not even parsed.
    if (bytes.size() >= kMinFlagFileSize) {
      if (auto flag = FlagStateFile::parse(bytes)) return flag_entry(std::nullopt, bytes, *flag);
    }
    return std::nullopt;
  }

  if (lower == "onemes.dat") {
    // This file has no slot but is always shared.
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
    // Complete only for whole 4-byte pixels: 100 bytes is complete, 101 or 0 is not.
    d.complete = !bytes.empty() && bytes.size() % 4 == 0;
    d.format = "SaveThumbnail";
    d.has_thumbnail = !bytes.empty();
    return d;
  }
  if (lower.starts_with("savedata") && lower.ends_with(".dat")) {
    SaveFileDescription d = base(slot, bytes);
    d.format = "SaveData";
    // When the table does not parse, the format stays set but the title and comment stay empty and
    // the record is not marked complete.
    if (auto table = SaveMetadataTable::parse(bytes)) {
      d.title = d.shared ? std::string("Save Metadata") : format("SaveData {}", title_number(slot));
      d.comment = format("{} metadata records", table->records.size());
      d.complete = true;
    }
    return d;
  }
  // A short or unparsable flag file drops to the generic branch below.
  if (lower.starts_with("flag") && is_save_file_name(lower) && bytes.size() >= kMinFlagFileSize) {
    if (auto flag = FlagStateFile::parse(bytes)) return flag_entry(slot, bytes, *flag);
  }

  // A save-store name whose contents were not understood.
  if (!is_save_file_name(lower)) return std::nullopt;
  SaveFileDescription d = base(slot, bytes);
  if (is_flag_file_name(lower)) {
    d.format = "FLAG";
  } else if (lower.ends_with(".json")) {
    d.format = "VmSnapshot";
  } else {
    d.format = "QUOREL";
  }
  return d;
}

}  // namespace

// Leading zeros are allowed ("flag007" gives 7). The 64-bit sum stops as soon as it passes
// INT32_MAX, so "flag2147483648" gives no slot.
std::optional<std::int32_t> save_file_slot(std::string_view name) {
  const std::string lower = lower_last_component(name);
  const std::string_view digits = slot_digits_of(lower);
  if (digits.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (const char c : digits) {
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) return std::nullopt;
  }
  return static_cast<std::int32_t>(v);
}

// All twelve keys are always written; subtitle and timestamp are always empty.
std::string SaveFileDescription::to_json() const {
  // nlohmann's default object is a std::map: keys come out in byte order.
  nlohmann::json j = nlohmann::json::object();
  j["engine"] = "quorel";
  // An absent slot is written as JSON null.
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

// Only std::exception is caught; the description of a file is either whole or absent.
std::optional<SaveFileDescription> describe_save_file(std::optional<std::string_view> name,
                                                      ByteView bytes) {
  try {
    return describe(name, bytes);
  } catch (const std::exception&) {
    // Only allocation can throw here; a description is never worth a crash.
    return std::nullopt;
  }
}

}  // namespace quorel
