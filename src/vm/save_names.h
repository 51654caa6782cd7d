// The names of the save directory's files and the slots the engine itself
// uses. Every reader and writer of these files takes its names from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorel {

// The slot whose flag file holds what every save shares; it is read when a
// game opens.
inline constexpr std::int32_t kSystemSlot = 0;
// The slot of quick saves.
inline constexpr std::int32_t kQuickSaveSlot = 900;

// The read-message bits, shared by every save.
inline constexpr std::string_view kOneMesFileName = "onemes.dat";

// The slot as a signed decimal of at least three characters, zeros after
// the sign: 7 is "FLAG007", -5 "FLAG-05", -100 "FLAG-100". A negative slot
// has files of its own, apart from the shared flags of slot 0.
std::string flag_file_name(std::int32_t slot);       // "FLAG000"
std::string save_data_file_name(std::int32_t slot);  // "SaveData000.dat"
std::string thumbnail_file_name(std::int32_t slot);  // "thm000"
std::string snapshot_file_name(std::int32_t slot);   // "snapshot_000.json"

// The number the scripts' own flag, save-data and thumbnail calls name their
// files by: a negative number counts as 0, so those calls reach the shared
// flags of slot 0.
inline std::int32_t script_file_number(std::int32_t n) { return n < 0 ? 0 : n; }

// The numbered save files, as their names read ASCII-lower-cased: "flag" and
// "thm" with digits and an optional ".dat", "savedata" with digits and
// ".dat", "snapshot_" with digits and ".json".
enum class SaveFileKind : std::uint8_t { Flag, SaveData, Thumbnail, Snapshot };
struct NumberedSaveName {
  SaveFileKind kind;
  std::string_view digits;  // a view into the name given
};
std::optional<NumberedSaveName> parse_numbered_save_name(std::string_view lower_name);

// The last path component (split at '/' and '\'), ASCII-lower-cased: the
// form the two functions above compare.
std::string save_file_key(std::string_view name);

// True for "onemes.dat" and the numbered save files (last path component,
// ASCII case ignored).
bool is_save_file_name(std::string_view name);

}  // namespace quorel
