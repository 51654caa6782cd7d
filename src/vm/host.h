// What the script VM needs of the engine: every picture, sound, file and
// input request leaves the VM through one of these operations. A Host is
// handed to each VM call that may need it and is never kept between calls;
// its operations must not call back into the VM.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "script/mes.h"
#include "vm/host_commands.h"
#include "vm/state.h"
#include "vm/value.h"
#include "vm/vm_error.h"

namespace quorel {

// Answer of the pass-through system calls.
struct HostSyscallResult {
  struct Handled {
    std::optional<VmValue> value;  // pushed when present
    bool operator==(const Handled&) const = default;
  };
  struct Wait {
    WaitState state;  // replaces the VM's wait state
    bool operator==(const Wait&) const = default;
  };
  struct Unhandled {
    bool operator==(const Unhandled&) const = default;
  };
  std::variant<Handled, Wait, Unhandled> value;
  bool operator==(const HostSyscallResult&) const = default;
};

// Text arguments are UTF-8; byte arguments are raw script bytes. The order
// of the operations is part of the interface.
class Host {
 public:
  virtual ~Host() = default;

  virtual Result<MesScript, VmError> load_script(ByteView name) = 0;
  virtual std::optional<Bytes> read_data_file(const std::string& name) = 0;
  virtual bool write_data_file(const std::string& name, ByteView bytes) = 0;
  virtual std::optional<Bytes> read_save_file(const std::string& name) = 0;
  virtual bool write_save_file(const std::string& name, ByteView bytes) = 0;
  virtual std::optional<Bytes> capture_screen(std::uint32_t width, std::uint32_t height) = 0;
  virtual void show_text(const TextEvent& event) = 0;
  virtual void notify_msg_id(std::int32_t msg_id) = 0;
  virtual void set_font(const std::string& name, std::int32_t style) = 0;
  virtual void mouse_command(const MouseCommand& command) = 0;
  // (y << 16) | (x & 0xFFFF)
  virtual std::int32_t mouse_position() = 0;
  virtual void anime_command(const AnimeCommand& command) = 0;
  virtual bool anime_busy(const AnimeQuery& query) = 0;
  virtual void audio_command(AudioBus bus, const AudioCommand& command) = 0;
  // A negative channel asks about any channel of the bus.
  virtual bool audio_busy(AudioBus bus, std::int32_t channel, bool flag) = 0;
  virtual std::optional<LayerRect> layer_command(const LayerCommand& command) = 0;
  virtual void set_sprite_visible(std::int32_t sprite_id, bool visible) = 0;
  virtual void screen_command(const ScreenCommand& command) = 0;
  virtual bool screen_curtain_visible() = 0;
  virtual void transition_command(const TransitionCommand& command) = 0;
  virtual void movie_command(const MovieCommand& command) = 0;
  virtual bool movie_playing() = 0;
  virtual VmValue ini_get(const std::string& section, const std::string& key,
                          const VmValue& default_value) = 0;
  virtual void ini_set(const std::string& section, const std::string& key, VmValue value) = 0;
  // A scan code, or 256 decide, 257 cancel, 258 shift, 259 ctrl.
  virtual bool key_state(std::int32_t key) = 0;
  virtual void request_redraw() = 0;
  virtual LocalTime local_time() = 0;
  virtual void map3d_display(std::uint8_t code, std::int32_t value) = 0;
  virtual void portrait_command(const PortraitCommand& command) = 0;
  virtual std::optional<std::int32_t> map3d_command(const Map3dCommand& command) = 0;
  virtual std::optional<Map3dPosition> map3d_position() = 0;
  virtual std::uint64_t bump_title_counter() = 0;
  virtual std::optional<WaitState> title_menu(std::int32_t new_game_choice_id) = 0;
  virtual HostSyscallResult exec_syscall(std::int32_t subcmd, const std::vector<VmValue>& args,
                                         std::int32_t group_id,
                                         const std::vector<MenuChoiceInfo>& choices) = 0;
  virtual HostSyscallResult fallback_syscall(std::int32_t category, std::int32_t subcmd,
                                             std::vector<VmValue>& eval_stack) = 0;
};

// A Host without an engine behind it: every question gets the empty answer
// (none, false, Int 0, a not-loaded script, an unhandled call), so scripts
// run without drawing, playing or storing anything.
class NullHost : public Host {
 public:
  Result<MesScript, VmError> load_script(ByteView name) override;
  std::optional<Bytes> read_data_file(const std::string&) override { return std::nullopt; }
  bool write_data_file(const std::string&, ByteView) override { return false; }
  std::optional<Bytes> read_save_file(const std::string&) override { return std::nullopt; }
  bool write_save_file(const std::string&, ByteView) override { return false; }
  std::optional<Bytes> capture_screen(std::uint32_t, std::uint32_t) override {
    return std::nullopt;
  }
  void show_text(const TextEvent&) override {}
  void notify_msg_id(std::int32_t) override {}
  void set_font(const std::string&, std::int32_t) override {}
  void mouse_command(const MouseCommand&) override {}
  std::int32_t mouse_position() override { return 0; }
  void anime_command(const AnimeCommand&) override {}
  bool anime_busy(const AnimeQuery&) override { return false; }
  void audio_command(AudioBus, const AudioCommand&) override {}
  bool audio_busy(AudioBus, std::int32_t, bool) override { return false; }
  std::optional<LayerRect> layer_command(const LayerCommand&) override { return std::nullopt; }
  void set_sprite_visible(std::int32_t, bool) override {}
  void screen_command(const ScreenCommand&) override {}
  bool screen_curtain_visible() override { return false; }
  void transition_command(const TransitionCommand&) override {}
  void movie_command(const MovieCommand&) override {}
  bool movie_playing() override { return false; }
  VmValue ini_get(const std::string&, const std::string&, const VmValue&) override {
    return VmValue::of_int(0);
  }
  void ini_set(const std::string&, const std::string&, VmValue) override {}
  bool key_state(std::int32_t) override { return false; }
  void request_redraw() override {}
  LocalTime local_time() override { return {}; }
  void map3d_display(std::uint8_t, std::int32_t) override {}
  void portrait_command(const PortraitCommand&) override {}
  std::optional<std::int32_t> map3d_command(const Map3dCommand&) override { return std::nullopt; }
  std::optional<Map3dPosition> map3d_position() override { return std::nullopt; }
  std::uint64_t bump_title_counter() override { return 0; }
  std::optional<WaitState> title_menu(std::int32_t) override { return std::nullopt; }
  HostSyscallResult exec_syscall(std::int32_t, const std::vector<VmValue>&, std::int32_t,
                                 const std::vector<MenuChoiceInfo>&) override {
    return {HostSyscallResult::Unhandled{}};
  }
  HostSyscallResult fallback_syscall(std::int32_t, std::int32_t, std::vector<VmValue>&) override {
    return {HostSyscallResult::Unhandled{}};
  }
};

}  // namespace quorel
