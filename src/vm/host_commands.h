// Command records that the SYSCALL families hand to the Host: one small
// value per request, so a Host (and a test) sees exactly what was asked.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "vm/value.h"

namespace quorel {

// Gives each record defaulted memberwise equality; the macro is undefined at the end of this
// header.
#define QUOREL_EQ(T) bool operator==(const T&) const = default

// A command holds exactly one form; forms without fields carry only their kind.
struct MouseCommand {
  struct Show {
    QUOREL_EQ(Show);
  };
  struct Hide {
    QUOREL_EQ(Hide);
  };
  struct Nop {
    QUOREL_EQ(Nop);
  };
  // Coordinates go as two separate ints, while Host::mouse_position answers both packed into one
  // int.
  struct MoveTo {
    std::int32_t x = 0;
    std::int32_t y = 0;
    QUOREL_EQ(MoveTo);
  };
  struct SetCursor {
    std::int32_t cursor_id = 0;
    QUOREL_EQ(SetCursor);
  };
  struct SetCursorAnime {
    std::int32_t cursor_id = 0;
    QUOREL_EQ(SetCursorAnime);
  };
  // Show is the first alternative, so a default-constructed MouseCommand asks to show the cursor.
  std::variant<Show, Hide, Nop, MoveTo, SetCursor, SetCursorAnime> form;
  QUOREL_EQ(MouseCommand);
};

// Defaults to Redraw with all six values 0, so a value-initialized command asks only for a redraw.
struct ScreenCommand {
  enum class Kind : std::uint8_t { CurtainOn, CurtainOff, StartFade, Redraw };
  Kind kind = Kind::Redraw;
  std::array<std::int32_t, 6> values{};  // value 1 .. value 6; unused ones are 0
  QUOREL_EQ(ScreenCommand);
};

// Layer numbers are the script's own: -2 and -1 are work buffers.
struct LayerCommand {
  // SetLayerCount is the first alternative, so a default-constructed LayerCommand holds
  // SetLayerCount with count 0.
  struct SetLayerCount {
    std::int32_t count = 0;
    QUOREL_EQ(SetLayerCount);
  };
  // The Host answers this form with the picture's rectangle, which load_image_into_layer puts into
  // sysvars 38..41.
  struct LoadImage {
    std::int32_t layer = 0;
    std::string file_name;
    QUOREL_EQ(LoadImage);
  };
  struct NewLayer {
    std::int32_t width = 0, height = 0, layer = 0;
    QUOREL_EQ(NewLayer);
  };
  // The two-layer forms share one field order: the rectangle and destination layer first, then the
  // source corner and source layer.
  struct CopyRect {
    std::int32_t x = 0, y = 0, w = 0, h = 0, dst_layer = 0, src_x = 0, src_y = 0, src_layer = 0;
    bool with_alpha = false;
    QUOREL_EQ(CopyRect);
  };
  struct CopyRectKeyed {
    std::int32_t x = 0, y = 0, w = 0, h = 0, dst_layer = 0, src_x = 0, src_y = 0, src_layer = 0;
    std::int32_t key_color = 0;  // 0xRRGGBB
    QUOREL_EQ(CopyRectKeyed);
  };
  struct BlendRectAlpha {
    std::int32_t x = 0, y = 0, w = 0, h = 0, dst_layer = 0, src_x = 0, src_y = 0, src_layer = 0;
    QUOREL_EQ(BlendRectAlpha);
  };
  struct FillRect {
    std::int32_t x = 0, y = 0, w = 0, h = 0, layer = 0;
    std::int32_t color = 0;  // 0xRRGGBB
    bool with_alpha = false;
    QUOREL_EQ(FillRect);
  };
  struct HalveRect {
    std::int32_t x = 0, y = 0, w = 0, h = 0, layer = 0;
    QUOREL_EQ(HalveRect);
  };
  struct BlendRectConst {
    std::int32_t x = 0, y = 0, w = 0, h = 0, dst_layer = 0, src_x = 0, src_y = 0, src_layer = 0;
    // Opacity and alpha are single bytes, so they hold only 0..255.
    std::uint8_t opacity = 0;
    QUOREL_EQ(BlendRectConst);
  };
  struct SetAlphaRect {
    std::int32_t x = 0, y = 0, w = 0, h = 0, layer = 0;
    std::uint8_t alpha = 0;
    QUOREL_EQ(SetAlphaRect);
  };
  std::variant<SetLayerCount, LoadImage, NewLayer, CopyRect, CopyRectKeyed, BlendRectAlpha,
               FillRect, HalveRect, BlendRectConst, SetAlphaRect>
      form;
  QUOREL_EQ(LayerCommand);
};

// The answer of a layer command that loads a picture.
struct LayerRect {
  // Read back from the optional that Host::layer_command answers; other layer forms may answer
  // none.
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  QUOREL_EQ(LayerRect);
};

// Forms that name one animation carry a bank and a slot; ResetSlot carries only a slot, and
// StopAll, ClearAll and Refresh carry neither.
struct AnimeCommand {
  struct ResetSlot {
    std::int32_t slot = 0;
    QUOREL_EQ(ResetSlot);
  };
  struct Start {
    std::int32_t bank = 0, slot = 0;
    QUOREL_EQ(Start);
  };
  struct Stop {
    std::int32_t bank = 0, slot = 0;
    QUOREL_EQ(Stop);
  };
  struct Pause {
    std::int32_t bank = 0, slot = 0;
    QUOREL_EQ(Pause);
  };
  struct Resume {
    std::int32_t bank = 0, slot = 0;
    QUOREL_EQ(Resume);
  };
  struct Rewind {
    std::int32_t bank = 0, slot = 0;
    QUOREL_EQ(Rewind);
  };
  struct StopAll {
    QUOREL_EQ(StopAll);
  };
  struct ClearAll {
    QUOREL_EQ(ClearAll);
  };
  struct Mark {
    std::int32_t bank = 0, slot = 0;
    QUOREL_EQ(Mark);
  };
  struct Refresh {
    QUOREL_EQ(Refresh);
  };
  std::variant<ResetSlot, Start, Stop, Pause, Resume, Rewind, StopAll, ClearAll, Mark, Refresh>
      form;
  QUOREL_EQ(AnimeCommand);
};

// Passed to Host::anime_busy; Any names no bank or slot, Slot names exactly one.
struct AnimeQuery {
  struct Any {
    QUOREL_EQ(Any);
  };
  struct Slot {
    std::int32_t bank = 0, slot = 0;
    QUOREL_EQ(Slot);
  };
  std::variant<Any, Slot> form;
  QUOREL_EQ(AnimeQuery);
};

// Sent together with an AudioBus through Host::audio_command; the command itself names no bus. A
// default AudioCommand holds Count with count 0.
struct AudioCommand {
  struct Count {
    std::int32_t count = 0;
    QUOREL_EQ(Count);
  };
  struct Play {
    std::string file_name;
    std::int32_t channel = 0;
    bool looping = false;
    QUOREL_EQ(Play);
  };
  struct Stop {
    std::int32_t channel = 0;
    QUOREL_EQ(Stop);
  };
  struct FadeOut {
    std::int32_t fade_ms = 0, channel = 0;
    QUOREL_EQ(FadeOut);
  };
  struct FadeIn {
    std::int32_t fade_ms = 0, channel = 0;
    QUOREL_EQ(FadeIn);
  };
  struct Pause {
    std::int32_t channel = 0;
    QUOREL_EQ(Pause);
  };
  std::variant<Count, Play, Stop, FadeOut, FadeIn, Pause> form;
  QUOREL_EQ(AudioCommand);
};

// Unlike the other records, Raw holds a vector of VmValue, so comparing two MovieCommands compares
// those values with VmValue's own equality.
struct MovieCommand {
  struct Play {
    std::string file_name;
    QUOREL_EQ(Play);
  };
  struct Scene {
    std::int32_t scene = 0, flags = 0;
    QUOREL_EQ(Scene);
  };
  struct Stop {
    QUOREL_EQ(Stop);
  };
  struct Pause {
    QUOREL_EQ(Pause);
  };
  struct Resume {
    QUOREL_EQ(Resume);
  };
  struct SetParam {
    std::int32_t param = 0;
    QUOREL_EQ(SetParam);
  };
  struct Raw {
    std::int32_t subcmd = 0;
    std::vector<VmValue> args;
    QUOREL_EQ(Raw);
  };
  std::variant<Play, Scene, Stop, Pause, Resume, SetParam, Raw> form;
  QUOREL_EQ(MovieCommand);
};

// FadeRect adds a rectangle and flags to the speed that Fade carries alone; SetMask carries only a
// mask id.
struct TransitionCommand {
  struct Fade {
    std::int32_t speed = 0;
    QUOREL_EQ(Fade);
  };
  struct FadeRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0, flags = 0, speed = 0;
    QUOREL_EQ(FadeRect);
  };
  struct SetMask {
    std::int32_t mask_id = 0;
    QUOREL_EQ(SetMask);
  };
  std::variant<Fade, FadeRect, SetMask> form;
  QUOREL_EQ(TransitionCommand);
};

// Sub5, Sub6 and Sub7 each carry a param and an expr_idx; Sub5 also carries two strings.
struct PortraitCommand {
  struct Load {
    std::string file_name;
    QUOREL_EQ(Load);
  };
  struct Prepare {
    QUOREL_EQ(Prepare);
  };
  struct ShowNow {
    QUOREL_EQ(ShowNow);
  };
  struct HideNow {
    QUOREL_EQ(HideNow);
  };
  struct FadeIn {
    QUOREL_EQ(FadeIn);
  };
  struct FadeOut {
    QUOREL_EQ(FadeOut);
  };
  struct Sub5 {
    std::string ax;
    std::string an_rmt;
    std::int32_t param = 0, expr_idx = 0;
    QUOREL_EQ(Sub5);
  };
  struct Sub6 {
    std::int32_t param = 0, expr_idx = 0;
    QUOREL_EQ(Sub6);
  };
  struct Sub7 {
    std::int32_t param = 0, expr_idx = 0;
    QUOREL_EQ(Sub7);
  };
  std::variant<Load, Prepare, ShowNow, HideNow, FadeIn, FadeOut, Sub5, Sub6, Sub7> form;
  QUOREL_EQ(PortraitCommand);
};

// The numbered forms keep their numbers as variant indexes; Load has none
// and comes last.
struct Map3dCommand {
  // Clear is index 0, so a default-constructed Map3dCommand holds Clear.
  struct Clear {
    QUOREL_EQ(Clear);
  };
  struct Show {
    QUOREL_EQ(Show);
  };
  struct SetPosition {
    std::int32_t x = 0, y = 0, dir = 0;
    QUOREL_EQ(SetPosition);
  };
  struct StepForward {
    QUOREL_EQ(StepForward);
  };
  struct StepBack {
    QUOREL_EQ(StepBack);
  };
  struct TurnLeft {
    QUOREL_EQ(TurnLeft);
  };
  struct TurnRight {
    QUOREL_EQ(TurnRight);
  };
  struct SetMoveMode {
    std::int32_t mode = 0;
    QUOREL_EQ(SetMoveMode);
  };
  struct SetCamera {
    std::int32_t height = 0;
    QUOREL_EQ(SetCamera);
  };
  struct MoveTo {
    std::int32_t x = 0, y = 0, param = 0;
    QUOREL_EQ(MoveTo);
  };
  struct SetCellWalkable {
    std::int32_t x = 0, y = 0;
    bool walkable = false;
    QUOREL_EQ(SetCellWalkable);
  };
  struct TestCell {
    std::int32_t x = 0, y = 0;
    QUOREL_EQ(TestCell);
  };
  struct CheckRegion {
    QUOREL_EQ(CheckRegion);
  };
  struct SetPitch {
    std::int32_t degrees = 0;
    QUOREL_EQ(SetPitch);
  };
  struct ResetPitch {
    QUOREL_EQ(ResetPitch);
  };
  struct SetTimeOfDay {
    std::int32_t code = 0;
    QUOREL_EQ(SetTimeOfDay);
  };
  struct EnableView {
    QUOREL_EQ(EnableView);
  };
  struct DisableView {
    QUOREL_EQ(DisableView);
  };
  struct Nop {
    std::int32_t arg = 0;
    QUOREL_EQ(Nop);
  };
  struct SetSpeed {
    std::int32_t speed = 0;
    QUOREL_EQ(SetSpeed);
  };
  struct SetPitchPercent {
    std::int32_t pitch = 0;
    QUOREL_EQ(SetPitchPercent);
  };
  struct Load {
    std::string file_name;
    QUOREL_EQ(Load);
  };
  // Index examples: Clear 0, SetPosition 2, MoveTo 9, SetPitchPercent 20, Load 21; adding or
  // moving an alternative before Load renumbers every form after it.
  std::variant<Clear, Show, SetPosition, StepForward, StepBack, TurnLeft, TurnRight, SetMoveMode,
               SetCamera, MoveTo, SetCellWalkable, TestCell, CheckRegion, SetPitch, ResetPitch,
               SetTimeOfDay, EnableView, DisableView, Nop, SetSpeed, SetPitchPercent, Load>
      form;
  QUOREL_EQ(Map3dCommand);
};

// Position on the 3D map: grid x, grid y, facing, height offset x10, pitch x100.
struct Map3dPosition {
  // A height of 1.5 is stored as 15 and a pitch of 12.34 as 1234, so each keeps its fraction in an
  // int.
  std::int32_t x = 0, y = 0, facing = 0, height_x10 = 0, pitch_x100 = 0;
  QUOREL_EQ(Map3dPosition);
};

struct LocalTime {
  // Plain calendar fields; NullHost answers them all as 0.
  std::uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  QUOREL_EQ(LocalTime);
};

#undef QUOREL_EQ

}  // namespace quorel
