// CFuncFlag (0x0E): sizes the flag arrays and moves them to and from the
// FLAG files, whole or one range at a time.
#include <algorithm>
#include <array>

#include "vm/families.h"
#include "vm/flags.h"

namespace quorel {
namespace {

std::size_t clamp_length(std::int32_t n) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, kFlagArrayLimit));
}

struct Sizes {
  std::int32_t flag8 = 0, flag16 = 0, globals = 0, mem = 0;
};

constexpr ArgRow<Sizes> kSizesArgs[] = {
    {"CFuncFlag(0).flag8", into<&Sizes::flag8>},
    {"CFuncFlag(0).flag16", into<&Sizes::flag16>},
    {"CFuncFlag(0).globals", into<&Sizes::globals>},
    {"CFuncFlag(0).mem", into<&Sizes::mem>},
};

// Resizing keeps existing entries and zero-fills new ones, while a smaller size drops the tail.
// mem_buf is the same buffer that CFuncFile's load writes into.
void flag_sizes(Vm& vm, const SyscallCall&, Host&, Sizes& n) {
  VmState& s = vm.state;
  s.flag8.resize(clamp_length(n.flag8), 0);
  s.flag16.resize(clamp_length(n.flag16), 0);
  s.globals.resize(clamp_length(n.globals), VmValue::of_int(0));
  s.mem_buf.resize(clamp_length(n.mem), 0);
}

constexpr ArgRow<OneInt> kFlagLoadArgs[] = {{"CFuncFlag(1).slot", into<&OneInt::value>}};
constexpr ArgRow<OneInt> kFlagStoreArgs[] = {{"CFuncFlag(2).slot", into<&OneInt::value>}};
constexpr ArgRow<OneInt> kFill8Args[] = {{"CFuncFlag(11)", into<&OneInt::value>}};
constexpr ArgRow<OneInt> kFill16Args[] = {{"CFuncFlag(12)", into<&OneInt::value>}};

// A missing save file is a silent no-op. A file that fails to parse goes through QUOREL_TRY,
// whereas range_load simply returns ok on a bad file.
Result<void, VmError> flag_load(Vm& vm, const SyscallCall&, Host& host, OneInt& a) {
  const std::int32_t slot = a.value;
  const std::optional<Bytes> bytes = host.read_save_file(flag_file_name(script_file_number(slot)));
  if (!bytes) return vm_ok();
  QUOREL_TRY(FlagStateFile file, FlagStateFile::parse(*bytes));
  VmState& s = vm.state;
  // The arrays are replaced whole, including their sizes, before any script check, so they stay
  // loaded even when the saved script cannot be found.
  s.sysvars = std::move(file.sysvars);
  s.flag8 = std::move(file.flag8);
  s.flag16 = std::move(file.flag16);
  s.globals = std::move(file.globals);
  s.mem_buf = std::move(file.mem_buf);
  set_text_mode_bits(vm, kTextModeFlagLoaded, true);
  if (file.name.empty()) return vm_ok();
  // file.name is still needed for these lookups, so it must not be moved into script_name until
  // both checks are done.
  if (vm.find_script(file.name) == nullptr) {
    // A script that cannot be loaded leaves execution where it is.
    if (auto loaded = host.load_script(as_bytes(file.name))) vm.register_script(*std::move(loaded));
  }
  if (vm.find_script(file.name) == nullptr) return vm_ok();
  // Once the saved script is found, execution restarts at its first instruction with empty stacks
  // and locals.
  s.script_name = std::move(file.name);
  s.pc = 0;
  s.eval_stack.clear();
  s.call_stack.clear();
  s.locals.clear();
  return vm_ok();
}

void flag_store(Vm& vm, const SyscallCall&, Host& host, OneInt& slot) {
  // The whole flag state is written, and the result of write_save_file is ignored.
  host.write_save_file(flag_file_name(script_file_number(slot.value)), flag_state(vm).write());
}

// The four arrays a range moves, picked by member pointer so load and store
// share one body per direction.
template <class Array>
using ArrayOf = Array FlagStateFile::*;

template <class Array>
Array& vm_array(VmState& s, ArrayOf<Array> member);
// Two members are Bytes, so the pointer picks the array: flag8 maps to flag8, and any other Bytes
// member maps to mem_buf.
template <>
Bytes& vm_array(VmState& s, ArrayOf<Bytes> member) {
  return member == &FlagStateFile::flag8 ? s.flag8 : s.mem_buf;
}
template <>
std::vector<std::uint16_t>& vm_array(VmState& s, ArrayOf<std::vector<std::uint16_t>>) {
  return s.flag16;
}
template <>
std::vector<VmValue>& vm_array(VmState& s, ArrayOf<std::vector<VmValue>>) {
  return s.globals;
}

// The fill value for new entries: VmValue::of_int(0) for globals and numeric 0 for the byte and
// uint16 arrays.
template <class Array>
typename Array::value_type zero_of() {
  if constexpr (std::is_same_v<Array, std::vector<VmValue>>) {
    return VmValue::of_int(0);
  } else {
    return 0;
  }
}

// start and end both lie in [0, kFlagArrayLimit], and start may exceed end when start is past the
// limit.
struct Range {
  std::int32_t slot;
  std::size_t start;
  std::size_t end;  // nothing is copied when end <= start, but arrays still grow to end
};

struct RangeArgs {
  std::int32_t slot = 0, start = 0, count = 0;
};

template <std::size_t N>
using RangeRows = std::array<ArgRow<RangeArgs>, N>;

constexpr RangeRows<3> range_rows(std::string_view slot, std::string_view start,
                                  std::string_view count) {
  return {{{slot, into<&RangeArgs::slot>}, {start, into<&RangeArgs::start>}, {count, into<&RangeArgs::count>}}};
}

// The slot, start and count rows of sub-commands 3..10.
constexpr std::array<RangeRows<3>, 11> kRangeArgs = {{
    {},
    {},
    {},
    range_rows("CFuncFlag(3).slot", "CFuncFlag(3).start", "CFuncFlag(3).count"),
    range_rows("CFuncFlag(4).slot", "CFuncFlag(4).start", "CFuncFlag(4).count"),
    range_rows("CFuncFlag(5).slot", "CFuncFlag(5).start", "CFuncFlag(5).count"),
    range_rows("CFuncFlag(6).slot", "CFuncFlag(6).start", "CFuncFlag(6).count"),
    range_rows("CFuncFlag(7).slot", "CFuncFlag(7).start", "CFuncFlag(7).count"),
    range_rows("CFuncFlag(8).slot", "CFuncFlag(8).start", "CFuncFlag(8).count"),
    range_rows("CFuncFlag(9).slot", "CFuncFlag(9).start", "CFuncFlag(9).count"),
    range_rows("CFuncFlag(10).slot", "CFuncFlag(10).start", "CFuncFlag(10).count"),
}};

// Takes slot, start and count; start + count is summed in 64 bits (two
// large values must not wrap to a small end) and the end clamped to the
// array limit.
Result<Range, VmError> take_range(Vm& vm, const SyscallCall& call) {
  RangeArgs a;
  QUOREL_TRY_VOID(take_args(
      vm, call.pc,
      std::span<const ArgRow<RangeArgs>>(kRangeArgs[static_cast<std::size_t>(call.subcmd)]), a));
  const std::int32_t slot = a.slot;
  const std::int32_t start = a.start;
  const std::int32_t count = a.count;
  // For example, start 2147483647 and count 2147483647 sum to 4294967294 in 64 bits, and end is
  // then cut to kFlagArrayLimit. A negative start becomes 0. A count of -3 gives end == first, so
  // nothing is copied.
  const std::int64_t first = std::max<std::int64_t>(start, 0);
  const std::int64_t end =
      std::min<std::int64_t>(first + std::max<std::int64_t>(count, 0), kFlagArrayLimit);
  return Range{slot, static_cast<std::size_t>(std::min<std::int64_t>(first, kFlagArrayLimit)),
               static_cast<std::size_t>(end)};
}

template <class Array>
Result<void, VmError> range_load(Vm& vm, const SyscallCall& call, Host& host,
                                 ArrayOf<Array> member) {
  QUOREL_TRY(Range r, take_range(vm, call));
  const std::optional<Bytes> bytes =
      host.read_save_file(flag_file_name(script_file_number(r.slot)));
  // Both early returns come before any resize, so an absent or unparsable file leaves the VM
  // arrays untouched.
  if (!bytes) return vm_ok();
  auto parsed = FlagStateFile::parse(*bytes);
  if (!parsed) return vm_ok();
  const Array& from = (*parsed).*member;
  Array& to = vm_array(vm.state, member);
  // The VM array grows to r.end even when the file's array is shorter. Entries between from.size()
  // and r.end keep their current values.
  if (to.size() < r.end) to.resize(r.end, zero_of<Array>());
  const std::size_t copy_end = std::min(r.end, from.size());
  for (std::size_t i = r.start; i < copy_end; ++i) to[i] = from[i];
  return vm_ok();
}

template <class Array>
Result<void, VmError> range_store(Vm& vm, const SyscallCall& call, Host& host,
                                  ArrayOf<Array> member) {
  QUOREL_TRY(Range r, take_range(vm, call));
  // The other arrays in the file keep base's contents, because only the chosen member is
  // overwritten before the whole file is rewritten.
  FlagStateFile base = read_flag_slot(vm, r.slot, host);
  Array& to = base.*member;
  const Array& from = vm_array(vm.state, member);
  if (to.size() < r.end) to.resize(r.end, zero_of<Array>());
  // VM entries past the end of the VM array are stored as zero. For example, with flag16 holding 4
  // entries and a range of 2..6, slots 4 and 5 in the file become 0.
  for (std::size_t i = r.start; i < r.end; ++i)
    to[i] = i < from.size() ? from[i] : zero_of<Array>();
  host.write_save_file(flag_file_name(script_file_number(r.slot)), base.write());
  return vm_ok();
}

// Member is fixed at compile time, so each table row gets its own load or store instance with the
// matching array type.
template <auto Member, bool Store>
Result<void, VmError> range_op(Vm& vm, const SyscallCall& call, Host& host) {
  if constexpr (Store) {
    return range_store(vm, call, host, Member);
  } else {
    return range_load(vm, call, host, Member);
  }
}

void fill_flag8(Vm& vm, const SyscallCall&, Host&, OneInt& v) {
  // Only the low byte is kept, so -1 and 0x1FF both fill with 0xFF. The array size does not
  // change.
  std::fill(vm.state.flag8.begin(), vm.state.flag8.end(),
            static_cast<std::uint8_t>(v.value & 0xFF));
}

void fill_flag16(Vm& vm, const SyscallCall&, Host&, OneInt& v) {
  // Negative values become 0 before masking, so -1 fills with 0, and 0x12345 fills with 0x2345.
  std::fill(vm.state.flag16.begin(), vm.state.flag16.end(),
            static_cast<std::uint16_t>(std::max(v.value, 0) & 0xFFFF));
}

Result<void, VmError> clear_all(Vm& vm, const SyscallCall& call, Host&) {
  VmState& s = vm.state;
  // Under QuorelGen1 the call is only counted as unhandled and nothing is cleared.
  if (s.profile == EngineProfile::QuorelGen1) {
    vm.count_unhandled(call.category, call.subcmd);
    return vm_ok();
  }
  // Values are zeroed but sizes are kept, and sysvars are left as they are.
  std::fill(s.flag8.begin(), s.flag8.end(), 0);
  std::fill(s.mem_buf.begin(), s.mem_buf.end(), 0);
  std::fill(s.flag16.begin(), s.flag16.end(), 0);
  std::fill(s.globals.begin(), s.globals.end(), VmValue::of_int(0));
  return vm_ok();
}

Result<void, VmError> review_discard(Vm& vm, const SyscallCall& call, Host&) {
  // Outside VarneEngineReview the call is counted as unhandled and its three arguments are not
  // discarded.
  if (vm.state.profile != EngineProfile::VarneEngineReview) {
    vm.count_unhandled(call.category, call.subcmd);
    return vm_ok();
  }
  discard_args(vm, 3);
  return vm_ok();
}

constexpr SubcommandHandler kFlagTable[] = {
    {0, with_args<kSizesArgs, flag_sizes>},
    {1, with_args<kFlagLoadArgs, flag_load>},
    {2, with_args<kFlagStoreArgs, flag_store>},
    {3, range_op<&FlagStateFile::flag8, false>},
    {4, range_op<&FlagStateFile::flag8, true>},
    {5, range_op<&FlagStateFile::flag16, false>},
    {6, range_op<&FlagStateFile::flag16, true>},
    {7, range_op<&FlagStateFile::globals, false>},
    {8, range_op<&FlagStateFile::globals, true>},
    {9, range_op<&FlagStateFile::mem_buf, false>},
    {10, range_op<&FlagStateFile::mem_buf, true>},
    {11, with_args<kFill8Args, fill_flag8>},
    {12, with_args<kFill16Args, fill_flag16>},
    {13, clear_all},
    {14, review_discard},
};

}  // namespace

Result<void, VmError> cfunc_flag(Vm& vm, const SyscallCall& call, Host& host) {
  // Counted under the family's own category whichever table reached it.
  const SyscallCall own{0x0E, call.subcmd, call.pc};
  return run_subcommand(vm, own, host, kFlagTable);
}

}  // namespace quorel
