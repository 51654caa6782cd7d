// What the player does, as the plug-in layer hands it to the runtime: numbered
// commands and pointer events.
#pragma once

#include <cstdint>
#include <variant>

#include "vm/engine_keys.h"

namespace quorel {

struct HostCommand {
  enum class Kind : std::uint8_t {
    Advance = 0,
    Back = 1,
    Menu = 2,
    ToggleSkip = 3,
    SetSkip = 4,
    SetSkipHeld = 5,
    ToggleAuto = 6,
    SetAuto = 7,
    SetAutoWait = 8,
    ToggleHideWindow = 9,
    SetHideWindow = 10,
    ToggleBacklog = 11,
    QuickSave = 12,
    QuickLoad = 13,
    SaveSlot = 14,
    LoadSlot = 15,
    ToggleSaveScreen = 16,
    ToggleLoadScreen = 17,
    SelectChoice = 18,
    SetMasterVolume = 19,
    SetMusicVolume = 20,
    SetSoundVolume = 21,
    SetVoiceVolume = 22,
    SetMute = 23,
    SetAutoSpeed = 24,
    Restart = 25,
  };
  Kind kind = Kind::Advance;
  // The payload of the forms that carry one; the form decides which is read.
  bool flag = false;
  std::int32_t value = 0;       // slot, choice id, auto speed
  std::uint32_t unsigned_value = 0;  // auto wait
  float gain = 0.0f;            // volumes

  static HostCommand of(Kind kind) {
    HostCommand c;
    c.kind = kind;
    return c;
  }
  bool operator==(const HostCommand&) const = default;
};

struct PointerEvent {
  enum class Kind : std::uint8_t { Move = 0, Press = 1, Release = 2, Wheel = 3 };
  float x = 0.0f;  // canvas pixels
  float y = 0.0f;
  float wheel = 0.0f;  // notches; positive toward the backlog and the previous page
  Kind kind = Kind::Move;
  std::uint8_t button = 0;  // 0 main, 1 second, 2 third
  bool operator==(const PointerEvent&) const = default;
};

}  // namespace quorel
