// Everything the script interpreter keeps across a save and a load.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"
#include "encoding/encoding.h"
#include "vm/save.h"
#include "vm/value.h"
#include "vm/vm_error.h"

namespace quorel {

enum class EngineProfile : std::uint8_t { QuorelGen1 = 0, QuorelGen23 = 1, VarneEngineReview = 2 };
enum class AudioBus : std::uint8_t { Music = 0, Effect = 1, HEffect = 2, Voice = 3 };
enum class CallKind : std::uint8_t { ScriptCall = 0, LibraryLoad = 1, Procedure = 2 };

// What a WaitEffect waits for. The variant index is the stored number.
struct EffectWaitKind {
  struct ScreenFade {
    bool operator==(const ScreenFade&) const = default;
  };
  struct Transition {
    bool operator==(const Transition&) const = default;
  };
  struct AnimeSlot {
    std::int32_t bank = 0;
    std::int32_t slot = 0;
    bool operator==(const AnimeSlot&) const = default;
  };
  struct AnimeAll {
    bool operator==(const AnimeAll&) const = default;
  };
  struct Custom {
    std::int32_t value = 0;
    bool operator==(const Custom&) const = default;
  };
  enum class Kind : std::uint8_t { ScreenFade, Transition, AnimeSlot, AnimeAll, Custom };
  using Variant = std::variant<ScreenFade, Transition, AnimeSlot, AnimeAll, Custom>;

  Variant value;

  EffectWaitKind() = default;
  template <class T, class = std::enable_if_t<std::is_constructible_v<Variant, T&&> &&
                                              !std::is_same_v<std::decay_t<T>, EffectWaitKind>>>
  EffectWaitKind(T&& v) : value(std::forward<T>(v)) {}

  Kind kind() const { return static_cast<Kind>(value.index()); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  bool operator==(const EffectWaitKind&) const = default;
};

struct MenuChoiceInfo {
  std::int32_t choice_id = 0;
  std::string label;  // UTF-8
  bool operator==(const MenuChoiceInfo&) const = default;
};

// Why the interpreter is not running. The variant index is the stored number.
struct WaitState {
  struct Running {
    bool operator==(const Running&) const = default;
  };
  struct WaitKey {
    bool operator==(const WaitKey&) const = default;
  };
  struct WaitSelect {
    std::int32_t group_id = 0;
    std::vector<MenuChoiceInfo> choices;
    bool operator==(const WaitSelect&) const = default;
  };
  struct WaitTimer {
    std::uint32_t duration_ms = 0;
    std::uint32_t elapsed_ms = 0;
    bool skippable = false;
    bool pump_anim = false;
    bool operator==(const WaitTimer&) const = default;
  };
  struct WaitEffect {
    EffectWaitKind kind;
    bool operator==(const WaitEffect&) const = default;
  };
  struct WaitMovie {
    bool operator==(const WaitMovie&) const = default;
  };
  struct WaitVoice {
    std::int32_t channel = 0;
    bool operator==(const WaitVoice&) const = default;
  };
  struct Wait3DMap {
    bool operator==(const Wait3DMap&) const = default;
  };
  struct Yield {
    bool operator==(const Yield&) const = default;
  };
  struct Halted {
    bool operator==(const Halted&) const = default;
  };
  enum class Kind : std::uint8_t {
    Running,
    WaitKey,
    WaitSelect,
    WaitTimer,
    WaitEffect,
    WaitMovie,
    WaitVoice,
    Wait3DMap,
    Yield,
    Halted,
  };
  using Variant = std::variant<Running, WaitKey, WaitSelect, WaitTimer, WaitEffect, WaitMovie,
                               WaitVoice, Wait3DMap, Yield, Halted>;

  Variant value;

  WaitState() = default;
  template <class T, class = std::enable_if_t<std::is_constructible_v<Variant, T&&> &&
                                              !std::is_same_v<std::decay_t<T>, WaitState>>>
  WaitState(T&& v) : value(std::forward<T>(v)) {}

  Kind kind() const { return static_cast<Kind>(value.index()); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  bool running() const { return value.index() == 0; }
  bool operator==(const WaitState&) const = default;
};

struct CallFrame {
  CallKind kind = CallKind::ScriptCall;
  std::string script_name;
  std::uint64_t return_pc = 0;
  std::vector<VmValue> locals;
  bool operator==(const CallFrame&) const = default;
};

struct ProcDescriptor {
  std::int32_t proc_id = 0;
  std::string script_name;
  std::uint64_t start_pc = 0;
  std::uint64_t end_pc = 0;
  std::uint64_t arg_count = 0;
  bool operator==(const ProcDescriptor&) const = default;
};

struct MenuEntry {
  std::int32_t choice_id = 0;
  std::string script_name;
  std::uint64_t start_pc = 0;
  std::uint64_t end_pc = 0;
  std::string label;  // UTF-8
  bool operator==(const MenuEntry&) const = default;
};

// One laid-out piece of script text handed to the host.
struct TextEvent {
  std::string text;  // decoded for display
  Bytes raw_cp932;   // the script bytes, unchanged
  bool is_fullwidth = false;
  bool is_newline = false;
  std::int32_t msg_id = 0;
  std::int32_t target_layer = 0;
  std::int32_t cursor_x = 0;
  std::int32_t cursor_y = 0;
  std::int32_t font_size = 0;
  std::uint32_t color_rgb = 0;
  std::int32_t box_left = 0;
  std::int32_t box_top = 0;
  std::int32_t box_right = 0;
  std::int32_t box_bottom = 0;
  bool operator==(const TextEvent&) const = default;
};

struct BacklogEntry {
  Bytes raw_bytes;  // script bytes and marker bytes
  std::string text;
  std::optional<std::string> voice;
  bool closed = false;
  bool operator==(const BacklogEntry&) const = default;
};

// Limits of the numbered stores: the highest index (or byte offset) written.
inline constexpr std::int32_t kStoreIndexMax = 0xFFFFF;
inline constexpr std::int32_t kMem16OffsetMax = 0xFFFFE;
inline constexpr std::int32_t kMem32OffsetMax = 0xFFFFC;
inline constexpr std::size_t kSysvarInitialCount = 64;
inline constexpr std::uint64_t kRngInitialState = 0x9e3779b97f4a7c15ull;

struct VmState {
  EngineProfile profile = EngineProfile::QuorelGen1;
  bool gen1_movie_v0 = false;
  TextEncoding text_encoding = TextEncoding::ShiftJis;
  std::int32_t screen_width = 0;
  std::int32_t screen_height = 0;
  std::string script_name;
  std::uint64_t pc = 0;
  std::vector<VmValue> eval_stack;  // top is the last element
  std::vector<CallFrame> call_stack;
  std::map<std::int32_t, ProcDescriptor> procs;
  std::int32_t active_menu_group = 0;
  std::map<std::int32_t, std::vector<MenuEntry>> menu_groups;
  Bytes flag8;
  std::vector<std::uint16_t> flag16;
  std::vector<VmValue> sysvars;
  std::vector<VmValue> globals;
  std::vector<VmValue> locals;
  Bytes mem_buf;
  Bytes file_buf;
  std::uint64_t backlog_capacity = 64;
  std::vector<BacklogEntry> backlog;
  OneMesBitset one_mes;
  SaveMetadataTable save_metadata;
  std::uint64_t rng_state = kRngInitialState;
  std::int32_t current_line = 0;
  WaitState wait_state;
  bool halted_by_exit = false;
  std::vector<TextEvent> text_events;
  std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t> unhandled_syscalls;
  std::map<std::string, std::int32_t> varne_111_step;
  std::map<std::string, std::uint64_t> movepanel_step;
  std::uint64_t fob_schedule_step = 0;
  bool pending_text_clear = false;

  // The initial state of a game of the given profile (64 sysvars with the
  // message-box defaults; text mode 87 at index 50, or 55 for the review
  // profile).
  static VmState create(EngineProfile profile);

  // Value stores. A negative index reads as Int 0 and makes a write do
  // nothing; writes grow the store up to index kStoreIndexMax.
  VmValue get_sysvar(std::int32_t index) const;
  VmValue get_global(std::int32_t index) const;
  VmValue get_local(std::int32_t index) const;
  void set_sysvar(std::int32_t index, VmValue value);
  void set_global(std::int32_t index, VmValue value);
  void set_local(std::int32_t index, VmValue value);
  // The integer form of a sysvar without copying a Str.
  std::int32_t sysvar_int(std::int32_t index) const;

  std::int32_t get_flag8(std::int32_t index) const;   // 0..255
  std::int32_t get_flag16(std::int32_t index) const;  // 0..65535
  void set_flag8(std::int32_t index, std::int32_t value);
  void set_flag16(std::int32_t index, std::int32_t value);

  std::int32_t get_mem8(std::int32_t offset) const;
  std::int32_t get_mem16(std::int32_t offset) const;
  std::int32_t get_mem32(std::int32_t offset) const;
  void set_mem8(std::int32_t offset, std::int32_t value);
  void set_mem16(std::int32_t offset, std::int32_t value);
  void set_mem32(std::int32_t offset, std::int32_t value);

  // Pops from eval_stack. `label` names what is popped ("SET_SYSVAR",
  // "CFuncFont(0).name") and `pc` is the offset of the executing
  // instruction; both only feed the StackUnderflow error.
  Result<VmValue, VmError> pop_value(std::string_view label, std::uint64_t pc);
  // The integer form of the popped value (a Str pops as 0).
  Result<std::int32_t, VmError> pop_int(std::string_view label, std::uint64_t pc);
  // The text form of the popped value.
  Result<std::string, VmError> pop_text(std::string_view label, std::uint64_t pc);
  // At most n values, top first; stops early at an empty stack.
  std::vector<VmValue> pop_args(std::size_t n);

  // Adds 1 to the (category, subcmd) count of unhandled system calls.
  void count_unhandled(std::int32_t category, std::int32_t subcmd);

  // Indices of the system variables whose number depends on the profile.
  std::int32_t text_mode_index() const;
  std::int32_t msg_id_index() const;

  bool operator==(const VmState&) const = default;
};

}  // namespace quorel
