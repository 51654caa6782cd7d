/*
 * Bundles a fresh system clock, font places, save steps and game files into one Platform.
 */
#include "platform/platform.h"

namespace quorel {

Platform system_platform() {
  return Platform{make_system_clock(), make_system_font_places(), system_save_io(),
                  make_system_game_files()};
}

}  // namespace quorel
