// The one record of what differs between the systems the engine runs on.
// create builds it once and hands it down (plug-in, runtime, host, text);
// nothing below reads a system default on its own. A port to another
// system replaces this module's defaults; tests hand in fakes.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/font_places.h"
#include "platform/game_files.h"
#include "platform/save_io.h"

namespace quorel {

struct Platform {
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<const FontPlaces> fonts;
  std::shared_ptr<SaveIo> save_io;
  std::shared_ptr<const GameFiles> game_files;
};

// The system's own: its clocks, font places, save steps and file system, fresh objects
// for each call.
Platform system_platform();

}  // namespace quorel
