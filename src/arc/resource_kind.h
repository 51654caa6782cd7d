// The kind of an asset request and of a mounted archive.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quorel {

// The order is the stored value and the order of the fallback lookup.
enum class ResourceKind : std::uint8_t {
  Script = 0,
  Layer = 1,
  Data = 2,
  Movie = 3,
  Music = 4,
  Effect = 5,
  Voice = 6,
  Extra = 7,
};

inline constexpr std::array<ResourceKind, 8> kAllResourceKinds = {
    ResourceKind::Script, ResourceKind::Layer,  ResourceKind::Data,  ResourceKind::Movie,
    ResourceKind::Music,  ResourceKind::Effect, ResourceKind::Voice, ResourceKind::Extra};

// The variant name, which messages print for a kind ("Layer").
std::string_view resource_kind_name(ResourceKind kind);

// Guesses an archive's kind from its file name ("bgm_data2.arc" -> Music).
ResourceKind from_archive_name(std::string_view file_name);

}  // namespace quorel
