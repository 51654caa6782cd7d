// File names the engine looks for: a name split at its extension, and the
// names to try when a script asks for a file with or without one.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

// A name split at its last '.': the stem before it and the extension with
// its dot; no extension (an empty one) when the name has no '.'.
struct FileNameParts {
  std::string_view stem;
  std::string_view dot_extension;  // ".png", or empty
};
FileNameParts split_extension(std::string_view name);

// The extension (without its dot) of a name read from a folder listing: none
// without a '.', when the only '.' starts the name (a hidden file), or for "..".
std::optional<std::string_view> listed_name_extension(std::string_view name);

// What is tried for a name that already has an extension, besides the
// name itself.
enum class OwnExtension : unsigned char {
  Alone,         // the name alone
  ThenAdded,     // the name, then the name with each extension added
  ThenSwapped,   // the name, then each extension in place of its own (forms
                 // equal to the name, ASCII case ignored, left out)
  AfterSwapped,  // each extension in place of its own, then the name
};

// The names to try, in order, for a file asked for as `name`. A name without
// an extension is tried with each of `extensions` (dot included) added, then
// bare; one with an extension as `own` says.
std::vector<std::string> file_name_candidates(std::string_view name,
                                              std::span<const std::string_view> extensions,
                                              OwnExtension own);

}  // namespace quorel
