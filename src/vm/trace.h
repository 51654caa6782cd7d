// The interpreter's record of its last executed instructions, for
// diagnostics. A fixed ring of compact slots: recording an instruction
// stores numbers only (script names are interned once), and the texts are
// made when the trace is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/opcode.h"

namespace quorel {

struct TraceEntry {
  std::string script_name;
  std::uint64_t pc = 0;
  std::string op;  // mnemonic, or "SYSCALL(0x0a:3)" once the call is known
  std::int32_t line = 0;
  std::uint8_t opcode = 0;
  bool syscall = false;
  std::int32_t syscall_category = 0;
  std::int32_t syscall_subcmd = 0;
  bool operator==(const TraceEntry&) const = default;
};

// "SYSCALL(0x{:02x}:{})" with the category as 32-bit two's complement.
std::string syscall_trace_text(std::int32_t category, std::int32_t subcmd);

class TraceRing {
 public:
  static constexpr std::size_t kCapacity = 64;

  // The id under which entries of that script are recorded; ids stay valid
  // until the next call.
  std::uint32_t intern(std::string_view script_name);

  void push(std::uint32_t script_id, std::uint64_t pc, OpKind kind, std::int32_t line,
            std::uint8_t opcode) {
    Slot& s = slots_[(start_ + size_) % kCapacity];
    if (size_ < kCapacity) {
      ++size_;
    } else {
      start_ = (start_ + 1) % kCapacity;
    }
    s.script_id = script_id;
    s.pc = pc;
    s.kind = kind;
    s.line = line;
    s.opcode = opcode;
    s.syscall = false;
  }
  // Fills in the system call of the newest entry; nothing when empty.
  void mark_syscall(std::int32_t category, std::int32_t subcmd) {
    if (size_ == 0) return;
    Slot& s = slots_[(start_ + size_ - 1) % kCapacity];
    s.syscall = true;
    s.category = category;
    s.subcmd = subcmd;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // i = 0 is the oldest entry.
  TraceEntry at(std::size_t i) const {
    const Slot& s = slots_[(start_ + i) % kCapacity];
    TraceEntry e;
    e.script_name = s.script_id < names_.size() ? names_[s.script_id] : std::string();
    e.pc = s.pc;
    e.op = s.syscall ? syscall_trace_text(s.category, s.subcmd)
                     : std::string(mnemonic(s.kind, s.opcode));
    e.line = s.line;
    e.opcode = s.opcode;
    e.syscall = s.syscall;
    if (s.syscall) {
      e.syscall_category = s.category;
      e.syscall_subcmd = s.subcmd;
    }
    return e;
  }
  std::vector<TraceEntry> entries() const {
    std::vector<TraceEntry> out;
    out.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) out.push_back(at(i));
    return out;
  }

 private:
  struct Slot {
    std::uint32_t script_id = 0;
    std::uint64_t pc = 0;
    std::int32_t line = 0;
    std::int32_t category = 0;
    std::int32_t subcmd = 0;
    OpKind kind = OpKind::Ret;
    std::uint8_t opcode = 0;
    bool syscall = false;
  };
  std::array<Slot, kCapacity> slots_;
  std::vector<std::string> names_;
  std::size_t start_ = 0;
  std::size_t size_ = 0;
};

}  // namespace quorel
