/*
 * Checks how .mes scripts load: parse_mes_header with a layout given, load_mes choosing between
 * the one-table and two-table layouts itself, and script_stats and validate_script over the
 * result. Scripts come from MesAssembler, which resolves labels and writes either layout's header,
 * or from ByteBuilder for headers laid out by hand. The cases pin exact error texts, including
 * header sizes that only fit in 64 bits. They also pin which layout load_mes picks when both
 * readings decode.
 */
#include "script/mes.h"

#include <gtest/gtest.h>

#include "fixtures/script/byte_builder.h"
#include "fixtures/script/mes_assembler.h"

namespace quorel {
namespace {

using fixtures::build_mes;
using fixtures::ByteBuilder;
using fixtures::MesAssembler;

// A short script with text, a menu entry, a procedure and a loop, written in
// the given layout.
MesAssembler sample_script(MesLayout layout) {
  // The assembler resolves every label, so def_menu and def_proc take their end labels and jz
  // jumps back to loop. The two table1 entries become the offsets of start (0) and loop.
  MesAssembler a(layout);
  a.label("start")
      .msg_id(7)
      .text("\x82\xa0\x82\xa2")
      .newline(0)
      .push_int(1)
      .def_menu("menu_end")
      .raw_text("\x82\xa4")
      .op(OpKind::Ret)
      .label("menu_end")
      .push_int(3)
      .push_int(1)
      .def_proc("proc_end")
      .push_int(0)
      .op(OpKind::GetLocal)
      .op(OpKind::Ret)
      .label("proc_end")
      .label("loop")
      .syscall(0x0A, 2)
      .push_int(0)
      .jz("loop")
      .op(OpKind::Exit)
      .table1("start")
      .table1("loop");
  return a;
}

TEST(MesHeader, ParsesBothLayouts) {
  // The one-table header is a 4-byte count followed by 4 bytes per entry, so two entries give 4 +
  // 2 × 4 = 12.
  const Bytes one = build_mes(MesLayout::OneTable, {0, 1}, {}, Bytes{0x00, 0x01});
  auto a = parse_mes_header("a.mes", one, MesLayout::OneTable);
  ASSERT_TRUE(a.ok()) << a.error().message();
  EXPECT_EQ(a->name, "a.mes");
  EXPECT_EQ(a->table_1, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_TRUE(a->table_2.empty());
  EXPECT_EQ(a->header_size, 12u);
  EXPECT_EQ(a->bytecode, (Bytes{0x00, 0x01}));
  EXPECT_EQ(a->layout, MesLayout::OneTable);

  // Two counts take 8 bytes and the three entries 12 more, giving 20.
  const Bytes two = build_mes(MesLayout::TwoTable, {1}, {0, 2}, Bytes{0x00, 0x00, 0x01});
  auto b = parse_mes_header("b.mes", two, MesLayout::TwoTable);
  ASSERT_TRUE(b.ok()) << b.error().message();
  EXPECT_EQ(b->table_1, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(b->table_2, (std::vector<std::uint32_t>{0, 2}));
  EXPECT_EQ(b->header_size, 20u);
  EXPECT_EQ(b->bytecode, (Bytes{0x00, 0x00, 0x01}));
  EXPECT_EQ(b->layout, MesLayout::TwoTable);
}

struct HeaderErrorCase {
  const char* name;
  Bytes file;
  MesLayout layout;
  std::string message;
};

TEST(MesHeader, ErrorsNameTheSizesInSixtyFourBits) {
  // The sizes are worked out in 64 bits. Count 0xFFFFFFFF gives 4 + 4 × 4294967295 = 17179869184
  // in the one-table case, and 8 + 8 × 4294967295 = 34359738368 when both two-table counts are
  // that large. Short files are checked against a minimum of 4 bytes for one table and 8 for two.
  const HeaderErrorCase cases[] = {
      {"one-table short", Bytes{1, 2, 3}, MesLayout::OneTable,
       "invalid .mes header: script too short (3 bytes, minimum 4)"},
      {"one-table header past the end", ByteBuilder().le32(2).le32(0).build(), MesLayout::OneTable,
       "invalid .mes header: QUOREL header size 12 (count=2) exceeds file size 8"},
      {"one-table huge count", ByteBuilder().le32(0xFFFFFFFF).build(), MesLayout::OneTable,
       "invalid .mes header: QUOREL header size 17179869184 (count=4294967295) exceeds file size "
       "4"},
      {"two-table short", Bytes{0, 0, 0, 0, 0}, MesLayout::TwoTable,
       "invalid .mes header: Varne Engine script too short (5 bytes, need >= 8)"},
      {"two-table header past the end", ByteBuilder().le32(1).le32(1).le32(0).build(),
       MesLayout::TwoTable,
       "invalid .mes header: Varne header size 16 (c1=1, c2=1) exceeds file size 12"},
      {"two-table huge counts", ByteBuilder().le32(0xFFFFFFFF).le32(0xFFFFFFFF).build(),
       MesLayout::TwoTable,
       "invalid .mes header: Varne header size 34359738368 (c1=4294967295, c2=4294967295) exceeds "
       "file size 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = parse_mes_header("x.mes", c.file, c.layout);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ScriptError::Kind::InvalidHeader);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(LoadMes, AssembledScriptsLoadInTheirOwnLayout) {
  // load_mes is never told the layout, so it has to recognise each one from the bytes alone.
  for (MesLayout layout : {MesLayout::OneTable, MesLayout::TwoTable}) {
    const MesAssembler a = sample_script(layout);
    auto s = load_mes("scene01.mes", a.build());
    ASSERT_TRUE(s.ok()) << s.error().message();
    EXPECT_EQ(s->layout, layout);
    EXPECT_EQ(s->bytecode, a.bytecode());
    // start is the first label, so its entry is 0.
    EXPECT_EQ(s->table_1, (std::vector<std::uint32_t>{0, a.offset_of("loop")}));
  }
}

// Bytecode that follows four zero bytes, so that the one-table reading with
// count 0 and the two-table reading with counts 0, 0 both decode.
Bytes padded_one_table(const MesAssembler& tail, std::size_t zeros) {
  ByteBuilder b;
  // The one-table reading sees count 0 and then every zero as bytecode. The two-table reading
  // takes the first four zeros as its second count of 0. With 4 zeros the two-table bytecode is
  // exactly the tail, while the one-table bytecode has four zero bytes in front. With 5 zeros both
  // readings have zeros in front.
  b.le32(0).zeros(zeros).bytes(tail.bytecode());
  return b.build();
}

struct LayoutCase {
  const char* name;
  Bytes file;
  MesLayout expected;
};

TEST(LoadMes, LayoutDecision) {
  // Two-table reading: JMP to its own end. One-table reading sees the same
  // instructions 4 bytes later, so the target falls inside an instruction.
  MesAssembler jmp_script(MesLayout::TwoTable);
  jmp_script.jmp("end").op(OpKind::Ret).label("end");

  MesAssembler sysvar50;
  sysvar50.push_int(50).op(OpKind::GetSysvar).push_int(1);
  // save_id needs the two-table assembler, because the one-table one throws on it.
  MesAssembler save_id(MesLayout::TwoTable);
  save_id.save_id(3).op(OpKind::Ret);
  MesAssembler sysvar55;
  sysvar55.push_int(1).push_int(55).op(OpKind::SetSysvar);
  MesAssembler plain;
  plain.push_int(1).op(OpKind::Ret);
  MesAssembler sysvar50_and_save_id(MesLayout::TwoTable);
  sysvar50_and_save_id.push_int(50).op(OpKind::GetSysvar).save_id(1);
  // In the two-table layout NEWLINE is byte 0x1C, which the one-table layout has no opcode for.
  MesAssembler newline_1c(MesLayout::TwoTable);
  newline_1c.newline(0).op(OpKind::Ret);

  // The rules these rows pin: four bytes only fit a one-table header, and eight zeros go
  // two-table. A padded tail with four zeros goes two-table, and with five zeros and no hint it
  // goes one-table. A save id or a write to sysvar 55 picks two-table. Reading sysvar 50 picks
  // one-table even beside a save id.
  const LayoutCase cases[] = {
      {"four bytes holding count 0", Bytes{0, 0, 0, 0}, MesLayout::OneTable},
      {"eight zero bytes", Bytes(8, 0), MesLayout::TwoTable},
      {"one-table jump past an instruction",
       build_mes(MesLayout::TwoTable, {}, {}, jmp_script.bytecode()), MesLayout::TwoTable},
      {"zero padding then code", padded_one_table(plain, 4), MesLayout::TwoTable},
      {"one-table reads sysvar 50", padded_one_table(sysvar50, 5), MesLayout::OneTable},
      {"two-table save id", padded_one_table(save_id, 5), MesLayout::TwoTable},
      {"two-table sysvar 55", padded_one_table(sysvar55, 5), MesLayout::TwoTable},
      {"no hint", padded_one_table(plain, 5), MesLayout::OneTable},
      {"sysvar 50 wins over the save id", padded_one_table(sysvar50_and_save_id, 5),
       MesLayout::OneTable},
      {"byte 0x1C decodes only as two-table",
       build_mes(MesLayout::TwoTable, {}, {}, newline_1c.bytecode()), MesLayout::TwoTable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = load_mes("x.mes", c.file);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->layout, c.expected);
  }
}

TEST(LoadMes, FourByteFileHasEmptyBytecode) {
  // Four bytes make a one-table header with count 0 and nothing after it. The empty bytecode is
  // accepted, not refused.
  auto r = load_mes("x.mes", Bytes{0, 0, 0, 0});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->bytecode.empty());
  EXPECT_EQ(r->header_size, 4u);
}

TEST(LoadMes, FailuresOfBothReadingsReportTheOneTableError) {
  // When neither reading works, the one-table reading's error is the one reported. Count 5 needs 4
  // + 5 × 4 = 24 bytes. In the last case the one-table bytecode starts with the four zero bytes of
  // the second count. These decode as RET, so 0x50 is met at offset 4.
  const std::pair<Bytes, std::string> cases[] = {
      {Bytes{1, 2, 3}, "invalid .mes header: script too short (3 bytes, minimum 4)"},
      {ByteBuilder().le32(5).u8(0).build(),
       "invalid .mes header: QUOREL header size 24 (count=5) exceeds file size 5"},
      // Both headers fit, but 0x50 is no opcode in either layout.
      {build_mes(MesLayout::TwoTable, {}, {}, Bytes{0x50}), "unknown opcode 0x50 at offset 0x4"},
  };
  for (const auto& [file, text] : cases) {
    auto r = load_mes("x.mes", file);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), text);
  }
}

TEST(ScriptStats, CountsBadTargetsAndHints) {
  MesAssembler a(MesLayout::TwoTable);
  a.push_int(50)
      .op(OpKind::SetSysvar)
      .push_int(55)
      .push_int(1)
      .op(OpKind::GetSysvar)  // not right after PUSH_INT 55
      .op(OpKind::Jmp, 3)     // inside the first PUSH_INT
      .op(OpKind::DefProc, 0x1000)
      .jz("end")
      .newline(1)
      .label("end")
      .table1(2)
      .table1("end")
      .table2(0x99);
  auto s = parse_mes_header("x.mes", a.build(), MesLayout::TwoTable);
  ASSERT_TRUE(s.ok());
  auto st = script_stats(*s);
  ASSERT_TRUE(st.ok()) << st.error().message();
  // The JMP to 3 lands inside the first PUSH_INT, which spans bytes 0 to 4, and DEF_PROC's 0x1000
  // lies past the end, while the JZ to end is fine. The table entries 2 and 0x99 are bad in the
  // same way, while end is accepted.
  EXPECT_EQ(st->bad_branch_targets, 2u);
  EXPECT_EQ(st->bad_table_entries, 2u);
  EXPECT_EQ(st->first_nonzero_byte, 0u);
  // Sysvar 50 counts because PUSH_INT 50 comes straight before a sysvar opcode. 55 does not, since
  // PUSH_INT 1 sits between it and GET_SYSVAR.
  EXPECT_TRUE(st->uses_sysvar_50);
  EXPECT_FALSE(st->uses_sysvar_55);
  EXPECT_TRUE(st->uses_two_table_opcodes);
}

TEST(ScriptStats, FirstNonzeroByte) {
  const std::pair<Bytes, std::uint64_t> cases[] = {
      {Bytes{}, 0}, {Bytes{0, 0, 0}, 3}, {Bytes{0, 0, 0x34}, 2}, {Bytes{0x34}, 0}};
  for (const auto& [code, expected] : cases) {
    MesScript s;
    s.bytecode = code;
    auto st = script_stats(s);
    ASSERT_TRUE(st.ok());
    EXPECT_EQ(st->first_nonzero_byte, expected);
  }
}

TEST(ValidateScript, CountsASampleScript) {
  const MesAssembler a = sample_script(MesLayout::OneTable);
  auto s = load_mes("x.mes", a.build());
  ASSERT_TRUE(s.ok());
  auto v = validate_script(*s);
  ASSERT_TRUE(v.ok()) << v.error().message();
  EXPECT_EQ(v->bytecode_len, a.bytecode().size());
  EXPECT_EQ(v->instruction_count, 19u);
  EXPECT_EQ(v->table1_count, 2u);
  EXPECT_EQ(v->table2_count, 0u);
  EXPECT_EQ(v->branch_count, 3u);
  EXPECT_EQ(v->proc_count, 1u);
  EXPECT_EQ(v->menu_count, 1u);
  EXPECT_EQ(v->text_count, 2u);
  EXPECT_EQ(v->raw_text_count, 1u);
  EXPECT_EQ(v->syscall_count, 1u);
  const std::map<std::uint8_t, std::uint64_t> histogram = {
      {0x00, 2}, {0x01, 1}, {0x06, 1}, {0x0A, 1}, {0x14, 1}, {0x16, 1},
      {0x18, 1}, {0x19, 1}, {0x1A, 1}, {0x1B, 1}, {0x32, 7}};
  EXPECT_EQ(v->opcode_histogram, histogram);
  EXPECT_EQ(v->layout, MesLayout::OneTable);
}

TEST(ValidateScript, TargetsAtTheEndAreValid) {
  MesAssembler a;
  // A target equal to the bytecode length is accepted, even though no instruction starts there.
  a.jmp("end").label("end").table1("end");
  auto s = parse_mes_header("x.mes", a.build(), MesLayout::OneTable);
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE(validate_script(*s).ok());
}

TEST(ValidateScript, Errors) {
  MesAssembler bad_table;
  bad_table.op(OpKind::Ret).push_int(1).table1(0).table1(2).table1(3);
  MesAssembler bad_branch;
  bad_branch.op(OpKind::Ret).op(OpKind::Jmp, 0).op(OpKind::DefMenu, 7).op(OpKind::Jz, 8);
  MesAssembler table2_only(MesLayout::TwoTable);
  table2_only.op(OpKind::Ret).table2(9);

  // bad_table has RET at 0 and PUSH_INT over bytes 1 to 5, so the length is 6. Entry [1] = 2 falls
  // inside the push, and only this first bad entry is reported. bad_branch places DEF_MENU at 6
  // with target 7, inside itself, so the later JZ to 8 is never reached. The table2 entry 9 lies
  // past the code but is only counted.
  const std::pair<MesAssembler, std::optional<ScriptError>> cases[] = {
      {bad_table, ScriptError::invalid_header_offset(1, 2, 6)},
      {bad_branch, ScriptError::invalid_branch_target(7, 0x1A, 6, 16)},
      {table2_only, std::nullopt},
  };
  for (const auto& [a, error] : cases) {
    auto s = parse_mes_header("x.mes", a.build(), a.layout());
    ASSERT_TRUE(s.ok());
    auto v = validate_script(*s);
    if (error) {
      ASSERT_FALSE(v.ok());
      EXPECT_EQ(v.error(), *error);
    } else {
      ASSERT_TRUE(v.ok());
      EXPECT_EQ(v->table2_count, 1u);
    }
  }
}

}  // namespace
}  // namespace quorel
