// The SYSCALL families, one source file each (cfunc_<name>.cpp), registered
// by category in syscall.cpp. Each follows the conventions of syscall_args.h.
#pragma once

#include "vm/syscall_args.h"

namespace quorel {

Result<void, VmError> cfunc_font(Vm& vm, const SyscallCall& call, Host& host);     // 0x0A
Result<void, VmError> cfunc_value(Vm& vm, const SyscallCall& call, Host& host);    // 0x0B
Result<void, VmError> cfunc_mouse(Vm& vm, const SyscallCall& call, Host& host);    // 0x0C
Result<void, VmError> cfunc_anime(Vm& vm, const SyscallCall& call, Host& host);    // 0x0D
Result<void, VmError> cfunc_flag(Vm& vm, const SyscallCall& call, Host& host);     // 0x0E
Result<void, VmError> cfunc_audio(Vm& vm, const SyscallCall& call, Host& host);    // 0x0F..0x11
Result<void, VmError> cfunc_file(Vm& vm, const SyscallCall& call, Host& host);     // 0x12
Result<void, VmError> cfunc_layer(Vm& vm, const SyscallCall& call, Host& host);    // 0x13
Result<void, VmError> cfunc_sprite(Vm& vm, const SyscallCall& call, Host& host);   // 0x14
Result<void, VmError> cfunc_screen(Vm& vm, const SyscallCall& call, Host& host);   // 0x15
Result<void, VmError> cfunc_script(Vm& vm, const SyscallCall& call, Host& host);   // 0x16
Result<void, VmError> cfunc_movie(Vm& vm, const SyscallCall& call, Host& host);    // 0x18
Result<void, VmError> cfunc_onemes(Vm& vm, const SyscallCall& call, Host& host);   // 0x19
Result<void, VmError> cfunc_ini(Vm& vm, const SyscallCall& call, Host& host);      // 0x1A
Result<void, VmError> cfunc_ui(Vm& vm, const SyscallCall& call, Host& host);       // 0x1B
Result<void, VmError> cfunc_save(Vm& vm, const SyscallCall& call, Host& host);     // 0x1C
Result<void, VmError> cfunc_wait(Vm& vm, const SyscallCall& call, Host& host);     // 0x1D
Result<void, VmError> cfunc_trans(Vm& vm, const SyscallCall& call, Host& host);    // 0x1E
Result<void, VmError> cfunc_3d(Vm& vm, const SyscallCall& call, Host& host);       // 0x20

}  // namespace quorel
