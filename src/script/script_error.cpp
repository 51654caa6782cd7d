/*
 * Renders a ScriptError as one readable line, reading only the fields that its kind fills in.
 * Offsets, opcodes, targets and lengths are printed in hexadecimal, while the table index is
 * printed in decimal.
 */
#include "script/script_error.h"

#include "common/format.h"

namespace quorel {

std::string ScriptError::message() const {
  switch (kind) {
    case Kind::InvalidHeader:
      return "invalid .mes header: " + detail;
    case Kind::UnexpectedEof:
      return format("unexpected EOF at offset 0x{:x}", offset);
    case Kind::UnknownOpcode:
      return format("unknown opcode 0x{:02x} at offset 0x{:x}", opcode, offset);
    case Kind::UnterminatedString:
      return format("unterminated string for opcode 0x{:02x} at offset 0x{:x}", opcode, offset);
    case Kind::InvalidBranchTarget:
      return format(
          "invalid branch/block target 0x{:x} for opcode 0x{:02x} at offset 0x{:x} (bytecode len "
          "0x{:x})",
          value, opcode, offset, bytecode_len);
    case Kind::InvalidHeaderOffset:
      return format("invalid header offset table entry [{}] = 0x{:x} (bytecode len 0x{:x})", index,
                    value, bytecode_len);
  }
  // Reached only when kind holds a value that is none of the listed enumerators.
  return "invalid .mes script";
}

}  // namespace quorel
