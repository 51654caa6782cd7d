// .mes bytecode: the opcode table of both header layouts and the decoder of
// single instructions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "script/script_error.h"

namespace quorel {

// Header layout of a .mes file; it also changes the meaning of bytes 0x19-0x1C.
enum class MesLayout : std::uint8_t { OneTable = 0, TwoTable = 1 };

enum class OpKind : std::uint8_t {
  Ret,
  Exit,
  GetFlag8,
  GetFlag16,
  GetSysvar,
  GetGlobal,
  GetLocal,
  GetMem8,
  GetMem16,
  GetMem32,
  TextJis,
  TextAscii,
  RawTextSjis,
  SetFlag8,
  SetFlag16,
  SetSysvar,
  SetGlobal,
  SetLocal,
  SetMem8,
  SetMem16,
  SetMem32,
  Jz,
  Jmp,
  DefProc,
  CallProc,
  Syscall,
  VarneSaveId,
  MsgId,
  DefMenu,
  Newline,
  PushInt,
  PushStr,
  Add,
  Sub,
  Mul,
  Div,
  Mod,
  Rand,
  Land,
  Lor,
  Band,
  Bor,
  Lt,
  Gt,
  Le,
  Ge,
  Eq,
  Ne,
  DebugNop,
  DebugBreak,
  SetLine,
};
inline constexpr std::size_t kOpKindCount = 51;

enum class OperandKind : std::uint8_t { None, Word, Byte, String, InlineText };

// The operand kind of an instruction kind.
OperandKind operand_kind(OpKind kind);
// The opcode byte that encodes `kind` under `layout` (the first of a range for
// RawTextSjis and DebugNop); none for VarneSaveId under OneTable.
std::optional<std::uint8_t> opcode_byte(OpKind kind, MesLayout layout);

// One decoded instruction. `string_operand` points into the decoded bytecode,
// which must outlive the instruction.
struct Instr {
  OpKind kind = OpKind::Ret;
  std::uint8_t byte_operand = 0;
  std::uint32_t word_operand = 0;
  ByteView string_operand;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint8_t opcode = 0;

  // The 32-bit operand as PUSH_INT takes it.
  std::int32_t signed_word() const { return static_cast<std::int32_t>(word_operand); }
  bool operator==(const Instr& o) const {
    return kind == o.kind && byte_operand == o.byte_operand && word_operand == o.word_operand &&
           std::equal(string_operand.begin(), string_operand.end(), o.string_operand.begin(),
                      o.string_operand.end()) &&
           offset == o.offset && length == o.length && opcode == o.opcode;
  }
};

// The mnemonic shown in traces and error labels ("PUSH_INT", "DEBUG_NOP_FA").
std::string_view mnemonic(OpKind kind, std::uint8_t opcode);
inline std::string_view mnemonic(const Instr& instr) { return mnemonic(instr.kind, instr.opcode); }

// Decodes the instruction at `offset`. Allocates nothing.
Result<Instr, ScriptError> decode_instr(ByteView bytecode, std::uint64_t offset, MesLayout layout);
// Decodes from offset 0 to the end; the first error is returned.
Result<std::vector<Instr>, ScriptError> decode_all(ByteView bytecode, MesLayout layout);

}  // namespace quorel
