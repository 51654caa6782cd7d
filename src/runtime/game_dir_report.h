// The host's question "what is in this directory?": whether it holds a game
// of this engine, whether that game can be played, and a few facts about it,
// as a result code and a JSON object. Reads the file system only and keeps no
// state, so it may run at any time beside live engine instances.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arc/archive.h"
#include "arc/resource_kind.h"
#include "arc/vfs.h"
#include "encoding/encoding.h"

namespace quorel {

// 1 a playable game, 0 not a game of this engine (or refused), -1 broken.
inline constexpr std::int32_t kInspectValid = 1;
inline constexpr std::int32_t kInspectNotAGame = 0;
inline constexpr std::int32_t kInspectBroken = -1;

struct InspectResult {
  std::int32_t code = kInspectNotAGame;
  nlohmann::json report;  // an object; keys come out in byte order

  // Compact JSON text of the report.
  std::string json_text() const;
};

// Never fails otherwise: every problem becomes a code and a message. The
// report runs without an engine instance, so on the system's files unless
// told otherwise.
InspectResult inspect_game_dir(std::string_view game_root,
                               std::shared_ptr<const GameFiles> files = make_system_game_files());

// What the report keeps of one mounted archive.
struct ArchiveSummary {
  std::optional<std::filesystem::path> path;  // none for an archive without a file
  std::uint64_t entry_count = 0;
  ArchiveLayout layout = ArchiveLayout::QuorelFixed272Be;
  ResourceKind kind = ResourceKind::Script;
};

// Archive paths relative to the game root ('/'-separated), or whole when
// they lie elsewhere; archives without a file give no item.
std::vector<std::string> relative_display_paths(const std::vector<ArchiveSummary>& summaries,
                                                const std::filesystem::path& root);

// The last '/'- or '\'-separated part of `text`, trimmed, ASCII lower-cased.
std::string lowercase_basename(std::string_view text);

}  // namespace quorel
