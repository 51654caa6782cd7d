/*
 * Splits names at their last dot and builds the ordered list of file names to try for a requested
 * name, adding each given extension to the name or swapping it in around the name itself.
 */
#include "common/file_names.h"

#include "common/ascii.h"

namespace quorel {

FileNameParts split_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

std::optional<std::string_view> listed_name_extension(std::string_view name) {
  // ".." has its last dot at position 1, so the hidden-file test below would not catch it.
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::vector<std::string> file_name_candidates(std::string_view name,
                                              std::span<const std::string_view> extensions,
                                              OwnExtension own) {
  std::vector<std::string> out;
  const FileNameParts parts = split_extension(name);
  const auto each_with = [&](std::string_view base, bool skip_the_name) {
    for (std::string_view ext : extensions) {
      std::string candidate = std::string(base) + std::string(ext);
      // With ThenSwapped, "bg.png" and the extensions ".png", ".jpg" give "bg.png", then "bg.jpg";
      // the swapped "bg.png" is skipped as a repeat of the name.
      if (skip_the_name && ascii_iequals(candidate, name)) continue;
      out.push_back(std::move(candidate));
    }
  };
  // `own` is not consulted here: "bg" gives "bg.png", "bg.jpg", then "bg".
  if (parts.dot_extension.empty()) {
    each_with(name, false);
    out.emplace_back(name);
    return out;
  }
  switch (own) {
    case OwnExtension::Alone:
      out.emplace_back(name);
      break;
    case OwnExtension::ThenAdded:
      out.emplace_back(name);
      each_with(name, false);
      break;
    case OwnExtension::ThenSwapped:
      out.emplace_back(name);
      each_with(parts.stem, true);
      break;
    case OwnExtension::AfterSwapped:
      each_with(parts.stem, false);
      out.emplace_back(name);
      break;
  }
  return out;
}

}  // namespace quorel
