// The SYSCALL families, one source file each (cfunc_<name>.cpp), registered
// by category in syscall.cpp. Each follows the conventions of syscall_args.h.
#pragma once

#include "vm/syscall_args.h"

namespace quorel {

Result<void, VmError> cfunc_font(Vm& vm, const SyscallCall& call, Host& host);    // 0x0A
Result<void, VmError> cfunc_value(Vm& vm, const SyscallCall& call, Host& host);   // 0x0B
Result<void, VmError> cfunc_mouse(Vm& vm, const SyscallCall& call, Host& host);   // 0x0C
Result<void, VmError> cfunc_anime(Vm& vm, const SyscallCall& call, Host& host);   // 0x0D
Result<void, VmError> cfunc_flag(Vm& vm, const SyscallCall& call, Host& host);    // 0x0E
Result<void, VmError> cfunc_audio(Vm& vm, const SyscallCall& call, Host& host);   // 0x0F..0x11
Result<void, VmError> cfunc_file(Vm& vm, const SyscallCall& call, Host& host);    // 0x12
Result<void, VmError> cfunc_layer(Vm& vm, const SyscallCall& call, Host& host);   // 0x13
Result<void, VmError> cfunc_sprite(Vm& vm, const SyscallCall& call, Host& host);  // 0x14
Result<void, VmError> cfunc_screen(Vm& vm, const SyscallCall& call, Host& host);  // 0x15
Result<void, VmError> cfunc_script(Vm& vm, const SyscallCall& call, Host& host);  // 0x16
Result<void, VmError> cfunc_movie(Vm& vm, const SyscallCall& call, Host& host);   // 0x18
Result<void, VmError> cfunc_onemes(Vm& vm, const SyscallCall& call, Host& host);  // 0x19
Result<void, VmError> cfunc_ini(Vm& vm, const SyscallCall& call, Host& host);     // 0x1A
Result<void, VmError> cfunc_ui(Vm& vm, const SyscallCall& call, Host& host);      // 0x1B
Result<void, VmError> cfunc_save(Vm& vm, const SyscallCall& call, Host& host);    // 0x1C
Result<void, VmError> cfunc_wait(Vm& vm, const SyscallCall& call, Host& host);    // 0x1D
Result<void, VmError> cfunc_trans(Vm& vm, const SyscallCall& call, Host& host);   // 0x1E
Result<void, VmError> cfunc_exec(Vm& vm, const SyscallCall& call, Host& host);    // 0x1F
Result<void, VmError> cfunc_3d(Vm& vm, const SyscallCall& call, Host& host);      // 0x20

// CFuncExec's category: its host fallback counts under it whatever table
// reached the family.
inline constexpr std::int32_t kExecCategory = 0x1F;
// The backlog family's category.
inline constexpr std::int32_t kBackLogCategory = 0x17;

// Offers sub-command `subcmd` of CFuncExec to the Host with up to
// `arg_count` popped values and the active menu group's choices.
Result<void, VmError> exec_host_fallback(Vm& vm, std::int32_t subcmd, std::size_t arg_count,
                                         Host& host);

// True for an 11-byte "liblary.lib" in any ASCII case.
bool is_library_script_name(std::string_view name);

// Loads a picture into a layer; its answered rectangle goes to sysvars
// 38..41 (x, y, width, height).
void load_image_into_layer(Vm& vm, Host& host, std::int32_t layer, std::string file_name);

// Loads the picture a LoadImage form names into its layer, as
// load_image_into_layer does.
void load_picture(Vm& vm, const SyscallCall& call, Host& host, LayerCommand::LoadImage& form);

// Sends a filled layer form to the runtime.
template <class Form>
void send_layer(Vm&, const SyscallCall&, Host& host, Form& form) {
  host.layer_command(LayerCommand{std::move(form)});
}

// A settings read (value = the default) or write (value = the new value).
struct SettingArgs {
  std::string section;
  std::string key;
  VmValue value;
};
// Pushes the setting, or the default when it has none.
void read_setting(Vm& vm, const SyscallCall& call, Host& host, SettingArgs& form);
void write_setting(Vm& vm, const SyscallCall& call, Host& host, SettingArgs& form);

// Shows or hides the sprite (layer) a popped id names.
template <bool visible>
void set_sprite_visibility(Vm&, const SyscallCall&, Host& host, OneInt& id) {
  host.set_sprite_visible(id.value, visible);
}

// The SYSCALL table of the review profile, called after the dispatcher
// popped the category and the sub-command.
Result<void, VmError> syscall_review(Vm& vm, const SyscallCall& call, Host& host);

}  // namespace quorel
