/*
 * Builds the zero-padded names the engine writes and recognises numbered save files from their
 * last path component, ASCII lower-cased. Recognition is driven by kNumberedShapes: a name matches
 * when it starts with a shape's prefix and the part between that prefix and one of the shape's
 * suffixes is a non-empty run of ASCII digits. is_save_file_name additionally accepts the
 * read-message file.
 */
#include "vm/save_names.h"

#include <algorithm>
#include <array>

#include "common/ascii.h"
#include "common/format.h"

namespace quorel {
namespace {

struct NameShape {
  SaveFileKind kind;
  std::string_view prefix;
  // The two suffixes are tried in order; when both are the same, the shape has exactly one suffix.
  std::array<std::string_view, 2> suffixes;  // "" meaning none
};
constexpr NameShape kNumberedShapes[] = {
    {SaveFileKind::Flag, "flag", {"", ".dat"}},
    {SaveFileKind::SaveData, "savedata", {".dat", ".dat"}},
    {SaveFileKind::Thumbnail, "thm", {"", ".dat"}},
    {SaveFileKind::Snapshot, "snapshot_", {".json", ".json"}},
};

// Rejects an empty run, so "flag" and "flag.dat" have no digits and do not match.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// For example, "saves\\FLAG001" becomes "flag001"; a name with no separator is only lower-cased.
std::string last_component(std::string_view name) {
  const std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  return ascii_lower(name);
}

}  // namespace

std::string flag_file_name(std::int32_t slot) { return format("FLAG{:03}", slot); }

std::string save_data_file_name(std::int32_t slot) { return format("SaveData{:03}.dat", slot); }

std::string thumbnail_file_name(std::int32_t slot) { return format("thm{:03}", slot); }

std::string snapshot_file_name(std::int32_t slot) { return format("snapshot_{:03}.json", slot); }

// Expects input that is already lower-cased. For "flag007.dat", the empty suffix leaves "007.dat",
// which is not all digits; ".dat" then leaves "007", so the name is a Flag with digits "007".
std::optional<NumberedSaveName> parse_numbered_save_name(std::string_view lower) {
  for (const NameShape& shape : kNumberedShapes) {
    if (!lower.starts_with(shape.prefix)) continue;
    const std::string_view rest = lower.substr(shape.prefix.size());
    for (const std::string_view suffix : shape.suffixes) {
      if (!rest.ends_with(suffix)) continue;
      const std::string_view digits = rest.substr(0, rest.size() - suffix.size());
      if (all_digits(digits)) return NumberedSaveName{shape.kind, digits};
    }
  }
  return std::nullopt;
}

std::string save_file_key(std::string_view name) { return last_component(name); }

bool is_save_file_name(std::string_view name) {
  const std::string lower = last_component(name);
  return lower == kOneMesFileName || parse_numbered_save_name(lower).has_value();
}

}  // namespace quorel
