/*
 * Holds the VM's mutable stores: system variables, globals, locals, byte and 16-bit flags, and the
 * byte buffer mem_buf. Reads outside a store give zero or an empty value. Writes grow a store only
 * up to a fixed limit and quietly drop anything past it. create fills a profile's initial system
 * variables. The evaluation stack pops report underflow as a VmError tagged with the script name
 * and position. count_unhandled tallies syscalls that had no handler.
 */
#include "vm/state.h"

#include <cstring>

#include "common/byte_reader.h"

namespace quorel {
namespace {

// Index of a store write that may grow the store, or nothing when the write
// must be dropped (negative index, or beyond the limit).
bool writable(std::int32_t index, std::size_t size, std::int32_t limit) {
  // An existing slot is always writable, and growth is allowed up to the limit inclusive. With
  // size 10 and limit 100, index 5 and index 100 pass, while 101 and -1 are dropped.
  if (index < 0) return false;
  return static_cast<std::size_t>(index) < size || index <= limit;
}

void store_value(std::vector<VmValue>& store, std::int32_t index, VmValue&& value) {
  if (!writable(index, store.size(), kStoreIndexMax)) return;
  const auto i = static_cast<std::size_t>(index);
  // Growing fills the new slots in between with default VmValues.
  if (i >= store.size()) store.resize(i + 1);
  store[i] = std::move(value);
}

VmValue load_value(const std::vector<VmValue>& store, std::int32_t index) {
  // Out-of-range and negative indexes read as a default VmValue, not an error.
  if (index < 0 || static_cast<std::size_t>(index) >= store.size()) return VmValue();
  return store[static_cast<std::size_t>(index)];
}

// Grows mem_buf so that `needed` bytes exist; false when the write is dropped.
bool reserve_mem(Bytes& mem, std::int32_t offset, std::size_t width, std::int32_t max_offset) {
  // needed is offset + width. With offset 6, width 4 and a size of 8, needed is 10, and the buffer
  // grows only if 6 ≤ max_offset. A write that fits inside the existing buffer skips the limit
  // check.
  if (offset < 0) return false;
  const std::size_t needed = static_cast<std::size_t>(offset) + width;
  if (mem.size() < needed) {
    if (offset > max_offset) return false;
    mem.resize(needed, 0);
  }
  return true;
}

}  // namespace

// The direct indexing below assumes kSysvarInitialCount is above every index written here, 55 at
// most.
VmState VmState::create(EngineProfile profile) {
  VmState s;
  s.profile = profile;
  s.sysvars.resize(kSysvarInitialCount);
  s.sysvars[29] = VmValue::of_int(0x201);
  s.sysvars[30] = VmValue::of_int(22);
  s.sysvars[31] = VmValue::of_int(22);
  s.sysvars[34] = VmValue::of_int(20);
  s.sysvars[35] = VmValue::of_int(0xFFFFFF);
  s.sysvars[36] = VmValue::of_int(1);
  // The text-mode slot depends on the profile: 55 for VarneEngineReview and 50 otherwise. Either
  // way it is set to 87.
  s.sysvars[static_cast<std::size_t>(s.text_mode_index())] = VmValue::of_int(87);
  return s;
}

std::int32_t VmState::text_mode_index() const {
  return profile == EngineProfile::VarneEngineReview ? 55 : 50;
}

std::int32_t VmState::msg_id_index() const {
  return profile == EngineProfile::VarneEngineReview ? 54 : 48;
}

VmValue VmState::get_sysvar(std::int32_t index) const { return load_value(sysvars, index); }
VmValue VmState::get_global(std::int32_t index) const { return load_value(globals, index); }
VmValue VmState::get_local(std::int32_t index) const { return load_value(locals, index); }
void VmState::set_sysvar(std::int32_t index, VmValue value) {
  store_value(sysvars, index, std::move(value));
}
void VmState::set_global(std::int32_t index, VmValue value) {
  store_value(globals, index, std::move(value));
}
void VmState::set_local(std::int32_t index, VmValue value) {
  store_value(locals, index, std::move(value));
}

std::int32_t VmState::sysvar_int(std::int32_t index) const {
  // Reads through the stored value in place. Out-of-range indexes give 0.
  if (index < 0 || static_cast<std::size_t>(index) >= sysvars.size()) return 0;
  return sysvars[static_cast<std::size_t>(index)].to_int();
}

std::int32_t VmState::get_flag8(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= flag8.size()) return 0;
  return flag8[static_cast<std::size_t>(index)];
}

std::int32_t VmState::get_flag16(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= flag16.size()) return 0;
  return flag16[static_cast<std::size_t>(index)];
}

void VmState::set_flag8(std::int32_t index, std::int32_t value) {
  if (!writable(index, flag8.size(), kStoreIndexMax)) return;
  const auto i = static_cast<std::size_t>(index);
  if (i >= flag8.size()) flag8.resize(i + 1, 0);
  // Keeps only the low byte, so 0x1FF is stored as 0xFF and -1 as 0xFF.
  flag8[i] = static_cast<std::uint8_t>(value & 0xFF);
}

void VmState::set_flag16(std::int32_t index, std::int32_t value) {
  if (!writable(index, flag16.size(), kStoreIndexMax)) return;
  const auto i = static_cast<std::size_t>(index);
  if (i >= flag16.size()) flag16.resize(i + 1, 0);
  // Negative values are stored as 0. Others keep their low 16 bits, so 70000 is stored as 4464.
  flag16[i] = value < 0 ? 0 : static_cast<std::uint16_t>(value & 0xFFFF);
}

std::int32_t VmState::get_mem8(std::int32_t offset) const {
  if (offset < 0 || static_cast<std::size_t>(offset) >= mem_buf.size()) return 0;
  return mem_buf[static_cast<std::size_t>(offset)];
}

std::int32_t VmState::get_mem16(std::int32_t offset) const {
  // Both bytes must exist. A read that runs off the end gives 0, not a partial value.
  if (offset < 0 || static_cast<std::size_t>(offset) + 2 > mem_buf.size()) return 0;
  return read_u16le(mem_buf, static_cast<std::uint64_t>(offset));
}

std::int32_t VmState::get_mem32(std::int32_t offset) const {
  if (offset < 0 || static_cast<std::size_t>(offset) + 4 > mem_buf.size()) return 0;
  return read_i32le(mem_buf, static_cast<std::uint64_t>(offset));
}

void VmState::set_mem8(std::int32_t offset, std::int32_t value) {
  // Byte writes are limited by kStoreIndexMax, while 16- and 32-bit writes use their own offset
  // limits.
  if (!writable(offset, mem_buf.size(), kStoreIndexMax)) return;
  const auto i = static_cast<std::size_t>(offset);
  if (i >= mem_buf.size()) mem_buf.resize(i + 1, 0);
  mem_buf[i] = static_cast<std::uint8_t>(value & 0xFF);
}

void VmState::set_mem16(std::int32_t offset, std::int32_t value) {
  // Stored little-endian, so 0x1234 becomes the bytes 34 12.
  if (!reserve_mem(mem_buf, offset, 2, kMem16OffsetMax)) return;
  const auto v = static_cast<std::uint32_t>(value);
  std::uint8_t* p = mem_buf.data() + offset;
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void VmState::set_mem32(std::int32_t offset, std::int32_t value) {
  // Stored little-endian. -1 becomes FF FF FF FF.
  if (!reserve_mem(mem_buf, offset, 4, kMem32OffsetMax)) return;
  const auto v = static_cast<std::uint32_t>(value);
  std::uint8_t* p = mem_buf.data() + offset;
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

Result<VmValue, VmError> VmState::pop_value(std::string_view label, std::uint64_t at) {
  // The underflow error carries the script name, the position at and the caller's label.
  if (eval_stack.empty()) {
    return Err{VmError::stack_underflow(script_name, at, std::string(label))};
  }
  VmValue v = std::move(eval_stack.back());
  eval_stack.pop_back();
  return v;
}

Result<std::int32_t, VmError> VmState::pop_int(std::string_view label, std::uint64_t at) {
  QUOREL_TRY(const VmValue v, pop_value(label, at));
  return v.to_int();
}

Result<std::string, VmError> VmState::pop_text(std::string_view label, std::uint64_t at) {
  QUOREL_TRY(const VmValue v, pop_value(label, at));
  return v.to_text();
}

// Pops at most n values, top first, so out[0] is the last one pushed. A stack of [a,b,c] with n =
// 2 gives [c,b]. A short stack gives fewer values without an error.
std::vector<VmValue> VmState::pop_args(std::size_t n) {
  std::vector<VmValue> out;
  out.reserve(std::min(n, eval_stack.size()));
  while (out.size() < n && !eval_stack.empty()) {
    out.push_back(std::move(eval_stack.back()));
    eval_stack.pop_back();
  }
  return out;
}

void VmState::count_unhandled(std::int32_t category, std::int32_t subcmd) {
  // operator[] inserts a zero count the first time a pair is seen. The count then stops at
  // UINT64_MAX instead of wrapping.
  std::uint64_t& n = unhandled_syscalls[{category, subcmd}];
  if (n != UINT64_MAX) ++n;
}

}  // namespace quorel
