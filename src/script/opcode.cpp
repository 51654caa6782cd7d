/*
 * Builds, at compile time, one 256-entry byte-to-OpKind table per header layout, plus mnemonic and
 * operand-kind tables indexed by OpKind. decode_instr looks the opcode byte up in its layout's
 * table and then reads whatever operand that kind calls for: a 4-byte word, one byte, or a
 * NUL-terminated string viewed in place inside the bytecode. decode_all repeats this from offset
 * 0, advancing by each instruction's length, and stops at the first error. opcode_byte is the
 * reverse lookup. The two layouts differ only at bytes 0x19-0x1C.
 */
#include "script/opcode.h"

#include <array>
#include <cstring>

#include "common/byte_reader.h"

namespace quorel {
namespace {

// The sentinel cannot collide with a real kind, because every OpKind value is below kOpKindCount
// (51).
constexpr std::uint8_t kNoOp = 0xFF;  // marks a byte that is no opcode

// Byte -> OpKind (as its number) for one layout; kNoOp where no opcode exists.
using OpTable = std::array<std::uint8_t, 256>;

// Bytes that no step below sets keep kNoOp: 0x1D-0x31, 0x44-0x7F, and also 0x1C under OneTable.
constexpr OpTable make_table(MesLayout layout) {
  OpTable t{};
  for (auto& e : t) e = kNoOp;
  // Stores the kind's numeric value, so a table entry can index kOperandKinds and kMnemonics
  // directly.
  auto set = [&t](unsigned byte, OpKind k) { t[byte] = static_cast<std::uint8_t>(k); };
  const OpKind low[] = {
      OpKind::Ret,       OpKind::Exit,      OpKind::GetFlag8, OpKind::GetFlag16, OpKind::GetSysvar,
      OpKind::GetGlobal, OpKind::GetLocal,  OpKind::GetMem8,  OpKind::GetMem16,  OpKind::GetMem32,
      OpKind::TextJis,   OpKind::TextAscii, OpKind::SetFlag8, OpKind::SetFlag16, OpKind::SetSysvar,
      OpKind::SetGlobal, OpKind::SetLocal,  OpKind::SetMem8,  OpKind::SetMem16,  OpKind::SetMem32,
      OpKind::Jz,        OpKind::Jmp,       OpKind::DefProc,  OpKind::CallProc,  OpKind::Syscall};
  // The 25 entries of low become bytes 0x00-0x18 in array order, so inserting an entry shifts
  // every byte after it.
  for (unsigned i = 0; i < sizeof(low) / sizeof(low[0]); ++i) set(i, low[i]);
  // Under TwoTable, VarneSaveId takes 0x19 and pushes MsgId, DefMenu and Newline up by one byte.
  if (layout == MesLayout::OneTable) {
    set(0x19, OpKind::MsgId);
    set(0x1A, OpKind::DefMenu);
    set(0x1B, OpKind::Newline);
  } else {
    set(0x19, OpKind::VarneSaveId);
    set(0x1A, OpKind::MsgId);
    set(0x1B, OpKind::DefMenu);
    set(0x1C, OpKind::Newline);
  }
  // This relies on PushInt through Ne being 18 consecutive OpKind values: 0x32 is PUSH_INT, 0x33
  // is PUSH_STR and 0x43 is NE.
  for (unsigned i = 0x32; i <= 0x43; ++i) {
    set(i, static_cast<OpKind>(static_cast<unsigned>(OpKind::PushInt) + (i - 0x32)));
  }
  // Every byte from 0x80 to 0xF9 starts inline text, and the decoder keeps that lead byte as part
  // of the text.
  for (unsigned i = 0x80; i <= 0xF9; ++i) set(i, OpKind::RawTextSjis);
  // All four bytes share one kind; mnemonic() and Instr::byte_operand tell them apart.
  for (unsigned i = 0xFA; i <= 0xFD; ++i) set(i, OpKind::DebugNop);
  set(0xFE, OpKind::DebugBreak);
  set(0xFF, OpKind::SetLine);
  return t;
}

constexpr OpTable kOneTable = make_table(MesLayout::OneTable);
constexpr OpTable kTwoTable = make_table(MesLayout::TwoTable);

// Indexed by OpKind.
// clang-format off
constexpr std::array<std::string_view, kOpKindCount> kMnemonics = {
    "RET", "EXIT", "GET_FLAG8", "GET_FLAG16", "GET_SYSVAR", "GET_GLOBAL", "GET_LOCAL",
    "GET_MEM8", "GET_MEM16", "GET_MEM32", "TEXT_JIS", "TEXT_ASCII", "RAW_TEXT_SJIS",
    "SET_FLAG8", "SET_FLAG16", "SET_SYSVAR", "SET_GLOBAL", "SET_LOCAL", "SET_MEM8",
    "SET_MEM16", "SET_MEM32", "JZ", "JMP", "DEF_PROC", "CALL_PROC", "SYSCALL",
    "VARNE_SAVE_ID", "MSG_ID", "DEF_MENU", "NEWLINE", "PUSH_INT", "PUSH_STR", "ADD", "SUB",
    "MUL", "DIV", "MOD", "RAND", "LAND", "LOR", "BAND", "BOR", "LT", "GT", "LE", "GE", "EQ",
    "NE", "DEBUG_NOP", "DEBUG_BREAK", "SET_LINE"};
// clang-format on
static_assert(kMnemonics[static_cast<std::size_t>(OpKind::PushInt)] == "PUSH_INT");
static_assert(kMnemonics[static_cast<std::size_t>(OpKind::SetLine)] == "SET_LINE");

// Kinds that are not listed, such as the getters, setters, CallProc, Syscall, the arithmetic and
// comparison kinds and the debug kinds, take no operand bytes.
constexpr OperandKind operand_kind_of(OpKind kind) {
  switch (kind) {
    case OpKind::TextJis:
    case OpKind::TextAscii:
    case OpKind::PushStr:
      return OperandKind::String;
    case OpKind::RawTextSjis:
      return OperandKind::InlineText;
    case OpKind::Jz:
    case OpKind::Jmp:
    case OpKind::DefProc:
    case OpKind::VarneSaveId:
    case OpKind::MsgId:
    case OpKind::DefMenu:
    case OpKind::PushInt:
      return OperandKind::Word;
    case OpKind::Newline:
      return OperandKind::Byte;
    default:
      return OperandKind::None;
  }
}

// The decoder looks operand kinds up per instruction; a table keeps that
// off the interpreter's hot path.
constexpr std::array<OperandKind, kOpKindCount> kOperandKinds = [] {
  std::array<OperandKind, kOpKindCount> t{};
  // Walks every enum value from 0 to kOpKindCount - 1 once at compile time.
  for (std::size_t i = 0; i < kOpKindCount; ++i) t[i] = operand_kind_of(static_cast<OpKind>(i));
  return t;
}();

}  // namespace

// An out-of-range kind answers None instead of reading past the end of the table.
OperandKind operand_kind(OpKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < kOpKindCount ? kOperandKinds[i] : OperandKind::None;
}

// Scans upward from byte 0, so it returns the lowest byte of a range, e.g. 0x80 for RawTextSjis
// and 0xFA for DebugNop.
std::optional<std::uint8_t> opcode_byte(OpKind kind, MesLayout layout) {
  const OpTable& t = layout == MesLayout::OneTable ? kOneTable : kTwoTable;
  for (unsigned b = 0; b < 256; ++b) {
    if (t[b] == static_cast<std::uint8_t>(kind)) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

std::string_view mnemonic(OpKind kind, std::uint8_t opcode) {
  // The four debug no-op bytes share one kind; the name is chosen by the byte, and any other byte
  // gets the plain name.
  if (kind == OpKind::DebugNop) {
    switch (opcode) {
      case 0xFA:
        return "DEBUG_NOP_FA";
      case 0xFB:
        return "DEBUG_NOP_FB";
      case 0xFC:
        return "DEBUG_NOP_FC";
      case 0xFD:
        return "DEBUG_NOP_FD";
      default:
        return "DEBUG_NOP";
    }
  }
  const auto i = static_cast<std::size_t>(kind);
  // A kind outside the table is shown as "UNKNOWN".
  return i < kMnemonics.size() ? kMnemonics[i] : std::string_view("UNKNOWN");
}

Result<Instr, ScriptError> decode_instr(ByteView bytecode, std::uint64_t offset, MesLayout layout) {
  const std::uint64_t size = bytecode.size();
  // The check also covers empty bytecode, and the EOF is reported at the requested offset.
  if (offset >= size) return Err{ScriptError::unexpected_eof(offset)};
  const std::uint8_t* data = bytecode.data();
  const std::uint8_t op = data[offset];
  const OpTable& table = layout == MesLayout::OneTable ? kOneTable : kTwoTable;
  const std::uint8_t k = table[op];
  if (k == kNoOp) return Err{ScriptError::unknown_opcode(op, offset)};

  Instr in;
  in.kind = static_cast<OpKind>(k);
  in.offset = offset;
  in.opcode = op;
  // k is already known to be below kOpKindCount here, so the table is indexed without a bounds
  // check.
  switch (kOperandKinds[k]) {
    case OperandKind::None:
      in.length = 1;
      // The debug byte is kept so that a trace can tell 0xFA-0xFD apart.
      if (in.kind == OpKind::DebugNop) in.byte_operand = op;
      break;
    case OperandKind::Word: {
      // offset < size holds here, so the subtraction cannot wrap. For example, size 10 and offset
      // 6 leave 3 bytes, fewer than 4, so EOF is reported at offset 7.
      if (size - offset - 1 < 4) return Err{ScriptError::unexpected_eof(offset + 1)};
      in.word_operand = read_u32be(bytecode, offset + 1);
      in.length = 5;
      break;
    }
    case OperandKind::Byte:
      if (size - offset - 1 < 1) return Err{ScriptError::unexpected_eof(offset + 1)};
      in.byte_operand = data[offset + 1];
      in.length = 2;
      break;
    case OperandKind::String:
    case OperandKind::InlineText: {
      // Inline text starts with the opcode byte itself.
      const std::uint64_t start = in.kind == OpKind::RawTextSjis ? offset : offset + 1;
      // A String opcode in the very last byte leaves nothing to scan, so memchr is skipped and the
      // string counts as unterminated.
      const void* nul = start < size
                            ? std::memchr(data + start, 0, static_cast<std::size_t>(size - start))
                            : nullptr;
      if (nul == nullptr) return Err{ScriptError::unterminated_string(op, offset)};
      const auto end = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(nul) - data);
      in.string_operand =
          bytecode.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
      // The length covers the opcode, the text and the NUL. TEXT_ASCII at 10 with "AB\0" gives
      // start 11, NUL at 13, a 2-byte operand and length 4; raw text 0x82 0xA0 0x00 at 10 gives a
      // 2-byte operand and length 3.
      in.length = end + 1 - offset;
      break;
    }
  }
  return in;
}

Result<std::vector<Instr>, ScriptError> decode_all(ByteView bytecode, MesLayout layout) {
  std::vector<Instr> out;
  // The capacity is capped at 4096, so a large script does not reserve one slot per byte up front.
  out.reserve(std::min<std::size_t>(bytecode.size(), 4096));
  std::uint64_t offset = 0;
  while (offset < bytecode.size()) {
    QUOREL_TRY(Instr in, decode_instr(bytecode, offset, layout));
    // Every decoded length is at least 1, so the loop always advances and ends.
    offset += in.length;
    out.push_back(in);
  }
  return out;
}

}  // namespace quorel
