// The script lines collected for live translation: any bytecode, in either
// layout and any text encoding, gives lines that hold a letter, never the
// same line twice in a row, and stops past its limit.
#include <cstddef>
#include <cstdint>

#include "runtime/script_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  if (size < 1) return 0;
  MesScript script;
  script.name = "fuzz.mes";
  script.layout = (data[0] & 1) ? MesLayout::TwoTable : MesLayout::OneTable;
  script.bytecode.assign(data + 1, data + size);
  const TextEncoding encoding = static_cast<TextEncoding>((data[0] >> 1) % 6);
  const auto lines = collect_script_lines(script, encoding);
  if (lines.size() > kScriptLineCollectionLimit + 1) __builtin_trap();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!has_letter(lines[i])) __builtin_trap();
    if (i > 0 && lines[i] == lines[i - 1]) __builtin_trap();
  }
  return 0;
}
