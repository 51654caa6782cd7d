// Shared set-up of the flag and save family tests: a rig whose stack and
// sysvars are set directly, and one family call made on it.
#pragma once

#include <string>
#include <vector>

#include "fixtures/script/byte_builder.h"
#include "vm/families.h"
#include "vm/flags.h"
#include "vm/vm_rig.h"

namespace quorel::testing {

using fixtures::ByteBuilder;
using fixtures::HostCall;
using Counts = std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t>;
using Values = std::vector<VmValue>;

inline constexpr std::uint64_t kFlagFamilyPc = 0x20;

// A rig in the middle of "main.mes" with the given stack (bottom first).
inline Rig flag_family_rig(EngineProfile profile, Values stack = {}) {
  Rig r(profile);
  r.vm.state.script_name = "main.mes";
  r.vm.state.pc = 0x40;
  r.vm.state.eval_stack = std::move(stack);
  return r;
}

using FlagFamily = Result<void, VmError> (*)(Vm&, const SyscallCall&, Host&);

// Runs one sub-command; answers the error text or "".
inline std::string call_flag_family(Rig& r, FlagFamily family, std::int32_t category,
                                    std::int32_t sub) {
  auto result = family(r.vm, SyscallCall{category, sub, kFlagFamilyPc}, r.host);
  return result ? std::string() : result.error().message();
}

inline std::string flag_underflow(std::string_view label) {
  return "evaluation stack underflow at main.mes+0x20 (" + std::string(label) + ")";
}

// A FLAG file written field by field, independent of the record writer.
struct FlagFileSpec {
  std::string name;
  Values sysvars;
  Bytes flag8;
  std::vector<std::uint16_t> flag16;
  Values globals;
  Bytes mem_buf;
};

inline void put_flag_values(ByteBuilder& b, const Values& values) {
  b.le32(static_cast<std::uint32_t>(values.size()));
  for (const VmValue& v : values) {
    if (v.is_int()) {
      b.int_value(v.to_int());
    } else {
      const Bytes& s = v.str_bytes();
      b.str_value(std::string_view(reinterpret_cast<const char*>(s.data()), s.size()));
    }
  }
}

inline Bytes flag_file_bytes(const FlagFileSpec& f) {
  ByteBuilder b;
  b.name_field(f.name);
  put_flag_values(b, f.sysvars);
  b.le32(static_cast<std::uint32_t>(f.flag8.size())).bytes(f.flag8);
  b.le32(static_cast<std::uint32_t>(f.flag16.size()));
  for (std::uint16_t v : f.flag16) b.le16(v);
  put_flag_values(b, f.globals);
  b.le32(static_cast<std::uint32_t>(f.mem_buf.size())).bytes(f.mem_buf);
  return b.build();
}

}  // namespace quorel::testing
