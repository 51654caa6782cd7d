// Script files as they come from game folders: the layout decision, then the
// validation the game-directory report runs.
#include <cstddef>
#include <cstdint>

#include "script/mes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorel::ByteView bytes(data, size);
  auto script = quorel::load_mes("fuzz.mes", bytes);
  if (script.ok()) {
    // A loaded script always decodes to its end.
    if (!quorel::decode_all(script->bytecode, script->layout).ok()) __builtin_trap();
    (void)quorel::validate_script(*script);
    (void)script->name.size();
  } else {
    (void)script.error().message();
  }
  for (auto layout : {quorel::MesLayout::OneTable, quorel::MesLayout::TwoTable}) {
    auto header = quorel::parse_mes_header("fuzz.mes", bytes, layout);
    if (header.ok()) (void)quorel::validate_script(*header);
  }
  return 0;
}
