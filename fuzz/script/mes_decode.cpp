// Raw bytecode under both layouts: whole-script decoding and single
// instructions at every offset, as a jump into the middle of an instruction
// would decode them.
#include <cstddef>
#include <cstdint>

#include "script/opcode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorel::ByteView bytes(data, size);
  for (auto layout : {quorel::MesLayout::OneTable, quorel::MesLayout::TwoTable}) {
    auto all = quorel::decode_all(bytes, layout);
    if (all.ok()) {
      std::uint64_t end = 0;
      for (const auto& in : *all) {
        if (in.offset != end || in.length == 0) __builtin_trap();
        end += in.length;
        (void)quorel::mnemonic(in);
      }
      if (end != size) __builtin_trap();
    } else {
      (void)all.error().message();
    }
    for (std::size_t at = 0; at <= size && at < 4096; ++at) {
      auto in = quorel::decode_instr(bytes, at, layout);
      if (in.ok() && in->offset + in->length > size) __builtin_trap();
    }
  }
  return 0;
}
