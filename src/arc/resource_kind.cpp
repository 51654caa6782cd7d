/*
 * Gives each resource kind its printed name and guesses a mounted archive's kind from its file
 * name. The guess lower-cases the name, drops a ".arc" ending and everything up to the last '/',
 * '_' or '\\', strips trailing digits and matches the rest against fixed word lists, with Extra
 * for anything unmatched.
 */
#include "arc/resource_kind.h"

#include <string>

#include "common/ascii.h"

namespace quorel {

std::string_view resource_kind_name(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::Script:
      return "Script";
    case ResourceKind::Layer:
      return "Layer";
    case ResourceKind::Data:
      return "Data";
    case ResourceKind::Movie:
      return "Movie";
    case ResourceKind::Music:
      return "Music";
    case ResourceKind::Effect:
      return "Effect";
    case ResourceKind::Voice:
      return "Voice";
    case ResourceKind::Extra:
      return "Extra";
  }
  // Reached only for a value outside the enumerators, such as a stored byte above 7 cast to the
  // enum.
  return "Extra";
}

ResourceKind from_archive_name(std::string_view file_name) {
  std::string s = ascii_lower(file_name);
  if (s.size() > 3 && s.ends_with(".arc")) s.resize(s.size() - 4);
  // The cut leaves the part after the last separator: "bgm_data2" leaves "data2", and "sys/cg01"
  // leaves "cg01".
  const std::size_t cut = s.find_last_of("/_\\");
  std::string_view stem = s;
  if (cut != std::string::npos) stem.remove_prefix(cut + 1);
  // Checked before the digits go, since stripping would turn "data2" into "data" and give Data; so
  // "bgm_data2.arc" and "data2.arc" both come out as Music.
  if (stem == "data2") return ResourceKind::Music;
  while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') stem.remove_suffix(1);
  // A name of digits only, such as "01.arc", leaves nothing to match.
  if (stem.empty()) return ResourceKind::Extra;
  if (stem == "cg" || stem == "rmt" || stem == "akb" || stem == "chip" || stem == "layer" ||
      stem == "graphic")
    return ResourceKind::Layer;
  if (stem == "mes" || stem == "script") return ResourceKind::Script;
  if (stem == "data") return ResourceKind::Data;
  if (stem == "movie") return ResourceKind::Movie;
  if (stem == "bgm" || stem == "music") return ResourceKind::Music;
  if (stem == "se" || stem == "effect") return ResourceKind::Effect;
  if (stem == "voice") return ResourceKind::Voice;
  return ResourceKind::Extra;
}

}  // namespace quorel
