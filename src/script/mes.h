// .mes script files: the two header layouts, the layout decision and the
// validation used by the game-directory report.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "script/opcode.h"
#include "script/script_error.h"

namespace quorel {

struct MesScript {
  std::string name;  // as passed to the loader
  std::vector<std::uint32_t> table_1;
  std::vector<std::uint32_t> table_2;  // empty under OneTable
  Bytes bytecode;
  std::uint64_t header_size = 0;
  MesLayout layout = MesLayout::OneTable;
  bool operator==(const MesScript&) const = default;
};

// Statistics of one reading of a script, for the layout decision.
struct ScriptStats {
  std::uint64_t bad_branch_targets = 0;
  std::uint64_t bad_table_entries = 0;
  std::uint64_t first_nonzero_byte = 0;
  bool uses_sysvar_50 = false;
  bool uses_sysvar_55 = false;
  bool uses_two_table_opcodes = false;
  bool operator==(const ScriptStats&) const = default;
};

// Counts of a validated script.
struct ScriptValidation {
  std::uint64_t bytecode_len = 0;
  std::uint64_t instruction_count = 0;
  std::uint64_t table1_count = 0;
  std::uint64_t table2_count = 0;
  std::uint64_t branch_count = 0;
  std::uint64_t proc_count = 0;
  std::uint64_t menu_count = 0;
  std::uint64_t text_count = 0;
  std::uint64_t raw_text_count = 0;
  std::uint64_t syscall_count = 0;
  std::map<std::uint8_t, std::uint64_t> opcode_histogram;  // raw text not included
  MesLayout layout = MesLayout::OneTable;
  bool operator==(const ScriptValidation&) const = default;
};

// Header and tables under one layout; the bytecode is the rest of the file.
Result<MesScript, ScriptError> parse_mes_header(std::string name, ByteView bytes, MesLayout layout);
// Parses under both layouts and keeps the reading that fits the bytecode.
Result<MesScript, ScriptError> load_mes(std::string name, ByteView bytes);
Result<ScriptStats, ScriptError> script_stats(const MesScript& script);
Result<ScriptValidation, ScriptError> validate_script(const MesScript& script);

}  // namespace quorel
