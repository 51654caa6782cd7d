// Shared set-up of the interpreter tests: a Vm, a recording Host and
// scripts built with the assembler.
#pragma once

#include <ostream>
#include <string>

#include "fixtures/script/mes_assembler.h"
#include "script/mes.h"
#include "vm/recording_host.h"
#include "vm/vm.h"

namespace quorel {
// Readable values in failure messages.
inline void PrintTo(const VmValue& v, std::ostream* os) {
  if (v.is_int()) {
    *os << "Int " << v.to_int();
  } else {
    *os << "Str \"" << v.to_text() << '"';
  }
}
}  // namespace quorel

namespace quorel::testing {

using fixtures::MesAssembler;
using fixtures::RecordingHost;

inline constexpr EngineProfile kGen1 = EngineProfile::QuorelGen1;
inline constexpr EngineProfile kGen23 = EngineProfile::QuorelGen23;
inline constexpr EngineProfile kReview = EngineProfile::VarneEngineReview;

// The skip flag's variable as the scripts name it: index 87 with the skip bit.
inline constexpr std::int32_t kSkip = 87 | 0x4000;

inline MesScript make_script(const MesAssembler& a, std::string name = "main.mes") {
  auto s = parse_mes_header(std::move(name), a.build(), a.layout());
  if (!s) throw std::runtime_error(s.error().message());
  return std::move(s).value();
}

struct Rig {
  explicit Rig(EngineProfile profile = EngineProfile::QuorelGen23) : vm(VmState::create(profile)) {
    vm.state.screen_width = 800;
    vm.state.screen_height = 600;
  }
  void start(const MesAssembler& a, std::string name = "main.mes") {
    vm.start_script(make_script(a, std::move(name)));
  }
  Result<std::uint64_t, VmError> run(std::uint64_t budget = 100000) {
    return vm.run_steps(host, budget);
  }
  // Runs and answers the error text, or "" when the run succeeded.
  std::string run_error(std::uint64_t budget = 100000) {
    auto r = run(budget);
    return r ? std::string() : r.error().message();
  }
  std::vector<VmValue>& stack() { return vm.state.eval_stack; }

  Vm vm;
  RecordingHost host;
};

inline VmValue I(std::int32_t v) { return VmValue::of_int(v); }
inline VmValue S(std::string_view v) { return VmValue::of_str(v); }

}  // namespace quorel::testing
