// The records the runtime host keeps besides its big components: the dialogue
// line shown to the host, the screen shake, the built-in screens, the movie
// clock, the last sound asked for per channel and the pictures and sounds kept
// decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/decode.h"
#include "formats/mov.h"
#include "render/surface.h"
#include "runtime/slot_snapshot/dialogue_page.h"

namespace quorel {

// The built-in save and load screens; Closed while the game shows.
enum class SystemScreen : std::uint8_t { Save = 0, Load = 1, Closed = 2 };

// The newest dialogue line, as the host is shown it.
struct ShownDialogue {
  std::string text;
  std::optional<std::string> speaker;
  std::uint64_t serial = 0;
  bool operator==(const ShownDialogue&) const = default;
};

struct ShakeState {
  std::int32_t amplitude_x = 0;
  std::int32_t amplitude_y = 0;
  std::uint32_t period_ms = 0;
  std::uint32_t duration_ms = 0;
  std::uint32_t elapsed_ms = 0;  // saturating
  std::int32_t offset_x = 0;
  std::int32_t offset_y = 0;
  bool active = false;
  bool operator==(const ShakeState&) const = default;
};

// The movie clock: no video is decoded, a scene "plays" for its duration.
// The diagnostic reports show this part as it is.
struct MovieClock {
  std::optional<std::string> loaded_name;
  std::uint64_t scene_count = 0;
  std::int32_t scene_idx = 0;
  std::int32_t flags = 0;
  std::int32_t param = 0;
  std::uint32_t elapsed_ms = 0;
  std::uint32_t duration_ms = 0;
  bool playing = false;
  bool paused = false;
  bool vsd_valid = false;
  bool operator==(const MovieClock&) const = default;
};

// The clock and the scene table of the loaded movie.
struct MovieState : MovieClock {
  std::optional<MovTable> table;
  bool operator==(const MovieState&) const = default;
};

// The last play request on one (bus, channel).
struct ChannelTrack {
  std::string file_name;  // as the script gave it
  bool looping = false;
  bool operator==(const ChannelTrack&) const = default;
};

// Where a loaded picture belongs: left, top, right, bottom.
struct ImagePlacement {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const ImagePlacement&) const = default;
};

struct CachedImage {
  Surface surface;
  ImagePlacement placement;
};

// A decoded sound and the file it was read from (the name tried that was
// found), which its later failures are told by.
struct CachedSound {
  DecodedAudio audio;
  std::string file_name;
};

}  // namespace quorel
