/*
 * Checks decode_instr and decode_all on bytecode written by hand or by MesAssembler. The tests
 * cover which bytes are opcodes in each layout, how operands are read, the errors for truncated or
 * unknown input, and the texts of mnemonics and errors. Each case compares the decoded Instr's
 * kind, offset, length, opcode and operand, or the ScriptError it returns, with exact values.
 */
#include "script/opcode.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/script/mes_assembler.h"

namespace quorel {
namespace {

using fixtures::MesAssembler;

Bytes bytes_of(std::initializer_list<int> v) {
  Bytes b;
  // The values are taken as int so literals such as 0xFF need no casts, and each is cut to its low
  // byte.
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

std::string text_of(ByteView v) { return std::string(v.begin(), v.end()); }

constexpr MesLayout kLayouts[] = {MesLayout::OneTable, MesLayout::TwoTable};

// The assembler can write every instruction kind the layout has, and the
// decoder reads each back as the same kind with the same operand.
TEST(Opcode, EveryKindAssemblesAndDecodesInBothLayouts) {
  for (MesLayout layout : kLayouts) {
    for (std::size_t k = 0; k < kOpKindCount; ++k) {
      const auto kind = static_cast<OpKind>(k);
      // VarneSaveId exists only in the two-table layout; the one-table assembler throws on it.
      if (kind == OpKind::VarneSaveId && layout == MesLayout::OneTable) continue;
      SCOPED_TRACE(std::string(mnemonic(kind, 0xFA)) + " layout " +
                   std::to_string(static_cast<int>(layout)));
      MesAssembler a(layout);
      switch (operand_kind(kind)) {
        case OperandKind::None:
          if (kind == OpKind::DebugNop) {
            // DEBUG_NOP is written with a chosen byte, 0xFC, which the decoder reports as
            // byte_operand.
            a.debug_nop(0xFC);
          } else {
            a.op(kind);
          }
          break;
        case OperandKind::Word:
          // All four bytes differ, so a wrong byte order would decode to a different value.
          a.op(kind, 0x01020304);
          break;
        case OperandKind::Byte:
          a.op(kind, 7);
          break;
        case OperandKind::String:
          a.op(kind, std::string_view("ab"));
          break;
        case OperandKind::InlineText:
          a.op(kind, std::string_view("\x82\xa0"));
          break;
      }
      const Bytes code = a.bytecode();
      auto r = decode_instr(code, 0, layout);
      ASSERT_TRUE(r.ok()) << r.error().message();
      EXPECT_EQ(r->kind, kind);
      // A length equal to the whole code means the decoder consumed every byte the assembler
      // wrote, string terminators included.
      EXPECT_EQ(r->length, code.size());
      switch (operand_kind(kind)) {
        case OperandKind::Word:
          EXPECT_EQ(r->word_operand, 0x01020304u);
          break;
        case OperandKind::Byte:
          EXPECT_EQ(r->byte_operand, 7);
          break;
        case OperandKind::String:
          EXPECT_EQ(text_of(r->string_operand), "ab");
          break;
        case OperandKind::InlineText:
          EXPECT_EQ(text_of(r->string_operand), "\x82\xa0");
          break;
        case OperandKind::None:
          if (kind == OpKind::DebugNop) {
            EXPECT_EQ(r->byte_operand, 0xFC);
          }
          break;
      }
    }
  }
}

TEST(Opcode, AssemblerRefusesTheSaveIdInTheOneTableLayout) {
  MesAssembler a(MesLayout::OneTable);
  EXPECT_THROW(a.save_id(1), std::invalid_argument);
  EXPECT_THROW(a.jmp("nowhere").bytecode(), std::invalid_argument);
}

struct LayoutByteCase {
  std::uint8_t byte;
  MesLayout layout;
  std::optional<OpKind> kind;  // none: no opcode
};

TEST(Opcode, BytesNineteenToTwentyEightDependOnTheLayout) {
  // In the two-table layout 0x19 is the save id, and MsgId, DefMenu and Newline each sit one byte
  // higher than in the one-table layout.
  const LayoutByteCase cases[] = {
      {0x19, MesLayout::OneTable, OpKind::MsgId},
      {0x1A, MesLayout::OneTable, OpKind::DefMenu},
      {0x1B, MesLayout::OneTable, OpKind::Newline},
      {0x1C, MesLayout::OneTable, std::nullopt},
      {0x19, MesLayout::TwoTable, OpKind::VarneSaveId},
      {0x1A, MesLayout::TwoTable, OpKind::MsgId},
      {0x1B, MesLayout::TwoTable, OpKind::DefMenu},
      {0x1C, MesLayout::TwoTable, OpKind::Newline},
      {0x1D, MesLayout::TwoTable, std::nullopt},
      {0x31, MesLayout::OneTable, std::nullopt},
      {0x44, MesLayout::TwoTable, std::nullopt},
      {0x7F, MesLayout::OneTable, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    // Enough operand bytes for any kind.
    const Bytes code = bytes_of({c.byte, 0, 0, 0, 1});
    auto r = decode_instr(code, 0, c.layout);
    if (c.kind) {
      ASSERT_TRUE(r.ok()) << r.error().message();
      EXPECT_EQ(r->kind, *c.kind);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), ScriptError::unknown_opcode(c.byte, 0));
    }
  }
}

TEST(Opcode, EveryByteIsAnOpcodeExceptTheGaps) {
  for (MesLayout layout : kLayouts) {
    for (unsigned b = 0; b < 256; ++b) {
      // The gaps are 0x1C in the one-table layout only, and 0x1D–0x31 and 0x44–0x7F in both. Every
      // other byte up to 0xFF decodes when four zero bytes follow it.
      const bool gap = (b == 0x1C && layout == MesLayout::OneTable) || (b >= 0x1D && b <= 0x31) ||
                       (b >= 0x44 && b <= 0x7F);
      const Bytes code = bytes_of({static_cast<int>(b), 0, 0, 0, 0});
      EXPECT_EQ(decode_instr(code, 0, layout).ok(), !gap) << b;
    }
  }
}

TEST(Opcode, OperandsAreDecodedBigEndianAndSigned) {
  // FF FF FF FF after 0x32 gives -1 through signed_word. The JZ at 5 reads 00 00 01 02 most
  // significant byte first, giving 0x102.
  const Bytes code = bytes_of({0x32, 0xFF, 0xFF, 0xFF, 0xFF, 0x14, 0x00, 0x00, 0x01, 0x02});
  auto push = decode_instr(code, 0, MesLayout::OneTable);
  ASSERT_TRUE(push.ok());
  EXPECT_EQ(push->signed_word(), -1);
  auto jz = decode_instr(code, 5, MesLayout::OneTable);
  ASSERT_TRUE(jz.ok());
  EXPECT_EQ(jz->kind, OpKind::Jz);
  EXPECT_EQ(jz->word_operand, 0x102u);
  EXPECT_EQ(jz->offset, 5u);
  EXPECT_EQ(jz->length, 5u);
  EXPECT_EQ(jz->opcode, 0x14);
}

TEST(Opcode, InlineTextStartsWithItsOpcodeByte) {
  // The opcode byte 0x82 stays as the text's first byte. The length of 5 counts four text bytes
  // and the first NUL, and leaves the second zero unread.
  const Bytes code = bytes_of({0x82, 0xA0, 0x82, 0xA2, 0x00, 0x00});
  auto r = decode_instr(code, 0, MesLayout::TwoTable);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->kind, OpKind::RawTextSjis);
  EXPECT_EQ(text_of(r->string_operand), "\x82\xa0\x82\xa2");
  EXPECT_EQ(r->length, 5u);
  EXPECT_EQ(r->opcode, 0x82);
}

struct DecodeErrorCase {
  const char* name;
  Bytes code;
  std::uint64_t offset;
  ScriptError error;
};

TEST(Opcode, DecodingErrors) {
  // An offset equal to the size leaves nothing to read. A truncated word reports EOF at the
  // operand's start (3), not at the opcode's offset (2). NEWLINE is 0x1B here and needs one
  // operand byte.
  const DecodeErrorCase cases[] = {
      {"offset at end", bytes_of({0x00}), 1, ScriptError::unexpected_eof(1)},
      {"TEXT_JIS at last byte", bytes_of({0x00, 0x0A}), 1,
       ScriptError::unterminated_string(0x0A, 1)},
      {"TEXT_JIS without NUL", bytes_of({0x0A, 'a', 'b'}), 0,
       ScriptError::unterminated_string(0x0A, 0)},
      {"raw text without NUL", bytes_of({0x00, 0x82, 0xA0}), 1,
       ScriptError::unterminated_string(0x82, 1)},
      {"PUSH_INT with two operand bytes", bytes_of({0x00, 0x00, 0x32, 0x01, 0x02}), 2,
       ScriptError::unexpected_eof(3)},
      {"NEWLINE at the end", bytes_of({0x1B}), 0, ScriptError::unexpected_eof(1)},
      {"unknown opcode", bytes_of({0x00, 0x50}), 1, ScriptError::unknown_opcode(0x50, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = decode_instr(c.code, c.offset, MesLayout::OneTable);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(Opcode, DecodeAllWalksTheWholeBytecodeAndStopsAtTheFirstError) {
  MesAssembler a;
  a.push_int(3).text("hi").newline(1).op(OpKind::Ret);
  auto all = decode_all(a.bytecode(), MesLayout::OneTable);
  ASSERT_TRUE(all.ok());
  // The offsets are PUSH_INT at 0 (5 bytes), then TEXT at 5 (opcode, h, i, NUL = 4), then NEWLINE
  // at 9 (2), then RET at 11.
  ASSERT_EQ(all->size(), 4u);
  EXPECT_EQ((*all)[0].offset, 0u);
  EXPECT_EQ((*all)[1].offset, 5u);
  EXPECT_EQ((*all)[2].offset, 9u);
  EXPECT_EQ((*all)[3].offset, 11u);

  Bytes broken = a.bytecode();
  // 0x1C sits at 12, right after the RET at 11. In the two-table layout the 0x00 after it is its
  // operand byte, so that reading decodes.
  broken.push_back(0x1C);  // NEWLINE only in the two-table layout
  broken.push_back(0x00);
  auto bad = decode_all(broken, MesLayout::OneTable);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), ScriptError::unknown_opcode(0x1C, 12));
  EXPECT_TRUE(decode_all(broken, MesLayout::TwoTable).ok());
  // Empty bytecode decodes to an empty list, not an error.
  EXPECT_TRUE(decode_all({}, MesLayout::OneTable)->empty());
}

TEST(Opcode, Mnemonics) {
  struct Case {
    OpKind kind;
    std::uint8_t opcode;
    std::string_view text;
  };
  // DEBUG_NOP takes 0xFA or 0xFD as a suffix, while opcode 0x00 gives the bare name.
  const Case cases[] = {
      {OpKind::Ret, 0x00, "RET"},
      {OpKind::RawTextSjis, 0x82, "RAW_TEXT_SJIS"},
      {OpKind::VarneSaveId, 0x19, "VARNE_SAVE_ID"},
      {OpKind::SetSysvar, 0x0E, "SET_SYSVAR"},
      {OpKind::CallProc, 0x17, "CALL_PROC"},
      {OpKind::Ne, 0x43, "NE"},
      {OpKind::SetLine, 0xFF, "SET_LINE"},
      {OpKind::DebugNop, 0xFA, "DEBUG_NOP_FA"},
      {OpKind::DebugNop, 0xFD, "DEBUG_NOP_FD"},
      {OpKind::DebugNop, 0x00, "DEBUG_NOP"},
  };
  for (const auto& c : cases) {
    Instr in;
    in.kind = c.kind;
    in.opcode = c.opcode;
    EXPECT_EQ(mnemonic(in), c.text);
  }
}

TEST(Opcode, ErrorTexts) {
  // Opcodes print as two lowercase hex digits (0x0a), and offsets and lengths in unpadded
  // lowercase hex. The table index prints in decimal.
  const std::pair<ScriptError, std::string_view> cases[] = {
      {ScriptError::invalid_header("x"), "invalid .mes header: x"},
      {ScriptError::unexpected_eof(0x1f), "unexpected EOF at offset 0x1f"},
      {ScriptError::unknown_opcode(0x0a, 0x100), "unknown opcode 0x0a at offset 0x100"},
      {ScriptError::unterminated_string(0x33, 0xab),
       "unterminated string for opcode 0x33 at offset 0xab"},
      {ScriptError::invalid_branch_target(0xdeadbeef, 0x15, 0x10, 0x20),
       "invalid branch/block target 0xdeadbeef for opcode 0x15 at offset 0x10 (bytecode len "
       "0x20)"},
      {ScriptError::invalid_header_offset(2, 0x40, 0x3f),
       "invalid header offset table entry [2] = 0x40 (bytecode len 0x3f)"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

}  // namespace
}  // namespace quorel
