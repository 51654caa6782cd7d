/*
 * Splits a MES script into its offset tables and bytecode under one of two header layouts, then
 * checks it with one linear decoding pass. load_mes parses the bytes under both layouts and has
 * script_stats count bad branch and table targets for each. It keeps the reading with fewer faults
 * and breaks ties on zero padding and opcode or sysvar hints. validate_script runs the same scan
 * but fails at the first bad target, and also fills per-kind counts and an opcode histogram.
 */
#include "script/mes.h"

#include <algorithm>
#include <utility>

#include "common/byte_reader.h"
#include "common/format.h"

namespace quorel {
namespace {

// Reads `count` little-endian offsets at `pos`; the caller has checked that
// they lie inside `bytes`.
std::vector<std::uint32_t> read_table(ByteView bytes, std::uint64_t pos, std::uint64_t count) {
  std::vector<std::uint32_t> t;
  // The reservation is capped at 4096 entries, so a large count read from the header does not
  // allocate all at once; bigger tables grow as they are read.
  t.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 4096)));
  for (std::uint64_t i = 0; i < count; ++i) {
    t.push_back(read_u32le(bytes, pos + 4 * i));
  }
  return t;
}

// Calls fn(instr) for each instruction from offset 0 to the end.
template <class F>
Result<void, ScriptError> for_each_instr(const MesScript& s, F&& fn) {
  const ByteView code(s.bytecode);
  // Each instruction starts where the previous one ended, so the walk is linear, and any decode
  // error ends it and is returned as is.
  std::uint64_t offset = 0;
  while (offset < code.size()) {
    QUOREL_TRY(const Instr in, decode_instr(code, offset, s.layout));
    offset += in.length;
    fn(in);
  }
  return {};
}

// The opcode and offset of the branching instruction are kept only so that a bad target can be
// reported.
struct Branch {
  std::uint32_t target;
  std::uint8_t opcode;
  std::uint64_t offset;
};

// DefProc and DefMenu are included because their word operand is checked as a bytecode target,
// just like a jump's.
bool is_branch(OpKind k) {
  return k == OpKind::Jz || k == OpKind::Jmp || k == OpKind::DefProc || k == OpKind::DefMenu;
}

// One decoding pass: marks every instruction offset (plus the bytecode
// length) as a valid target, collects the branches in order and hands each
// instruction to `fn`.
template <class F>
Result<std::vector<bool>, ScriptError> scan(const MesScript& s, std::vector<Branch>& branches,
                                            F&& fn) {
  // One extra slot makes the end of the bytecode a valid target: for 10 bytes of bytecode there
  // are 11 flags, and index 10 is set after the pass.
  std::vector<bool> valid(s.bytecode.size() + 1, false);
  QUOREL_TRY_VOID(for_each_instr(s, [&](const Instr& in) {
    valid[in.offset] = true;
    if (is_branch(in.kind)) branches.push_back({in.word_operand, in.opcode, in.offset});
    fn(in);
  }));
  valid[s.bytecode.size()] = true;
  return valid;
}

bool is_valid_target(const std::vector<bool>& valid, std::uint32_t target) {
  return target < valid.size() && valid[target];
}

}  // namespace

Result<MesScript, ScriptError> parse_mes_header(std::string name, ByteView bytes,
                                                MesLayout layout) {
  const std::uint64_t len = bytes.size();
  MesScript s;
  s.name = std::move(name);
  s.layout = layout;
  std::uint64_t tables_at = 0;
  std::uint64_t c1 = 0;
  std::uint64_t c2 = 0;
  // One-table layout: a count c1, then c1 offsets. For example, c1 = 3 gives a header of 4 + 12 =
  // 16 bytes.
  if (layout == MesLayout::OneTable) {
    if (len < 4) {
      return Err{
          ScriptError::invalid_header(format("script too short ({} bytes, minimum 4)", len))};
    }
    c1 = read_u32le(bytes, 0);
    s.header_size = 4 + 4 * c1;
    if (len < s.header_size) {
      return Err{ScriptError::invalid_header(
          format("QUOREL header size {} (count={}) exceeds file size {}", s.header_size, c1, len))};
    }
    tables_at = 4;
  } else {
    if (len < 8) {
      return Err{ScriptError::invalid_header(
          format("Varne Engine script too short ({} bytes, need >= 8)", len))};
    }
    c1 = read_u32le(bytes, 0);
    c2 = read_u32le(bytes, 4);
    // Two-table layout: counts c1 and c2, then c1 + c2 offsets. For example, c1 = 2 and c2 = 1
    // give 8 + 12 = 20 bytes.
    s.header_size = 8 + 4 * (c1 + c2);
    if (len < s.header_size) {
      return Err{ScriptError::invalid_header(format(
          "Varne header size {} (c1={}, c2={}) exceeds file size {}", s.header_size, c1, c2, len))};
    }
    tables_at = 8;
  }
  s.table_1 = read_table(bytes, tables_at, c1);
  // The second table follows the first directly. Under the one-table layout c2 stays 0, so this
  // table is empty.
  s.table_2 = read_table(bytes, tables_at + 4 * c1, c2);
  // The bytecode is everything after the header, and table entries and branch targets are offsets
  // into it.
  s.bytecode.assign(bytes.begin() + static_cast<std::ptrdiff_t>(s.header_size), bytes.end());
  return s;
}

Result<ScriptStats, ScriptError> script_stats(const MesScript& s) {
  ScriptStats st;
  // Starting from Ret means the first instruction is never taken as following a PushInt.
  OpKind prev = OpKind::Ret;
  std::uint32_t prev_word = 0;
  std::vector<Branch> branches;
  QUOREL_TRY(const std::vector<bool> valid, scan(s, branches, [&](const Instr& in) {
               if (in.kind == OpKind::VarneSaveId ||
                   (s.layout == MesLayout::TwoTable && in.opcode == 0x1C)) {
                 st.uses_two_table_opcodes = true;
               }
               // A PushInt directly before a sysvar access supplies the sysvar number. Numbers 50
               // and 55 are recorded as layout hints for load_mes.
               if (prev == OpKind::PushInt &&
                   (in.kind == OpKind::GetSysvar || in.kind == OpKind::SetSysvar)) {
                 if (prev_word == 50) st.uses_sysvar_50 = true;
                 if (prev_word == 55) st.uses_sysvar_55 = true;
               }
               prev = in.kind;
               prev_word = in.word_operand;
             }));
  for (const Branch& b : branches) {
    if (!is_valid_target(valid, b.target)) ++st.bad_branch_targets;
  }
  // Entries of both tables count toward bad_table_entries.
  for (const auto* table : {&s.table_1, &s.table_2}) {
    for (std::uint32_t e : *table) {
      if (!is_valid_target(valid, e)) ++st.bad_table_entries;
    }
  }
  const auto nz =
      std::find_if(s.bytecode.begin(), s.bytecode.end(), [](std::uint8_t b) { return b != 0; });
  // When the bytecode is empty or all zero, this equals the bytecode size.
  st.first_nonzero_byte = static_cast<std::uint64_t>(nz - s.bytecode.begin());
  return st;
}

Result<MesScript, ScriptError> load_mes(std::string name, ByteView bytes) {
  if (bytes.size() < 4) {
    return Err{ScriptError::invalid_header(
        format("script too short ({} bytes, minimum 4)", std::uint64_t{bytes.size()}))};
  }
  struct Reading {
    Result<MesScript, ScriptError> script;
    std::optional<Result<ScriptStats, ScriptError>> stats;
    bool ok() const { return script.ok() && stats && stats->ok(); }
    const ScriptError& error() const { return script.ok() ? stats->error() : script.error(); }
  };
  // Stats are gathered only when the header parsed, and a Reading is ok only when both steps
  // succeeded.
  auto read = [&](MesLayout layout) {
    Reading r{parse_mes_header(name, bytes, layout), std::nullopt};
    if (r.script.ok()) r.stats = script_stats(*r.script);
    return r;
  };
  Reading a = read(MesLayout::OneTable);
  Reading b = read(MesLayout::TwoTable);
  // When both readings fail, the one-table reading's error is the one returned.
  if (!a.ok() && !b.ok()) return Err{a.error()};
  if (!b.ok()) return std::move(a.script);
  if (!a.ok()) return std::move(b.script);

  const ScriptStats& sa = **a.stats;
  const ScriptStats& sb = **b.stats;
  // The pairs compare lexicographically, so fewer bad branch targets wins first and fewer bad
  // table entries decides after. For example, (0, 2) against (0, 0) picks the two-table reading.
  const auto pa = std::pair(sa.bad_branch_targets, sa.bad_table_entries);
  const auto pb = std::pair(sb.bad_branch_targets, sb.bad_table_entries);
  if (pa < pb) return std::move(a.script);
  if (pb < pa) return std::move(b.script);
  // A one-table reading that starts with zero padding is really the second
  // table's count and entries.
  if (sa.first_nonzero_byte >= 4 && sb.first_nonzero_byte == 0) return std::move(b.script);
  // On a full tie, sysvar 50 favours one table, and two-table opcodes or sysvar 55 favour two;
  // with no hint, the one-table reading is kept.
  if (sa.uses_sysvar_50) return std::move(a.script);
  if (sb.uses_two_table_opcodes || sb.uses_sysvar_55) return std::move(b.script);
  return std::move(a.script);
}

Result<ScriptValidation, ScriptError> validate_script(const MesScript& s) {
  const std::uint64_t len = s.bytecode.size();
  ScriptValidation v;
  v.bytecode_len = len;
  v.table1_count = s.table_1.size();
  v.table2_count = s.table_2.size();
  v.layout = s.layout;
  std::vector<Branch> branches;
  QUOREL_TRY(const std::vector<bool> valid, scan(s, branches, [&v](const Instr& in) {
               ++v.instruction_count;
               // Raw text counts as text, but the early return keeps it out of the opcode
               // histogram.
               if (in.kind == OpKind::RawTextSjis) {
                 ++v.text_count;
                 ++v.raw_text_count;
                 return;
               }
               ++v.opcode_histogram[in.opcode];
               switch (in.kind) {
                 case OpKind::TextJis:
                 case OpKind::TextAscii:
                   ++v.text_count;
                   break;
                 case OpKind::Syscall:
                   ++v.syscall_count;
                   break;
                 case OpKind::DefProc:
                   ++v.proc_count;
                   break;
                 case OpKind::DefMenu:
                   ++v.menu_count;
                   break;
                 default:
                   break;
               }
             }));
  // Only table_1 entries are checked here, and they are checked before any branch.
  for (std::size_t i = 0; i < s.table_1.size(); ++i) {
    if (!is_valid_target(valid, s.table_1[i])) {
      return Err{ScriptError::invalid_header_offset(i, s.table_1[i], len)};
    }
  }
  // This counts every collected branch, DefProc and DefMenu included.
  v.branch_count = branches.size();
  for (const Branch& b : branches) {
    if (!is_valid_target(valid, b.target)) {
      return Err{ScriptError::invalid_branch_target(b.target, b.opcode, b.offset, len)};
    }
  }
  return v;
}

}  // namespace quorel
