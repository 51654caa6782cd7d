// Failures of reading a .mes script: header, decoding and validation.
#pragma once

#include <cstdint>
#include <string>

namespace quorel {

// One value type serves every failure kind; the fields a kind does not use keep their defaults, so
// the defaulted == compares errors of the same kind on their meaningful fields.
struct ScriptError {
  enum class Kind : std::uint8_t {
    InvalidHeader,
    UnexpectedEof,
    UnknownOpcode,
    UnterminatedString,
    InvalidBranchTarget,
    InvalidHeaderOffset,
  };
  // InvalidHeader is the default, which lets invalid_header set only the detail text.
  Kind kind = Kind::InvalidHeader;
  std::string detail;              // InvalidHeader: the header message
  std::uint64_t offset = 0;        // bytecode offset of the failing instruction (or EOF point)
  std::uint8_t opcode = 0;         // raw opcode byte
  // A table entry whose target lies outside the bytecode shares this field with a bad branch
  // target.
  std::uint32_t value = 0;         // branch target or table entry
  std::uint64_t bytecode_len = 0;  // InvalidBranchTarget, InvalidHeaderOffset
  std::uint64_t index = 0;         // InvalidHeaderOffset: table index

  std::string message() const;
  bool operator==(const ScriptError&) const = default;

  // The kind is left at its InvalidHeader default.
  static ScriptError invalid_header(std::string message) {
    ScriptError e;
    e.detail = std::move(message);
    return e;
  }
  static ScriptError unexpected_eof(std::uint64_t offset) {
    ScriptError e;
    e.kind = Kind::UnexpectedEof;
    e.offset = offset;
    return e;
  }
  static ScriptError unknown_opcode(std::uint8_t opcode, std::uint64_t offset) {
    ScriptError e;
    e.kind = Kind::UnknownOpcode;
    e.opcode = opcode;
    e.offset = offset;
    return e;
  }
  static ScriptError unterminated_string(std::uint8_t opcode, std::uint64_t offset) {
    ScriptError e;
    e.kind = Kind::UnterminatedString;
    e.opcode = opcode;
    e.offset = offset;
    return e;
  }
  // Records both the bad target and the bytecode length, so the message can show how far out of
  // range the target is.
  static ScriptError invalid_branch_target(std::uint32_t target, std::uint8_t opcode,
                                           std::uint64_t offset, std::uint64_t bytecode_len) {
    ScriptError e;
    e.kind = Kind::InvalidBranchTarget;
    e.value = target;
    e.opcode = opcode;
    e.offset = offset;
    e.bytecode_len = bytecode_len;
    return e;
  }
  // No offset or opcode is set, because a header entry belongs to no instruction.
  static ScriptError invalid_header_offset(std::uint64_t index, std::uint32_t value,
                                           std::uint64_t bytecode_len) {
    ScriptError e;
    e.kind = Kind::InvalidHeaderOffset;
    e.index = index;
    e.value = value;
    e.bytecode_len = bytecode_len;
    return e;
  }
};

}  // namespace quorel
